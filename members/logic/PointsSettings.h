#pragma once
// The points rules of the one-row server table Integral: how the window "积分设置" reads and
// writes them, the session state a save sets, and each discount level's money per point.

#include "core/logic/session/SettingsRow.h"
#include "platform/text/Currency.h"

#include <QString>

namespace PointsText {
inline const QString Caption = QStringLiteral("积分设置");
inline const QString Saved = QStringLiteral("保存成功！");
inline const QString LevelsCaption = QStringLiteral("按会员等级设置积分");
inline const QString RowCount = QStringLiteral("记录数：");
}

struct PointsSettings
{
    bool useIntegral = false;    // goods points on
    Currency integral;           // money per point by amount
    int integralMod = 1;         // 1 by consumption amount, 2 by member level
    bool djqJf = false;          // vouchers earn no points
    bool multilayer = false;     // introducer points on
    int introducer = 0;
    int rewards = 0;
    int formula = 0;             // stored-value rule 0..2
    bool diploid = false;        // double points on
    QString dateTime1;           // "yyyy-mm-dd"
    QString dateTime2;
    bool updateGrade = false;    // kept as loaded
};

// The stored row. False when it could not be read (the failure has been shown); a missing
// row leaves the defaults in `s`.
bool ReadPointsSettings(PointsSettings &s);

// The row that stores `s` (Update_Integral makes the row when there is none yet). The amount
// is 0 while goods points are off, the introducer numbers 0 while introducer points are off.
SettingsRow PointsRow(const PointsSettings &s);

// Double points count today only inside their period.
bool DiploidActive(const PointsSettings &s, const QString &today);

// Stores `s` and, when the server took it, copies it into the session state. False (nothing
// changed in the state) when the save failed; the gateway has shown why.
bool SavePointsSettings(const PointsSettings &s, const QString &today);

// Sets the money per point of the discount level named `level` through the server, which
// checks the right and the bounds; a refusal has been shown. True when it was set.
bool SaveLevelPoints(const QString &level, Currency jfje);
