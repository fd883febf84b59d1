/*
 * Moves the points rules between the one-row Integral table, the PointsSettings struct and the
 * session state. Reading and writing apply the same normalisations: the amount is zero while goods
 * points are off, the introducer numbers are zero while introducer points are off, and any mode
 * other than 1 counts as 2. A save writes the row first and only then copies the values into the
 * state, under the state's write lock.
 */
#include "members/logic/PointsSettings.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"

#include <QWriteLocker>

bool ReadPointsSettings(PointsSettings &s)
{
    TClientDataSet cds;
    if (!Select_SQL(QStringLiteral("select * from Integral"), cds))
        return false;
    // A missing row is not a failure, so the caller keeps the defaults it passed in.
    if (cds.IsEmpty())
        return true;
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

SettingsRow PointsRow(const PointsSettings &s)
{
    return SettingsRow()
        .flag("UseIntegral", s.useIntegral)
        .flag("Djq_jf", s.djqJf)
        .money("Integral", s.useIntegral ? s.integral : Currency())
        .flag("Multilayer", s.multilayer)
        .whole("Introducer", s.multilayer ? s.introducer : 0)
        .whole("Rewards", s.multilayer ? s.rewards : 0)
        .flag("Diploid", s.diploid)
        .text("DateTime1", s.dateTime1)
        .text("DateTime2", s.dateTime2)
        .whole("Formula", s.formula)
        .flag("UpdateGrade", s.updateGrade)
        .whole("Integral_Mod", s.integralMod == 1 ? 1 : 2);
}

// The ends are compared as texts, which orders them only because they share the fixed "yyyy-mm-dd"
// width, so today must come in that form too. Both ends are included.
bool DiploidActive(const PointsSettings &s, const QString &today)
{
    // A period that has not begun, or has ended, does not double today's points (the start-up
    // switches an ended period off in the table).
    return s.diploid && !(s.dateTime1 > today) && !(s.dateTime2 < today);
}

bool SavePointsSettings(const PointsSettings &s, const QString &today)
{
    if (!SaveSettings(SettingsTable::Points, PointsRow(s)))
        return false;
    // The session globals change only after the server has stored the row, so a failed save leaves
    // them as they were.
    QWriteLocker lock(&StateLock());
    M_Integral = s.formula;
    IntegralMoney = s.useIntegral ? s.integral : Currency();
    // Diploid holds whether double points apply today, not the stored switch.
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
