/*
 * Converts the "其它设置" window's groups to and from Sys_Setup columns and checks its inputs. Each
 * builder returns a SettingsRow of column names and values for one group. The Check functions
 * return an empty string when the input may be saved and the refusal text otherwise.
 * ReadOtherSettings reads the single Sys_Setup row back into the two structs, with the same
 * birthday rule RemindRow applies.
 */
#include "core/logic/admin/OtherSettings.h"

#include "core/logic/session/Gateway.h"
#include "rules/Names.h"

SettingsRow RemindRow(const RemindSettings &s)
{
    return SettingsRow()
        .flag("Birthday", s.birthday)
        .whole("UpDay", s.birthday ? s.upDay : 0)
        .flag("Everyday", s.everyday)
        .flag("Telephone", s.telephone)
        .flag("SMS_TX", s.smsTx);
}

SettingsRow ConsumeRow(const ConsumeSettings &s)
{
    return SettingsRow()
        .flag("ModMoney", s.modMoney)
        .flag("MinusStock", s.minusStock)
        .flag("AddConsume", s.addConsume)
        .whole("Decimal_Digits", s.decimalDigits)
        .flag("Clear_Member", s.clearMember)
        .flag("Only_Brush", s.onlyBrush)
        .flag("Use_ID", s.useId)
        .flag("BlurQuery", s.blurQuery)
        .flag("Show_Date", s.showDate)
        .flag("Int_Consume", s.intConsume)
        .whole("Integral", s.integral)
        .whole("jckxz", s.jckxz);
}

QString BuildSelectTJ(const QList<bool> &boxes)
{
    QString tj;
    // One character per box, in the order given. Example: {true, false, true} gives "101".
    for (bool on : boxes)
        tj += on ? u'1' : u'0';
    return tj;
}

QString CheckSelectTJ(bool blurQuery, const QString &selectTJ)
{
    // Only fuzzy search needs a ticked field. "00000000" with blurQuery on is refused, and with it
    // off passes.
    return blurQuery && !selectTJ.contains(u'1') ? QtszText::NoCondition : QString();
}

SettingsRow QueryRow(const QString &selectTJ, bool blurQuery)
{
    return SettingsRow().text("SelectTJ", selectTJ).flag("BlurQuery", blurQuery);
}

QString CheckICPassword(bool icOn, ICCardType type, const QString &password)
{
    if (!icOn)
        return {};
    // Lengths are counted after trimming, so "FFFFFF " passes as six characters for a 4442 card.
    const QString p = password.trimmed();
    if (p.isEmpty())
        return QtszText::ICEmpty;
    if (type == ICCardType::Sle4442 && p.size() != 6)
        return QtszText::IC6;
    if (type == ICCardType::M1 && p.size() != 12)
        return QtszText::IC12;
    // The length rules hold only for the two listed card types.
    return {};
}

SettingsRow ICRow(bool icOn, ICCardType type, int port, const QString &cipher)
{
    // The card type is stored as its enum value, 0 for Sle4442 and 1 for M1.
    return SettingsRow().flag("IC", icOn).whole("IC_LX", int(type)).whole("IC_DK", port).text("IC_MM", cipher);
}

QStringList ICNotes(ICCardType type)
{
    if (type == ICCardType::M1)
        return {QStringLiteral("原始密码为：%1，长度必须是12位。").arg(QtszText::DefaultM1),
                QStringLiteral("M1读卡器的型号是KRF-35或RF-EYE-U010。读卡快捷键为：F12")};
    return {QStringLiteral("原始密码为：%1，长度必须是6位。").arg(QtszText::Default4442),
            QStringLiteral("4442读卡器的型号是：明华RD-EB。读卡快捷键为：F12")};
}

QString ClearRefusal(const QString &czy)
{
    // Compared exactly, so any other case of the admin name is refused here.
    return czy == QStringView(Names::Admin) ? QString() : QtszText::AdminOnly;
}

QString ClearDatabaseRefusalText(int code)
{
    switch (code) {
    case -1: return QtszText::AdminOnly;
    case -2: return QStringLiteral("清除方式或日期不正确！");
    // Codes without a text, such as success, give an empty string.
    default: return QString();
    }
}

bool ReadOtherSettings(RemindSettings &remind, ConsumeSettings &consume)
{
    TClientDataSet cds;
    // Both a failed query and a table without rows return false, leaving the structs untouched.
    if (!Select_SQL(QStringLiteral("select * from Sys_Setup"), cds) || cds.IsEmpty())
        return false;
    // Only the first row is read.
    cds.First();
    auto on = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)).AsBoolean(); };
    auto num = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)).AsInteger(); };
    remind.birthday = on("Birthday");
    // UpDay is read only while the birthday reminder is on, matching what RemindRow writes.
    remind.upDay = remind.birthday ? num("UpDay") : 0;
    remind.everyday = on("Everyday");
    remind.telephone = on("Telephone");
    remind.smsTx = on("SMS_TX");
    consume.modMoney = on("ModMoney");
    consume.minusStock = on("MinusStock");
    consume.addConsume = on("AddConsume");
    consume.decimalDigits = num("Decimal_Digits");
    consume.clearMember = on("Clear_Member");
    consume.onlyBrush = on("Only_Brush");
    consume.useId = on("Use_ID");
    consume.blurQuery = on("BlurQuery");
    consume.showDate = on("Show_Date");
    consume.intConsume = on("Int_Consume");
    consume.integral = num("Integral");
    consume.jckxz = num("jckxz");
    return true;
}
