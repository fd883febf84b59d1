// The start-up load of the system parameters into the shared state.

#include "core/logic/session/Xtcs.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"

#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"
#include "rules/CashierReads.h"

#include <QDate>
#include <QDir>
#include <QWriteLocker>

namespace {

std::function<void()> g_faceStartup;

const QString SysSetupQuery = QStringLiteral(
    " select Use_ID,Birthday,UpDay,Everyday,BlurQuery,Only_Brush,Int_Consume,ModMoney,Decimal_Digits,AddConsume,"
    "Clear_Member, Telephone,Integral,MinusStock,SelectTJ,SMS_TX,IC,IC_LX,IC_DK,jckxz from Sys_Setup");
const QString ICKeyQuery = QStringLiteral("select IC_MM from Sys_Setup");
const QString IntegralQuery =
    QStringLiteral("select Formula,UseIntegral,Integral,Diploid,DateTime1,Integral_Mod,Djq_jf from Integral");
const QString BaseMemberQuery =
    QStringLiteral(" select %1 from Member ").arg(QLatin1String(CashierReads::MemberColumns));

const QString IcSection = QStringLiteral("IC");

// The one row of a settings table; a missing row is reported and stops the load.
bool ReadSettingsRow(const QString &sql, const QString &table, TClientDataSet &cds)
{
    if (!Select_SQL(sql, cds))
        return false;
    if (cds.IsEmpty()) {
        Msg::ShowMessage(GatewayText::LocalPrefix + QStringLiteral("系统参数表 %1 没有数据").arg(table));
        return false;
    }
    cds.First();
    return true;
}

} // namespace

namespace {

void LoadSysSetup(TClientDataSet &cds)
{
    auto f = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)); };
    QWriteLocker lock(&StateLock());
    Use_ID = f("Use_ID").AsBoolean();
    Birthday = f("Birthday").AsBoolean() ? f("UpDay").AsInteger() : 0;
    Everyday = f("Everyday").AsBoolean();
    BlurQuery = f("BlurQuery").AsBoolean();
    Telephone = f("Telephone").AsBoolean();
    SMS_TX = f("SMS_TX").AsBoolean();
    ModMoney = f("ModMoney").AsBoolean();
    Decimal_Digits = f("Decimal_Digits").AsInteger();
    AddConsume = f("AddConsume").AsBoolean();
    Clear_Member = f("Clear_Member").AsBoolean();
    // The cashier reads Only_Brush itself to block copy and paste in its search box.
    Only_Brush = f("Only_Brush").AsBoolean();
    CashierSearchPrompt = SearchPrompt(BlurQuery, Use_ID, Only_Brush);
    Int_Consume = f("Int_Consume").AsBoolean();
    Integral = f("Integral").AsInteger();
    MinusStock = f("MinusStock").AsBoolean();
    SelectTJ = f("SelectTJ").AsString();
    jckxz = f("jckxz").AsInteger();
}

void showIniFailure(const IniFile &ini)
{
    Msg::ShowMessage(GatewayText::LocalPrefix + QStringLiteral("无法写入文件 %1").arg(ini.fileName()));
}

// The card reader's settings are read from "Sys_Setup.ini" by the reader code; the table is
// their master copy. Its key comes after the sign-on (Load_ICKey).
void CopyCardReaderSettings(TClientDataSet &cds)
{
    IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    const bool written = ini.writeBool(IcSection, QStringLiteral("ICzt"), cds.FieldByName(QStringLiteral("IC")).AsBoolean())
                         && ini.writeInteger(IcSection, QStringLiteral("IClx"), cds.FieldByName(QStringLiteral("IC_LX")).AsInteger())
                         && ini.writeInteger(IcSection, QStringLiteral("ICdk"), cds.FieldByName(QStringLiteral("IC_DK")).AsInteger());
    if (!written)
        showIniFailure(ini);
}

void LoadIntegral(TClientDataSet &cds, const QString &today)
{
    auto f = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)); };
    QWriteLocker lock(&StateLock());
    M_Integral = f("Formula").AsInteger();
    IntegralMoney = f("UseIntegral").AsBoolean() ? f("Integral").AsCurrency() : Currency();
    // Double points switched on for a period that has not begun yet are not active today.
    Diploid = f("Diploid").AsBoolean() && !(f("DateTime1").AsString() > today);
    Integral_Mod = f("Integral_Mod").AsInteger();
    Djq_jf = f("Djq_jf").AsBoolean();
}

} // namespace

void SetFaceStartup(std::function<void()> start) { g_faceStartup = std::move(start); }

void Load_ICKey()
{
    TClientDataSet cds;
    if (!Select_SQL(ICKeyQuery, cds) || cds.IsEmpty())
        return;
    cds.First();
    IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    if (!ini.writeString(IcSection, QStringLiteral("ICPWD"), cds.FieldByName(QStringLiteral("IC_MM")).AsString()))
        showIniFailure(ini);
}

// The original program changed the system-wide short and long date formats to
// "yyyy-MM-dd", the time format to "HH:mm:ss" and the separators to "-" and ":", so that
// its default date conversions produced those forms. Here no date goes through a locale:
// every date and time is formatted and parsed explicitly (TextFormat::dateText,
// dateTimeText, parseDate ...), which always gives "yyyy-mm-dd" and "hh:mm:ss". So this
// step leaves the system's and the process's locale alone and has nothing to do.
void SetDateFormat() {}

bool Load_Xtcs()
{
    HourGlass cursor;
    SetDateFormat();
    const QString today = TextFormat::dateText(QDate::currentDate());

    // The server's daily update also ends the goods specials and the double points period
    // that have run out: it runs before the operator signs on, when the till's SQL may not
    // write.
    if (!TypedCall(ResultRule::ResultStr, [](TServerMethods1Client &s, QString &text) { return s.Update_Dqhy(text); }))
        return false;

    TClientDataSet cds;
    if (!ReadSettingsRow(SysSetupQuery, QStringLiteral("Sys_Setup"), cds))
        return false;
    LoadSysSetup(cds);
    CopyCardReaderSettings(cds);

    if (!ReadSettingsRow(IntegralQuery, QStringLiteral("Integral"), cds))
        return false;
    LoadIntegral(cds, today);

    const bool icOn = IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))).readBool(IcSection, QStringLiteral("ICzt"));
    const bool faceOn = IniFile(DataFile(QStringLiteral("SysSetup.ini")))
                            .readBool(QStringLiteral("Pt_Face"), QStringLiteral("CheckBox_Pt_Face"));
    {
        QWriteLocker lock(&StateLock());
        ICStatusText = icOn ? QStringLiteral("按F12读IC卡") : QString();
        SQL_Member = BaseMemberQuery;
    }
    if (faceOn && g_faceStartup)
        g_faceStartup();
    QDir().mkpath(DataFile(QStringLiteral("Picture")));
    return true;
}
