#pragma once
// The operators' rights, as both the till and the server test them. An operator holds five
// area strings (the columns of UserPopedom), one character per flag, '1' granted and '0'
// not, in the order of the operator dialog's permission tree. "admin" holds every flag.
//
// This folder holds the system's rules that the till and the server must read alike; it
// includes nothing of either side, so both may include it.

#include <cstddef>
#include <iterator>

namespace Rights {

// One flag: area 1..5 (the index of its string) and its position in that string, from 1.
struct Flag
{
    int area;
    int pos;
    constexpr bool operator==(const Flag &) const = default;
};

namespace Area {
inline constexpr int M_Consume = 1;   // "会员消费"
inline constexpr int Member = 2;      // "会员管理"
inline constexpr int Report = 3;      // "统计报表"
inline constexpr int Goods = 4;       // "商品管理"
inline constexpr int Sys_Setup = 5;   // "系统设置"
}

namespace M_Consume {
inline constexpr Flag AddMember{Area::M_Consume, 1};
inline constexpr Flag ChangeMember{Area::M_Consume, 2};
inline constexpr Flag Sale{Area::M_Consume, 3};
inline constexpr Flag ChangePointsRate{Area::M_Consume, 4};
inline constexpr Flag Return{Area::M_Consume, 5};
inline constexpr Flag DeleteBill{Area::M_Consume, 6};
inline constexpr Flag CountUse{Area::M_Consume, 7};
inline constexpr Flag TopUp{Area::M_Consume, 8};
inline constexpr Flag AddRemind{Area::M_Consume, 9};
inline constexpr Flag ChangeRemind{Area::M_Consume, 10};
inline constexpr Flag DeleteRemind{Area::M_Consume, 11};
inline constexpr Flag Exchange{Area::M_Consume, 12};
inline constexpr Flag ChangePrice{Area::M_Consume, 13};
inline constexpr Flag DeleteExchange{Area::M_Consume, 14};
}

namespace Member {
inline constexpr Flag Add{Area::Member, 1};
inline constexpr Flag Change{Area::Member, 2};
inline constexpr Flag Delete{Area::Member, 3};
inline constexpr Flag Print{Area::Member, 4};
inline constexpr Flag TopUp{Area::Member, 5};
inline constexpr Flag Export{Area::Member, 6};
inline constexpr Flag Import{Area::Member, 7};
inline constexpr Flag ChangeCard{Area::Member, 8};
inline constexpr Flag Transfer{Area::Member, 9};
inline constexpr Flag ViewReminds{Area::Member, 10};
inline constexpr Flag EditReminds{Area::Member, 11};
inline constexpr Flag ConsumeReport{Area::Member, 12};
inline constexpr Flag ConsumeCosts{Area::Member, 13};
inline constexpr Flag AddPoints{Area::Member, 14};
inline constexpr Flag TakePoints{Area::Member, 15};
inline constexpr Flag ChangeStored{Area::Member, 16};
inline constexpr Flag ChangeUses{Area::Member, 17};
}

namespace Report {
inline constexpr Flag Members{Area::Report, 1};
inline constexpr Flag TopUps{Area::Report, 2};
inline constexpr Flag Consume{Area::Report, 3};
inline constexpr Flag Track{Area::Report, 4};
inline constexpr Flag Exchanges{Area::Report, 5};
inline constexpr Flag GoodsSales{Area::Report, 6};
inline constexpr Flag Summary{Area::Report, 7};
inline constexpr Flag Costs{Area::Report, 8};
inline constexpr Flag Stock{Area::Report, 9};
}

namespace Goods {
inline constexpr Flag Add{Area::Goods, 1};
inline constexpr Flag Change{Area::Goods, 2};
inline constexpr Flag Delete{Area::Goods, 3};
inline constexpr Flag Purchase{Area::Goods, 4};
inline constexpr Flag SupplierReturn{Area::Goods, 5};
inline constexpr Flag Changes{Area::Goods, 6};
inline constexpr Flag Costs{Area::Goods, 7};
inline constexpr Flag View{Area::Goods, 8};
}

namespace Sys_Setup {
inline constexpr Flag CardTypes{Area::Sys_Setup, 1};
inline constexpr Flag Backup{Area::Sys_Setup, 2};    // no action tests it; it keeps its place
inline constexpr Flag Restore{Area::Sys_Setup, 3};   // likewise
inline constexpr Flag Operators{Area::Sys_Setup, 4};
inline constexpr Flag ViewLog{Area::Sys_Setup, 5};
inline constexpr Flag DeleteLog{Area::Sys_Setup, 6};
inline constexpr Flag Receipts{Area::Sys_Setup, 7};
inline constexpr Flag OtherSettings{Area::Sys_Setup, 8};
inline constexpr Flag PointsSettings{Area::Sys_Setup, 9};
inline constexpr Flag GridColumns{Area::Sys_Setup, 10};
}

// The five areas in string order: the column of UserPopedom and the tree's node caption.
struct AreaText
{
    int area;
    const char *column;
    const char16_t *caption;
};
inline constexpr AreaText Areas[] = {
    {Area::M_Consume, "M_Consume", u"会员消费"},
    {Area::Member, "Member", u"会员管理"},
    {Area::Report, "Report", u"统计报表"},
    {Area::Goods, "Goods", u"商品管理"},
    {Area::Sys_Setup, "Sys_Setup", u"系统设置"},
};

// Every flag with its caption, area by area, each area by position.
struct FlagText
{
    Flag flag;
    const char16_t *caption;
};
inline constexpr FlagText Flags[] = {
    {M_Consume::AddMember, u"添加会员"},
    {M_Consume::ChangeMember, u"修改会员"},
    {M_Consume::Sale, u"添加消费"},
    {M_Consume::ChangePointsRate, u"会员消费时修改多少元积一分"},
    {M_Consume::Return, u"会员退货"},
    {M_Consume::DeleteBill, u"删除消费"},
    {M_Consume::CountUse, u"计次消费"},
    {M_Consume::TopUp, u"会员交费"},
    {M_Consume::AddRemind, u"添加提醒"},
    {M_Consume::ChangeRemind, u"修改提醒"},
    {M_Consume::DeleteRemind, u"删除提醒"},
    {M_Consume::Exchange, u"兑换商品"},
    {M_Consume::ChangePrice, u"消费时修改单价及折扣"},
    {M_Consume::DeleteExchange, u"删除兑换商品"},

    {Member::Add, u"添加会员"},
    {Member::Change, u"修改会员"},
    {Member::Delete, u"删除会员"},
    {Member::Print, u"打印会员信息"},
    {Member::TopUp, u"会员交费"},
    {Member::Export, u"导出会员信息"},
    {Member::Import, u"导入会员信息"},
    {Member::ChangeCard, u"会员换卡"},
    {Member::Transfer, u"会员转帐"},
    {Member::ViewReminds, u"查看事件提醒"},
    {Member::EditReminds, u"添加修改删除提醒"},
    {Member::ConsumeReport, u"会员消费统计"},
    {Member::ConsumeCosts, u"消费统计显示成本和利润"},
    {Member::AddPoints, u"会员积分增加"},
    {Member::TakePoints, u"会员积分减少"},
    {Member::ChangeStored, u"储值交费时修改实际存入金额"},
    {Member::ChangeUses, u"计次交费时修改可用次数"},

    {Report::Members, u"会员信息统计"},
    {Report::TopUps, u"会员交费统计"},
    {Report::Consume, u"会员消费统计"},
    {Report::Track, u"会员跟踪统计"},
    {Report::Exchanges, u"兑换商品统计"},
    {Report::GoodsSales, u"商品销售统计"},
    {Report::Summary, u"综合统计"},
    {Report::Costs, u"统计时显示成本和利润"},
    {Report::Stock, u"库存统计"},

    {Goods::Add, u"添加商品"},
    {Goods::Change, u"修改商品"},
    {Goods::Delete, u"删除商品"},
    {Goods::Purchase, u"商品进货"},
    {Goods::SupplierReturn, u"商品退货"},
    {Goods::Changes, u"商品变动查询"},
    {Goods::Costs, u"查看进价或成本价"},
    {Goods::View, u"查看商品信息"},

    {Sys_Setup::CardTypes, u"会员卡设置"},
    {Sys_Setup::Backup, u"备份数据库"},
    {Sys_Setup::Restore, u"恢复数据库"},
    {Sys_Setup::Operators, u"操作员设置"},
    {Sys_Setup::ViewLog, u"查看日志"},
    {Sys_Setup::DeleteLog, u"删除日志"},
    {Sys_Setup::Receipts, u"小票设置"},
    {Sys_Setup::OtherSettings, u"其它设置"},
    {Sys_Setup::PointsSettings, u"积分设置"},
    {Sys_Setup::GridColumns, u"设置表格显示列"},
};

// How many flags an area has (0 outside 1..5).
constexpr int flagCount(int area)
{
    int n = 0;
    for (const FlagText &f : Flags)
        n += f.flag.area == area;
    return n;
}

// The table runs area by area, each area's positions 1, 2, 3... with no gap.
constexpr bool tableInOrder()
{
    int area = 0, pos = 0;
    for (const FlagText &f : Flags) {
        if (f.flag.area == area + 1 && f.flag.pos == 1)
            area = f.flag.area;
        else if (f.flag.area != area || f.flag.pos != pos + 1)
            return false;
        pos = f.flag.pos;
    }
    return area == int(std::size(Areas));
}
static_assert(tableInOrder(), "the flags run area by area, position by position");

// Whether the flag is one of the table.
constexpr bool isFlag(Flag f) { return f.pos >= 1 && f.pos <= flagCount(f.area); }

// Whether an area string grants a flag of the table. A flag the string does not reach (too
// short, or empty for an operator without strings) is not granted.
template <typename Text>
bool grants(const Text &areaString, Flag f)
{
    return isFlag(f) && f.pos <= areaString.size() && areaString[f.pos - 1] == u'1';
}

// The server's refusal of a call whose operator lacks the right: this result (with a
// Result_Str, the text there too). The same words as the till's own notice.
inline constexpr int RefusedResult = -101;
inline constexpr const char16_t *RefusedText = u"您没有权限操作该功能！";

} // namespace Rights
