#include "core/logic/login/Popedom.h"

#include "core/logic/session/State.h"

#include <QCoreApplication>
#include <QMutex>
#include <QReadLocker>
#include <QThread>

namespace {

struct FlagText
{
    int area;
    const char16_t *caption;
};

// In the order of the permission tree; the position is the index within the area.
const FlagText FlagTable[] = {
    {PopedomArea::M_Consume, u"添加会员"},
    {PopedomArea::M_Consume, u"修改会员"},
    {PopedomArea::M_Consume, u"添加消费"},
    {PopedomArea::M_Consume, u"会员消费时修改多少元积一分"},
    {PopedomArea::M_Consume, u"会员退货"},
    {PopedomArea::M_Consume, u"删除消费"},
    {PopedomArea::M_Consume, u"计次消费"},
    {PopedomArea::M_Consume, u"会员交费"},
    {PopedomArea::M_Consume, u"添加提醒"},
    {PopedomArea::M_Consume, u"修改提醒"},
    {PopedomArea::M_Consume, u"删除提醒"},
    {PopedomArea::M_Consume, u"兑换商品"},
    {PopedomArea::M_Consume, u"消费时修改单价及折扣"},
    {PopedomArea::M_Consume, u"删除兑换商品"},

    {PopedomArea::Member, u"添加会员"},
    {PopedomArea::Member, u"修改会员"},
    {PopedomArea::Member, u"删除会员"},
    {PopedomArea::Member, u"打印会员信息"},
    {PopedomArea::Member, u"会员交费"},
    {PopedomArea::Member, u"导出会员信息"},
    {PopedomArea::Member, u"导入会员信息"},
    {PopedomArea::Member, u"会员换卡"},
    {PopedomArea::Member, u"会员转帐"},
    {PopedomArea::Member, u"查看事件提醒"},
    {PopedomArea::Member, u"添加修改删除提醒"},
    {PopedomArea::Member, u"会员消费统计"},
    {PopedomArea::Member, u"消费统计显示成本和利润"},
    {PopedomArea::Member, u"会员积分增加"},
    {PopedomArea::Member, u"会员积分减少"},
    {PopedomArea::Member, u"储值交费时修改实际存入金额"},
    {PopedomArea::Member, u"计次交费时修改可用次数"},

    {PopedomArea::Report, u"会员信息统计"},
    {PopedomArea::Report, u"会员交费统计"},
    {PopedomArea::Report, u"会员消费统计"},
    {PopedomArea::Report, u"会员跟踪统计"},
    {PopedomArea::Report, u"兑换商品统计"},
    {PopedomArea::Report, u"商品销售统计"},
    {PopedomArea::Report, u"综合统计"},
    {PopedomArea::Report, u"统计时显示成本和利润"},
    {PopedomArea::Report, u"库存统计"},

    {PopedomArea::Goods, u"添加商品"},
    {PopedomArea::Goods, u"修改商品"},
    {PopedomArea::Goods, u"删除商品"},
    {PopedomArea::Goods, u"商品进货"},
    {PopedomArea::Goods, u"商品退货"},
    {PopedomArea::Goods, u"商品变动查询"},
    {PopedomArea::Goods, u"查看进价或成本价"},
    {PopedomArea::Goods, u"查看商品信息"},

    {PopedomArea::Sys_Setup, u"会员卡设置"},
    {PopedomArea::Sys_Setup, u"备份数据库"},   // no action tests it; it keeps its place
    {PopedomArea::Sys_Setup, u"恢复数据库"},   // likewise
    {PopedomArea::Sys_Setup, u"操作员设置"},
    {PopedomArea::Sys_Setup, u"查看日志"},
    {PopedomArea::Sys_Setup, u"删除日志"},
    {PopedomArea::Sys_Setup, u"小票设置"},
    {PopedomArea::Sys_Setup, u"其它设置"},
    {PopedomArea::Sys_Setup, u"积分设置"},
    {PopedomArea::Sys_Setup, u"设置表格显示列"},
};

QList<PopedomFlag> buildFlags()
{
    QList<PopedomFlag> flags;
    int area = 0, pos = 0;
    for (const FlagText &f : FlagTable) {
        pos = f.area == area ? pos + 1 : 1;
        area = f.area;
        flags.append({f.area, pos, QString::fromUtf16(f.caption)});
    }
    return flags;
}

QList<PopedomAreaInfo> buildAreas()
{
    QList<PopedomAreaInfo> areas = {
        {PopedomArea::M_Consume, QStringLiteral("M_Consume"), QStringLiteral("会员消费"), 0},
        {PopedomArea::Member, QStringLiteral("Member"), QStringLiteral("会员管理"), 0},
        {PopedomArea::Report, QStringLiteral("Report"), QStringLiteral("统计报表"), 0},
        {PopedomArea::Goods, QStringLiteral("Goods"), QStringLiteral("商品管理"), 0},
        {PopedomArea::Sys_Setup, QStringLiteral("Sys_Setup"), QStringLiteral("系统设置"), 0},
    };
    for (const PopedomFlag &f : PopedomFlags())
        ++areas[f.area - 1].flagCount;
    return areas;
}

QMutex g_hookMutex;
PopedomNoticeHook g_hook;                // under g_hookMutex
std::function<void()> g_noticeWindow;    // set at start

bool isAdmin(const QString &name) { return name.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0; }

} // namespace

const QList<PopedomFlag> &PopedomFlags()
{
    static const QList<PopedomFlag> flags = buildFlags();
    return flags;
}

const QList<PopedomAreaInfo> &PopedomAreas()
{
    static const QList<PopedomAreaInfo> areas = buildAreas();
    return areas;
}

QString PopedomCaption(int area, int pos)
{
    for (const PopedomFlag &f : PopedomFlags())
        if (f.area == area && f.pos == pos)
            return f.caption;
    return QString();
}

bool HasPopedom(int area, int pos, PopedomNotice notice)
{
    bool allowed = false;
    if (area >= 1 && area <= PopedomAreas().size() && pos >= 1 && pos <= PopedomAreas()[area - 1].flagCount) {
        QReadLocker lock(&StateLock());
        allowed = isAdmin(Czy) || (pos <= Qx[area].size() && Qx[area][pos - 1] == QLatin1Char('1'));
    }
    if (!allowed && notice == PopedomNotice::Show)
        ShowPopedomNotice();
    return allowed;
}

void ShowPopedomNotice()
{
    PopedomNoticeHook hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_hook;
    }
    if (hook) {
        hook();
        return;
    }
    // A window only on the user-interface thread; the guarded actions all run there.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!g_noticeWindow || !app || QThread::currentThread() != app->thread())
        return;
    g_noticeWindow();
}

void SetPopedomNoticeWindow(std::function<void()> show) { g_noticeWindow = std::move(show); }

PopedomNoticeHook SetPopedomNoticeHook(PopedomNoticeHook hook)
{
    QMutexLocker lock(&g_hookMutex);
    PopedomNoticeHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}
