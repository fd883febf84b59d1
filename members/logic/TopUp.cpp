/*
 * Builds the SQL texts, figures and packets behind a member top-up and its records window. A
 * member is found with the search or member SQL and read by TopUpMemberOf; ReadBankTerms and
 * ReadDegreeTerms then give the card terms. StoredFor and UsesFor turn a paid amount into what the
 * card gets, and AmountKeyPasses and the field readers keep the typed amounts parseable.
 * CheckTopUp gates the entry before TopUpPacket serialises it for SendTopUp. StoredEntry and
 * AnsweredMemberFigures turn the server's answer into what TopUpTicket and TopUpSms print. The
 * records window uses TopUpRecordsSQL and TopUpRecordsTemplate on the same dataset name.
 */
#include "members/logic/TopUp.h"

#include "core/logic/util/AmountBounds.h"
#include "members/logic/ReportParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/text/TextFormat.h"
#include "rules/OpeningFigures.h"

#include <algorithm>
#include <limits>

namespace {

// Shared by the search and the single-member SQL, so TopUpMemberOf can read the same fields from
// the answer of either.
const QString MemberColumns = QStringLiteral("select M_id,M_Name,C_R_Name,C_B_Name,C_D_Name,M_Money,M_Degree,M_Tel from Member");

QString likeAny(const QStringList &columns, const QString &text)
{
    // One quoted pattern is used for every column, with the text between '%' signs so it matches
    // anywhere in a value.
    const QString t = QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
    QStringList parts;
    for (const QString &c : columns)
        parts << c + QStringLiteral(" like ") + t;
    // The parentheses keep the or-group one condition when TopUpRecordsSQL joins it with "and".
    // For example, columns a and b with text x give (a like '%x%' or b like '%x%').
    return QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

// The first row of a query, or false (an empty result, or a failure the gateway showed).
bool firstRow(const QString &sql, TClientDataSet &cds)
{
    // The || short-circuits, so IsEmpty is only asked once the select has succeeded.
    if (!Select_SQL(sql, cds) || cds.IsEmpty())
        return false;
    // Positions the dataset on the first row so that the callers' FieldByName reads it.
    cds.First();
    return true;
}

bool isSign(QChar c) { return c == u'+' || c == u'-'; }

} // namespace

QString TopUpKindText(int moneyState)
{
    switch (moneyState) {
    case 1: return TopUpText::StoredValue;
    case 2: return TopUpText::CountCard;
    default: return QString::number(moneyState);
    }
}

QString TopUpSearchSQL(const QString &text)
{
    // A blank text adds no where clause, so every member is listed.
    if (text.trimmed().isEmpty())
        return MemberColumns;
    return MemberColumns + QStringLiteral(" where ")
        + likeAny({QStringLiteral("M_id"), QStringLiteral("M_Name"), QStringLiteral("M_Shorthand")}, text.trimmed());
}

QString TopUpMemberSQL(const QString &cardNo)
{
    // An exact match on the trimmed card number, not a like.
    return MemberColumns + QStringLiteral(" where M_id=") + QuotedStr(cardNo.trimmed());
}

TopUpMember TopUpMemberOf(TClientDataSet &cds)
{
    auto f = [&](const char *name) { return cds.FieldByName(QLatin1String(name)); };
    TopUpMember m;
    // The card number and the type names are trimmed, so a value of only spaces becomes empty and
    // hasCard counts it as no card.
    m.cardNo = f("M_id").AsString().trimmed();
    m.name = f("M_Name").AsString();
    m.tel = f("M_Tel").AsString();
    m.bankType = f("C_B_Name").AsString().trimmed();
    m.degreeType = f("C_D_Name").AsString().trimmed();
    m.balance = f("M_Money").AsCurrency();
    m.uses = f("M_Degree").AsInteger();
    return m;
}

QString BankTermsSQL(const QString &bankType)
{
    return QStringLiteral("select C_Bz,C_Percent from Bank_Card where C_B_Name=") + QuotedStr(bankType);
}

QString DegreeTermsSQL(const QString &degreeType)
{
    return QStringLiteral("select C_Bz,C_Expenditure,C_Degree from Degree_Card where C_D_Name=") + QuotedStr(degreeType);
}

BankTerms ReadBankTerms(const QString &bankType)
{
    BankTerms t;
    TClientDataSet cds;
    // With no row, or a failed select, the defaults stay: factor 1, so StoredFor stores exactly
    // what was paid.
    if (!firstRow(BankTermsSQL(bankType), cds))
        return t;
    t.description = cds.FieldByName(QStringLiteral("C_Bz")).AsString();
    const Currency factor = cds.FieldByName(QStringLiteral("C_Percent")).AsCurrency();
    // A C_Percent of 0 keeps the factor at 1, so paid 100 stores 100. A C_Percent of 1.2 makes
    // paid 100 store 120.
    if (factor != Currency())   // a type never stores nothing
        t.factor = factor;
    return t;
}

DegreeTerms ReadDegreeTerms(const QString &degreeType)
{
    DegreeTerms t;
    TClientDataSet cds;
    if (!firstRow(DegreeTermsSQL(degreeType), cds))
        return t;
    t.description = cds.FieldByName(QStringLiteral("C_Bz")).AsString();
    t.price = cds.FieldByName(QStringLiteral("C_Expenditure")).AsCurrency();
    t.perPackage = cds.FieldByName(QStringLiteral("C_Degree")).AsInteger();
    return t;
}

Currency StoredFor(Currency paid, Currency factor)
{
    // What the two-decimal field shows is what is stored.
    Currency shown;
    // The product is formatted to two decimals and parsed back, so the result never carries more
    // digits than the field text the operator sees.
    Currency::fromString(TextFormat::money2(paid * factor), &shown);
    return shown;
}

QString OpeningBalanceRefusal(Currency balance, const AmountLimits &limits)
{
    // Empty when the balance is within the top-up bound, else AmountBounds' refusal text.
    return AmountBounds::amount(balance, limits.topUp);
}

std::vector<Rights::Flag> OpeningRights(Currency balance, int uses, int points, const BankTerms &bank,
                                        const DegreeTerms &degree, const AmountLimits &limits)
{
    // The raw fixed-point values are passed, so OpeningFigures works on the same integer scale for
    // every amount.
    const OpeningFigures::Terms terms{bank.factor.raw(), degree.price.raw(), degree.perPackage};
    return OpeningFigures::rightsNeeded(balance.raw(), uses, points, terms, limits.topUp.raw());
}

int UsesFor(Currency paid, const DegreeTerms &terms)
{
    // An amount far above any top-up (the save refuses it) shows the most uses a card holds,
    // never a number wrapped round.
    constexpr int64_t most = std::numeric_limits<int>::max();
    // With no price, the whole part of paid is the count: 12.75 gives 12. A negative amount gives
    // 0.
    if (terms.price <= Currency())
        return int(std::clamp<int64_t>(Delphi::Trunc(paid), 0, most));
    // Both raws are on the same fixed-point scale, so integer division gives whole packages. Paid
    // 250 at price 100 gives 2 packages; with 10 uses a package that makes 20 uses.
    const int64_t packages = paid.raw() / terms.price.raw();   // whole packages, exact
    int64_t uses = 0;
    // A product past int64 becomes the int maximum instead of wrapping.
    if (__builtin_mul_overflow(packages, int64_t(terms.perPackage), &uses))
        return int(most);
    // The clamp keeps a negative paid amount or package size at 0 and caps the result at the int
    // maximum.
    return int(std::clamp<int64_t>(uses, 0, most));
}

bool AmountKeyPasses(const QString &text, int caret, QChar key)
{
    // A caret outside the text is pulled into 0..size, so the index arithmetic below stays in
    // range.
    caret = std::clamp(caret, 0, int(text.size()));
    const bool signed_ = !text.isEmpty() && isSign(text.front());
    const qsizetype dot = text.indexOf(u'.');
    // A sign passes only at caret 0 and only while the text holds no sign anywhere: '-' before
    // "12" passes, '-' before "-12" does not.
    if (isSign(key))
        return caret == 0 && !signed_ && !text.contains(u'+') && !text.contains(u'-');
    if (signed_ && caret == 0)
        return false;   // nothing goes before the sign
    // A '.' passes only if there is none yet and at most two characters follow the caret. In
    // "1234", caret 2 passes, but caret 1 leaves three characters after it and is refused.
    if (key == u'.')
        return dot < 0 && text.size() - caret <= 2;
    // QChar::isDigit also accepts digits of other scripts, so anything above ASCII is refused.
    if (!key.isDigit() || key.unicode() > 127)
        return false;
    // A digit passes left of the dot or while fewer than two decimals exist. "1.2" takes a digit
    // at caret 3 (one decimal), but "1.25" refuses one there and takes one only at caret 1 or
    // before.
    return dot < 0 || caret <= dot || text.size() - dot - 1 < 2;
}

Currency AmountOfField(const QString &text)
{
    const QString t = text.trimmed();
    // An empty field reads as a zero amount, not an error.
    if (t.isEmpty())
        return {};
    Currency c;
    // A leading '+', which AmountKeyPasses lets through, is removed before parsing. Any unparsable
    // text throws with the text in the message.
    if (!Currency::fromString(t.startsWith(u'+') ? t.mid(1) : t, &c))
        throw PlatformError(QStringLiteral("“%1”不是有效的金额").arg(t));
    return c;
}

int UsesOfField(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // An empty field has already returned 0; any other text that toInt rejects throws below.
    const int n = t.toInt(&ok);
    if (!ok)
        throw PlatformError(QStringLiteral("“%1”不是有效的整数").arg(t));
    return n;
}

TopUpCheck CheckTopUp(const TopUpEntry &e, const AmountLimits &limits)
{
    using F = TopUpCheck::Field;
    // The checks run in field order, paid then stored then uses, so the focus goes to the first
    // field that is wrong. The bound is checked only once the amount is known to be positive.
    if (e.paid <= Currency())
        return {TopUpText::NotPositive, F::Paid};
    if (const QString over = AmountBounds::amount(e.paid, limits.topUp); !over.isEmpty())
        return {over, F::Paid};
    // Stored checks apply only to a stored-value top-up; a count top-up ignores the stored field.
    if (e.kind == TopUpKind::StoredValue) {
        if (e.stored <= Currency())
            return {TopUpText::StoredNotPositive, F::Stored};
        // What goes onto the card is bounded as well: the stored field can be typed over.
        if (const QString over = AmountBounds::amount(e.stored, limits.topUp); !over.isEmpty())
            return {over, F::Stored};
    }
    if (e.kind == TopUpKind::CountCard && e.uses < 1)
        return {TopUpText::NoUses, F::Uses};
    // An empty message means ok().
    return {};
}

QByteArray TopUpPacket(const TopUpEntry &e, const QString &czy, const QString &branch)
{
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("M_id"), FieldType::String, 50);
    ds.AddFieldDef(QStringLiteral("zt"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("Money_State"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("M_Money"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("Preferential_Money"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("M_Degree"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("Money_Bz"), FieldType::String, 100);
    // As wide as an operator's name; the server records the operator signed on.
    ds.AddFieldDef(QStringLiteral("U_Name"), FieldType::String, 50);
    ds.AddFieldDef(QStringLiteral("C_Name"), FieldType::String, 50);
    // The dataset is created only after every field is defined, then holds exactly one appended
    // row.
    ds.CreateDataSet();
    ds.Append();
    const bool stored = e.kind == TopUpKind::StoredValue;
    auto f = [&](const char *name) { return ds.FieldByName(QLatin1String(name)); };
    f("M_id").SetAsString(e.cardNo.trimmed());
    // zt is 0 for a stored-value top-up and 1 for a count top-up.
    f("zt").SetAsInteger(stored ? 0 : 1);
    // Money_State is the enum value, 1 or 2, as TopUpKindText reads it back.
    f("Money_State").SetAsInteger(int(e.kind));
    f("M_Money").SetAsCurrency(e.paid);
    // bonus() is stored minus paid for stored value, so paid 100 with 110 stored sends 10. It is
    // zero for a count top-up.
    f("Preferential_Money").SetAsCurrency(e.bonus());
    // A stored-value top-up sends 0 uses, whatever the entry's uses field holds.
    f("M_Degree").SetAsInteger(stored ? 0 : e.uses);
    f("Money_Bz").SetAsString(e.remark);
    f("U_Name").SetAsString(czy);
    f("C_Name").SetAsString(branch);
    // Post commits the row before Data serialises the dataset.
    ds.Post();
    return ds.Data();
}

CallOutcome SendTopUp(const QByteArray &packet, AnsweredFigures *answered)
{
    // The answer's figures are taken inside the call, right after Update_Member_Money_PC, from the
    // same client object.
    return TypedCallOutcome(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &Result_Str) {
        const int r = s.Update_Member_Money_PC(Result_Str, packet);
        // A null `answered` skips the figures; the call itself is the same.
        if (answered)
            *answered = AnsweredFigures::of(s.LastFigures());
        return r;
    });
}

TopUpEntry StoredEntry(const TopUpEntry &e, const AnsweredTopUp &stored)
{
    TopUpEntry s = e;
    // With no stored row known, the entry as typed is what gets printed.
    if (!stored.known)
        return s;
    s.paid = stored.paid;
    if (s.kind == TopUpKind::StoredValue)
        s.stored = stored.paid + stored.bonus;
    else
        s.uses = stored.uses;
    return s;
}

bool AnsweredMemberFigures(const AnsweredMember &m, MemberFigures *out)
{
    // `out` is written only when the answer carries the figures; it must be non-null then.
    if (!m.known)
        return false;
    out->mId = m.id;
    out->name = m.name;
    out->tel = m.tel;
    out->balance = m.balance;
    out->consume = m.consumed;
    out->uses = m.uses;
    out->points = m.points;
    return true;
}

TPrintXP_Member_Money TopUpTicket(const TopUpEntry &e, const QString &name, const MemberFigures &after)
{
    TPrintXP_Member_Money t;
    t.hykh = e.cardNo.trimmed();
    t.hyxm = name;
    // Balance and uses come from the figures after the top-up; the paid amount comes from the
    // entry.
    t.knje = after.balance;
    t.hycs = after.uses;
    t.jfje = e.paid;
    t.jfzt = int(e.kind);
    t.bz = e.remark;
    // Only one of the bonus and the uses is filled, by kind; the other keeps the ticket's default.
    if (e.kind == TopUpKind::StoredValue)
        t.yhje = e.bonus();
    else
        t.cs = e.uses;
    return t;
}

Thyxx_SMS TopUpSms(const TopUpEntry &e, const MemberFigures &after, const QString &smsTemplate)
{
    Thyxx_SMS s;
    s.hykh = e.cardNo.trimmed();
    s.hymc = after.name;
    s.lxdh = after.tel;
    s.jfje = e.paid;
    s.knje = after.balance;
    s.ljxf = after.consume;
    s.dqjf = after.points;
    s.SMS_nr = smsTemplate;
    s.Sms_lx = TopUpText::SmsKind;
    s.zsje = e.bonus();
    s.Send_zt = true;
    return s;
}

QString TopUpHistorySQL(const QString &cardNo)
{
    // Ordering by id after the time keeps rows with the same timestamp in a stable order.
    return QStringLiteral("select id,Money_State,Money_Bz,Money_DateTime,M_Money from M_Money where M_id=%1 "
                          "order by Money_DateTime desc,id desc")
        .arg(QuotedStr(cardNo.trimmed()));
}

QString TopUpRecordsSQL(const TopUpFilter &f)
{
    // The days are tested twice: as a text prefix between the two dates, and as a half-open range
    // from `from` up to the day after `to`.
    QString sql = QStringLiteral(
        "select M_Money.id,M_Money.M_id,Member.M_Name,M_Money.Money_State,M_Money.M_Money,M_Money.Preferential_Money,"
        "M_Money.C_Name,M_Money.M_Degree,M_Money.Money_Bz,M_Money.Money_DateTime,M_Money.U_Name,M_Money.Integral "
        "from M_Money,Member where M_Money.M_id=Member.M_id and left(M_Money.Money_DateTime,10) between %1 and %2 "
        // the same days as a range of the time itself, which its index serves
        "and M_Money.Money_DateTime>=%1 and M_Money.Money_DateTime<%3")
        .arg(QuotedStr(TextFormat::dateText(f.from)), QuotedStr(TextFormat::dateText(f.to)),
             QuotedStr(TextFormat::dateText(f.to.addDays(1))));
    // Kind 0 adds no condition, so every kind is listed.
    if (f.kind != 0)
        sql += QStringLiteral(" and M_Money.Money_State=%1").arg(f.kind);
    if (!f.branch.isEmpty())
        sql += QStringLiteral(" and M_Money.C_Name=") + QuotedStr(f.branch);
    // The trimmed text adds the parenthesised or-group from likeAny, so it cannot loosen the date
    // and join conditions.
    if (!f.text.trimmed().isEmpty())
        sql += QStringLiteral(" and ")
            + likeAny({QStringLiteral("M_Money.M_id"), QStringLiteral("Member.M_Name"), QStringLiteral("Member.M_Shorthand")},
                      f.text.trimmed());
    return sql + QStringLiteral(" order by M_Money.Money_DateTime desc,M_Money.id desc");
}

using ReportParts::band;
using ReportParts::text;

ReportTemplate TopUpRecordsTemplate()
{
    ReportTemplate t;
    // The column widths add up to 190, the page width of 210 less the two margins of 10.
    t.page.width = 210;
    t.page.height = 297;
    t.page.margins = QMarginsF(10, 10, 10, 10);
    t.fontSize = 9;
    struct Column
    {
        const char *title;
        const char *field;
        double width;
        bool number;
    };
    // The remark printed is the top-up's own, as the grid shows it.
    const Column columns[] = {
        {"会员卡号", "M_id", 22, false},    {"会员姓名", "M_Name", 22, false},
        {"交费日期", "Money_DateTime", 34, false}, {"交费金额", "M_Money:0.00", 20, true},
        {"优惠金额", "Preferential_Money:0.00", 20, true}, {"可用次数", "M_Degree", 16, true},
        {"操作员", "U_Name", 20, false},    {"备注", "Money_Bz", 36, false},
    };
    const auto right = ReportObject::HAlign::Right;
    const auto left = ReportObject::HAlign::Left;
    QList<ReportObject> titles, cells;
    double x = 0;
    for (const Column &c : columns) {
        const QString field = QString::fromLatin1(c.field);
        // "M_Money:0.00" splits into the name M_Money and the pattern 0.00. A field with no ':'
        // gives an empty pattern.
        const QString name = field.section(u':', 0, 0), pattern = field.section(u':', 1);
        titles << text(QString::fromUtf8(c.title), x, 20, c.width, 6, left, true);
        // The example above becomes "[CDS_Jfjl.M_Money:0.00]", since RecordsDataSet is CDS_Jfjl.
        const QString cell = pattern.isEmpty() ? QStringLiteral("[%1.%2]").arg(RecordsDataSet, name)
                                               : QStringLiteral("[%1.%2:%3]").arg(RecordsDataSet, name, pattern);
        // The headings sit at y 20 with height 6 in the 26-high title band; the cells sit at y 0
        // in the 5-high data band.
        cells << text(cell, x, 0, c.width, 5, c.number ? right : left, true);
        x += c.width;
    }
    QList<ReportObject> head{
        text(TopUpText::RecordsCaption, 0, 0, 190, 8, ReportObject::HAlign::Center),
        text(QStringLiteral("查询日期：[RQ1]至[RQ2]"), 0, 9, 90),
        text(QStringLiteral("交费类型：[LX]"), 90, 9, 50),
        text(QStringLiteral("打印时间：[DATE] [TIME]"), 0, 14, 90),
    };
    // The first item of `head` is the caption.
    head.first().fontSize = 14;
    head.first().bold = true;
    // The column headings go into the title band, so they are printed once, not above every row.
    head += titles;
    // The summary lines up under the columns: the count spans 0 to 78 (22 + 22 + 34), and the
    // three sums start at 78, 98 and 118 with the widths of their columns.
    t.bands = {
        band(ReportBand::Kind::ReportTitle, 26, head),
        band(ReportBand::Kind::MasterData, 5, cells, RecordsDataSet),
        band(ReportBand::Kind::Summary, 8, {
            text(TopUpText::RowCount + QStringLiteral("[COUNT(%1)]").arg(RecordsDataSet), 0, 1, 78),
            text(QStringLiteral("[SUM(%1.M_Money):0.00]").arg(RecordsDataSet), 78, 1, 20, 5, right),
            text(QStringLiteral("[SUM(%1.Preferential_Money):0.00]").arg(RecordsDataSet), 98, 1, 20, 5, right),
            text(QStringLiteral("[SUM(%1.M_Degree)]").arg(RecordsDataSet), 118, 1, 16, 5, right),
        }),
    };
    return t;
}
