#pragma once
// The shop's settings rows (Sys_Setup, Integral, SMS_SYS) as the settings windows write them
// and the server takes them: each column, what it holds, its bounds and the caption a refusal
// names it by. The windows keep their fields within the bounds; the server refuses anything
// else, from whoever sends it.

#include <cstdint>

namespace Settings {

enum class Kind {
    Flag,    // a switch: a Boolean
    Whole,   // a whole number from low to high
    Money,   // an amount in hundredths (two decimals) from low to high
    Text,    // a text of at most `high` bytes (GBK)
    Day,     // "yyyy-mm-dd", or empty
    Marks,   // exactly `high` characters, each "0" or "1"
};

struct Column
{
    const char *name;
    Kind kind;
    int64_t low;
    int64_t high;
    const char16_t *caption;
};

// Bounds the windows' fields share with the server.
inline constexpr int MaxUpDay = 365;            // days before a birthday
inline constexpr int MaxDecimalDigits = 2;      // an amount is kept to the fen at most
inline constexpr int MaxPointsPerYuan = 10000;  // points worth 1 yuan when paying with points
inline constexpr int MaxDailyUses = 9999;       // count-card uses a day
inline constexpr int64_t MaxYuanPerPoint = 1000000;   // money per point, in yuan
inline constexpr int MaxIntroducerPoints = 1000000;   // points a member earns for one of the introducer's
inline constexpr int MaxRewardPoints = 100000;        // one-off points for a member introduced

inline constexpr Column SysSetup[] = {
    {"Birthday", Kind::Flag, 0, 1, u"启用会员生日提醒"},
    {"UpDay", Kind::Whole, 0, MaxUpDay, u"生日提前提醒的天数"},
    {"Everyday", Kind::Flag, 0, 1, u"系统运行时显示每日提醒"},
    {"Telephone", Kind::Flag, 0, 1, u"启用来电显示提示"},
    {"SMS_TX", Kind::Flag, 0, 1, u"发送短信时显示提示窗口"},
    {"ModMoney", Kind::Flag, 0, 1, u"会员消费时允许修改消费金额"},
    {"MinusStock", Kind::Flag, 0, 1, u"库存为0时允许销售"},
    {"AddConsume", Kind::Flag, 0, 1, u"本次积分剩余金额累计到下次消费"},
    {"Decimal_Digits", Kind::Whole, 0, MaxDecimalDigits, u"会员结帐时金额保留的小数位数"},
    {"Clear_Member", Kind::Flag, 0, 1, u"会员消费完后自动清除会员信息"},
    {"Only_Brush", Kind::Flag, 0, 1, u"会员只能刷卡消费"},
    {"Use_ID", Kind::Flag, 0, 1, u"启用ID读卡器"},
    {"BlurQuery", Kind::Flag, 0, 1, u"会员刷卡时使用模糊查询"},
    {"Show_Date", Kind::Flag, 0, 1, u"登录时显示系统时间"},
    {"Int_Consume", Kind::Flag, 0, 1, u"会员消费时可以使用积分"},
    {"Integral", Kind::Whole, 0, MaxPointsPerYuan, u"等价于1元的积分"},
    {"jckxz", Kind::Whole, 0, MaxDailyUses, u"计次卡会员每天限制刷卡的次数"},
    {"SelectTJ", Kind::Marks, 8, 8, u"会员消费时查询会员的条件"},
    {"IC", Kind::Flag, 0, 1, u"启用IC卡"},
    {"IC_LX", Kind::Whole, 0, 1, u"IC卡类型"},
    {"IC_DK", Kind::Whole, 0, 3, u"IC卡读卡器端口"},
    {"IC_MM", Kind::Text, 0, 50, u"IC卡密码"},
};

inline constexpr Column Points[] = {
    {"UseIntegral", Kind::Flag, 0, 1, u"启用消费商品积分"},
    {"Integral", Kind::Money, 0, MaxYuanPerPoint * 100, u"每消费多少元积1分"},
    {"Integral_Mod", Kind::Whole, 1, 2, u"积分方式"},
    {"Djq_jf", Kind::Flag, 0, 1, u"代金券消费不参与积分"},
    {"Multilayer", Kind::Flag, 0, 1, u"启用会员多级积分"},
    {"Introducer", Kind::Whole, 0, MaxIntroducerPoints, u"会员积多少分时介绍人积1分"},
    {"Rewards", Kind::Whole, 0, MaxRewardPoints, u"每推荐一名会员一次性奖励的积分"},
    {"Formula", Kind::Whole, 0, 2, u"储值卡积分规则"},
    {"Diploid", Kind::Flag, 0, 1, u"启用双倍积分"},
    {"DateTime1", Kind::Day, 0, 0, u"双倍积分的起始日期"},
    {"DateTime2", Kind::Day, 0, 0, u"双倍积分的结束日期"},
    {"UpdateGrade", Kind::Flag, 0, 1, u"兑换积分后不改变会员等级"},
};

inline constexpr Column Sms[] = {
    {"SMS_Name", Kind::Text, 0, 50, u"短信用户名称"},
    {"SMS_Pass", Kind::Text, 0, 50, u"短信用户密码"},
    {"net", Kind::Whole, 0, 1, u"短信网络"},
    {"hysr", Kind::Flag, 0, 1, u"会员生日提醒发送短信"},
    {"hyjf", Kind::Flag, 0, 1, u"会员交费时发送短信"},
    {"hyxf", Kind::Flag, 0, 1, u"会员消费时发送短信"},
    {"dhjf", Kind::Flag, 0, 1, u"会员兑换积分时发送短信"},
    {"hysr_nr", Kind::Text, 0, 500, u"会员生日提醒的短信内容"},
    {"hyjf_nr", Kind::Text, 0, 500, u"会员交费的短信内容"},
    {"hyxf_nr", Kind::Text, 0, 500, u"会员消费的短信内容"},
    {"dhjf_nr", Kind::Text, 0, 500, u"会员兑换积分的短信内容"},
    {"Auto_dl", Kind::Flag, 0, 1, u"软件启动时自动登录"},
};

} // namespace Settings
