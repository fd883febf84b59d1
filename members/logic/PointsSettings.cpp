#include "members/logic/PointsSettings.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"

#include <QWriteLocker>

namespace {

QString b(bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); }

} // namespace

bool ReadPointsSettings(PointsSettings &s, bool &found)
{
    found = false;
    TClientDataSet cds;
    if (!Select_SQL(QStringLiteral("select * from Integral"), cds))
        return false;
    if (cds.IsEmpty())
        return true;
    found = true;
    cds.First();
    auto f = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)); };
    s.useIntegral = f("UseIntegral").AsBoolean();
    s.integral = s.useIntegral ? f("Integral").AsCurrency() : Currency();
    s.integralMod = f("Integral_Mod").AsInteger() == 1 ? 1 : 2;
    s.djqJf = f("Djq_jf").AsBoolean();
    s.multilayer = f("Multilayer").AsBoolean();
    s.introducer = s.multilayer ? f("Introducer").AsInteger() : 0;
    s.rewards = s.multilayer ? f("Rewards").AsInteger() : 0;
    s.formula = f("Formula").AsInteger();
    s.diploid = f("Diploid").AsBoolean();
    s.dateTime1 = f("DateTime1").AsString();
    s.dateTime2 = f("DateTime2").AsString();
    s.updateGrade = f("UpdateGrade").AsBoolean();
    return true;
}

QString PointsSaveSQL(const PointsSettings &s, bool rowExists)
{
    const QList<std::pair<const char *, QString>> columns = {
        {"UseIntegral", b(s.useIntegral)},
        {"Djq_jf", b(s.djqJf)},
        {"Integral", (s.useIntegral ? s.integral : Currency()).toString()},
        {"Multilayer", b(s.multilayer)},
        {"Introducer", QString::number(s.multilayer ? s.introducer : 0)},
        {"Rewards", QString::number(s.multilayer ? s.rewards : 0)},
        {"Diploid", b(s.diploid)},
        {"DateTime1", QuotedStr(s.dateTime1)},
        {"DateTime2", QuotedStr(s.dateTime2)},
        {"Formula", QString::number(s.formula)},
        {"UpdateGrade", b(s.updateGrade)},
        {"Integral_Mod", QString::number(s.integralMod == 1 ? 1 : 2)},
    };
    QStringList names, values, sets;
    for (const auto &[name, v] : columns) {
        names << QLatin1String(name);
        values << v;
        sets << QLatin1String(name) + u'=' + v;
    }
    if (rowExists)
        return QStringLiteral("update Integral set ") + sets.join(u',');
    return QStringLiteral("insert into Integral (%1) values (%2)").arg(names.join(u','), values.join(u','));
}

bool DiploidActive(const PointsSettings &s, const QString &today)
{
    // A period that has not begun, or has ended, does not double today's points (the start-up
    // switches an ended period off in the table).
    return s.diploid && !(s.dateTime1 > today) && !(s.dateTime2 < today);
}

bool SavePointsSettings(const PointsSettings &s, bool rowExists, const QString &today)
{
    if (!Exec_SQL(PointsSaveSQL(s, rowExists)))
        return false;
    QWriteLocker lock(&StateLock());
    M_Integral = s.formula;
    IntegralMoney = s.useIntegral ? s.integral : Currency();
    Diploid = DiploidActive(s, today);
    Integral_Mod = s.integralMod == 1 ? 1 : 2;
    Djq_jf = s.djqJf;
    return true;
}

bool SaveLevelPoints(const QString &level, Currency jfje)
{
    return TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &resultStr) {
        return s.UpdateRebate_CardJfje(resultStr, level, jfje);
    });
}
