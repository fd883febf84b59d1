#pragma once
// A member's figures read fresh from the server for a dialog that changes them (top-up,
// transfer, card change, manual points), never the row a list read earlier.

#include "platform/text/Currency.h"

#include <QString>

struct MemberFigures
{
    QString mId;
    QString name;
    QString tel;
    QString bankCard;   // C_B_Name, '' without a stored-value card
    Currency balance;
    Currency consume;
    int uses = 0;
    int points = 0;
};

QString MemberFiguresSQL(const QString &mId);
// False when the query failed (its message has been shown) or the member is not there
// (another till may have changed the card since); then "会员卡号不存在" is shown when
// `sayWhenMissing`.
bool ReadMemberFigures(const QString &mId, MemberFigures *out, bool sayWhenMissing = true);
