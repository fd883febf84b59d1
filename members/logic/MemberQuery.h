#pragma once
// The advanced member query (TF_M_Query): the conditions the operator ticks, joined with
// "and" onto the opener's base query. Every typed text reaches the statement as a quoted
// literal (QuotedStr), a contained text with its wildcards taken literally; every number is
// written from a checked value.

#include "platform/text/Currency.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

namespace MemberQueryText {
inline const QString Caption = QStringLiteral("高级查询");
inline const QString BadBirthday = QStringLiteral("请输入正确的会员生日！");
inline const QString BadBirthdayCaption = QStringLiteral("错误");
inline const QString Male = QStringLiteral("男");
inline const QString Female = QStringLiteral("女");
}

// The comparison of the figure conditions, in the order of their choice lists.
enum class QueryCompare { Greater, Less, Equal };   // ">", "<", "="

struct AmountCondition
{
    QueryCompare op = QueryCompare::Greater;
    Currency amount;
};

struct CountCondition
{
    QueryCompare op = QueryCompare::Greater;
    int64_t value = 0;
};

// "mm-dd" bounds, both included. A from bound after the to bound runs over the year end.
struct BirthdayWindow
{
    QString from, to;
};

// Each set field is a ticked condition.
struct MemberQueryConditions
{
    std::optional<QString> cardNo;        // M_id contains it, as typed
    std::optional<QString> name;          // M_Name contains it
    std::optional<bool> female;           // M_Sex
    std::optional<QString> rebateCard;    // C_R_Name
    std::optional<QString> bankCard;      // C_B_Name
    std::optional<QString> degreeCard;    // C_D_Name
    std::optional<QDate> joinedFrom, joinedTo;   // Add_Data, both ends included (set together)
    std::optional<BirthdayWindow> birthday;      // M_Birthday, solar and lunar alike
    std::optional<AmountCondition> consumed;     // M_Consume
    std::optional<CountCondition> points;        // M_Integral
    std::optional<AmountCondition> balance;      // M_Money
    std::optional<CountCondition> uses;          // M_Degree
    std::optional<QString> tel;           // M_Tel contains it
    std::optional<QString> address;       // M_Address contains it
    std::optional<QString> credentials;   // M_Credentials contains it
    std::optional<bool> disabled;         // M_State
    std::optional<QString> remarks;       // M_Bz contains it
    std::optional<QString> branch;        // C_name
    std::optional<QString> subCard;       // a sub card's number contains it, trimmed
};

// A month and day as "mm-dd" when they form a date of the year 2000 (29 February included);
// nothing otherwise (0 and 0 included).
std::optional<QString> BirthdayBound(int month, int day);

// `base` (a SELECT of Member columns ending in a condition) with every set condition joined
// by "and", newest members first.
QString MemberQuerySQL(const QString &base, const MemberQueryConditions &c);
