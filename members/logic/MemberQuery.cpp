/*
 * Builds the WHERE part of the advanced member query. MemberQuerySQL turns each set field of
 * MemberQueryConditions into one condition and joins them onto the base text with " and ". The
 * helpers write the conditions: contains for escaped LIKE matches, equals for quoted equality,
 * compared for figure comparisons. BirthdayBound turns a typed month and day into a window bound,
 * and birthdayRanges splits a window that crosses the year end before
 * BirthdayQuery::rangeCondition writes it.
 */
#include "members/logic/MemberQuery.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/sms/Birthday.h"
#include "platform/text/TextFormat.h"

#include <QStringList>

namespace {

// The escape character of the LIKE patterns below.
constexpr QChar LikeEscape = u'!';

// `column` contains `text` as typed: the pattern's wildcards and the escape character in the
// text are escaped, so "%" or "_" typed by the operator matches only itself.
QString contains(const QString &column, const QString &text)
{
    // Example: text "5%_a" becomes "5!%!_a", giving `M_Name like '%5!%!_a%' escape '!'`.
    QString literal;
    literal.reserve(text.size() + 2);
    for (QChar ch : text) {
        if (ch == u'%' || ch == u'_' || ch == LikeEscape)
            literal += LikeEscape;
        literal += ch;
    }
    return QStringLiteral("%1 like %2 escape %3")
        .arg(column, QuotedStr(QLatin1Char('%') + literal + QLatin1Char('%')), QuotedStr(QString(LikeEscape)));
}

QString equals(const QString &column, const QString &value) { return column + QLatin1Char('=') + QuotedStr(value); }

QString compared(const QString &column, QueryCompare op, const QString &number)
{
    // Indexed by int(op), so this order must follow QueryCompare (Greater, Less, Equal). Example:
    // Less with "100" gives "M_Consume<100".
    static const char *const ops[] = {">", "<", "="};
    return column + QLatin1String(ops[int(op)]) + number;
}

// Over the year end the window is the end of one year and the start of the next.
QList<BirthdayQuery::Range> birthdayRanges(const BirthdayWindow &w)
{
    // "mm-dd" is zero-padded, so text order is date order. Example: "12-20" to "01-10" yields
    // 12-20..12-31 and 01-01..01-10.
    if (w.from <= w.to)
        return {{w.from, w.to}};
    return {{w.from, QStringLiteral("12-31")}, {QStringLiteral("01-01"), w.to}};
}

} // namespace

std::optional<QString> BirthdayBound(int month, int day)
{
    // 2000 is a leap year, so 2-29 is accepted; 0 and 0, or 2-30, give nullopt.
    const QDate d(2000, month, day);
    if (!d.isValid())
        return std::nullopt;
    return TextFormat::monthDayText(d);
}

QString MemberQuerySQL(const QString &base, const MemberQueryConditions &c)
{
    QStringList where;
    if (c.cardNo)
        where << contains(QStringLiteral("M_id"), *c.cardNo);
    if (c.name)
        where << contains(QStringLiteral("M_Name"), *c.name);
    if (c.female)
        where << equals(QStringLiteral("M_Sex"), *c.female ? MemberQueryText::Female : MemberQueryText::Male);
    if (c.rebateCard)
        where << equals(QStringLiteral("C_R_Name"), *c.rebateCard);
    if (c.bankCard)
        where << equals(QStringLiteral("C_B_Name"), *c.bankCard);
    if (c.degreeCard)
        where << equals(QStringLiteral("C_D_Name"), *c.degreeCard);
    // A date range needs both ends; one end alone adds no condition.
    if (c.joinedFrom && c.joinedTo)
        where << QStringLiteral("Add_Data>=%1 and Add_Data<=%2")
                     .arg(QuotedStr(TextFormat::dateText(*c.joinedFrom)), QuotedStr(TextFormat::dateText(*c.joinedTo)));
    if (c.birthday)
        where << BirthdayQuery::rangeCondition(birthdayRanges(*c.birthday));
    if (c.consumed)
        where << compared(QStringLiteral("M_Consume"), c.consumed->op, c.consumed->amount.toString());
    if (c.points)
        where << compared(QStringLiteral("M_Integral"), c.points->op, QString::number(c.points->value));
    if (c.balance)
        where << compared(QStringLiteral("M_Money"), c.balance->op, c.balance->amount.toString());
    if (c.uses)
        where << compared(QStringLiteral("M_Degree"), c.uses->op, QString::number(c.uses->value));
    if (c.tel)
        where << contains(QStringLiteral("M_Tel"), *c.tel);
    if (c.address)
        where << contains(QStringLiteral("M_Address"), *c.address);
    if (c.credentials)
        where << contains(QStringLiteral("M_Credentials"), *c.credentials);
    if (c.disabled)
        where << (*c.disabled ? QStringLiteral("M_State=1") : QStringLiteral("M_State=0"));
    if (c.remarks)
        where << contains(QStringLiteral("M_Bz"), *c.remarks);
    if (c.branch)
        where << equals(QStringLiteral("C_name"), *c.branch);
    // Unlike the other typed texts, the sub-card text is trimmed before matching.
    if (c.subCard)
        where << QStringLiteral("M_ID in (select M_ID from Child_Member where %1)")
                     .arg(contains(QStringLiteral("C_M_ID"), c.subCard->trimmed()));
    // base must end in a condition (such as "where 0=0"), because each condition is appended as "
    // and ..."; with none set, only the ordering is added.
    QString sql = base;
    for (const QString &w : where)
        sql += QStringLiteral(" and ") + w;
    return sql + QStringLiteral(" order by Add_Data desc");
}
