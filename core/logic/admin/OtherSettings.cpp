#include "core/logic/admin/OtherSettings.h"

#include "core/logic/session/Gateway.h"

namespace {

QString b(bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); }
QString n(int v) { return QString::number(v); }

} // namespace

QString RemindSaveSQL(const RemindSettings &s)
{
    return QStringLiteral("update Sys_Setup set Birthday=") + b(s.birthday) + u',' + QStringLiteral("UpDay=")
           + n(s.birthday ? s.upDay : 0) + u',' + QStringLiteral("Everyday=") + b(s.everyday)
           + QStringLiteral(",Telephone=") + b(s.telephone) + QStringLiteral(",SMS_Tx=") + b(s.smsTx);
}

QString ConsumeSaveSQL(const ConsumeSettings &s)
{
    return QStringLiteral("update Sys_Setup set ModMoney=") + b(s.modMoney) + QStringLiteral(",MinusStock=")
           + b(s.minusStock) + QStringLiteral(",AddConsume=") + b(s.addConsume) + QStringLiteral(",Decimal_Digits=")
           + n(s.decimalDigits) + QStringLiteral(",Clear_Member=") + b(s.clearMember) + QStringLiteral(",Only_Brush=")
           + b(s.onlyBrush) + QStringLiteral(",Use_ID=") + b(s.useId) + QStringLiteral(",BlurQuery=") + b(s.blurQuery)
           + QStringLiteral(",Show_Date=") + b(s.showDate) + QStringLiteral(",Int_Consume=") + b(s.intConsume)
           + QStringLiteral(",Integral=") + n(s.integral) + QStringLiteral(",jckxz=") + n(s.jckxz);
}

QString BuildSelectTJ(const QList<bool> &boxes)
{
    QString tj;
    for (bool on : boxes)
        tj += on ? u'1' : u'0';
    return tj;
}

QString CheckSelectTJ(bool blurQuery, const QString &selectTJ)
{
    return blurQuery && !selectTJ.contains(u'1') ? QtszText::NoCondition : QString();
}

QString QuerySaveSQL(const QString &selectTJ, bool blurQuery)
{
    return QStringLiteral("update Sys_Setup set SelectTJ=") + QuotedStr(selectTJ) + QStringLiteral(",BlurQuery=") + b(blurQuery);
}

QString CheckICPassword(bool icOn, ICCardType type, const QString &password)
{
    if (!icOn)
        return {};
    const QString p = password.trimmed();
    if (p.isEmpty())
        return QtszText::ICEmpty;
    if (type == ICCardType::Sle4442 && p.size() != 6)
        return QtszText::IC6;
    if (type == ICCardType::M1 && p.size() != 12)
        return QtszText::IC12;
    return {};
}

QString ICSaveSQL(bool icOn, ICCardType type, int port, const QString &cipher)
{
    return QStringLiteral("update Sys_Setup set IC=") + b(icOn) + QStringLiteral(",IC_LX=") + n(int(type))
           + QStringLiteral(",IC_DK=") + n(port) + u',' + QStringLiteral("IC_MM=") + QuotedStr(cipher);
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
    return czy == QLatin1String("admin") ? QString() : QtszText::AdminOnly;
}

QString ClearDatabaseRefusalText(int code)
{
    switch (code) {
    case -1: return QtszText::AdminOnly;
    case -2: return QStringLiteral("清除方式或日期不正确！");
    default: return QString();
    }
}

bool ReadOtherSettings(RemindSettings &remind, ConsumeSettings &consume)
{
    TClientDataSet cds;
    if (!Select_SQL(QStringLiteral("select * from Sys_Setup"), cds) || cds.IsEmpty())
        return false;
    cds.First();
    auto on = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)).AsBoolean(); };
    auto num = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)).AsInteger(); };
    remind.birthday = on("Birthday");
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
