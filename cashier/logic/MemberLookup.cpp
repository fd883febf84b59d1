/*
 * Finds and opens a member for the cashier. MemberSearchSQL builds the search from a settings
 * snapshot that SearchSettings::current copies under the state lock. FindMembers runs that search
 * and, when nothing matches, tries the text as a sub-card number and loads the parent member.
 * LookUpMember does the same in one server call, CashierMember, which also returns the rebate,
 * photo and history packets. MemberOf turns the current member row into the panel texts and the
 * MemberState the sale uses, and OpeningFor copies both into a SaleOpening.
 */
#include "cashier/logic/MemberLookup.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/util/Counts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"
#include "platform/text/Error.h"
#include "platform/text/TextFormat.h"

#include <QReadLocker>
#include <QStringList>

#include <iterator>

namespace {

// The member columns SelectTJ ticks, by position.
const char *const SearchColumns[] = {"M_id", "M_Name", "M_Shorthand", "M_Tel", "M_Credentials", "M_Address", "M_Bz", "Use_ID"};

QString containing(const QString &column, const QString &pattern)
{
    return column + QStringLiteral(" like ") + pattern;
}

QString orNone(const QString &text)
{
    return text.isEmpty() ? ConsumeText::None : text;
}

} // namespace

SearchSettings SearchSettings::current()
{
    // The four globals are copied under one read lock, so a search uses a single consistent set of
    // values.
    QReadLocker lock(&StateLock());
    return {::BlurQuery, ::Only_Brush, ::Use_ID, ::SelectTJ};
}

QString MemberSearchSQL(const QString &sqlMember, const QString &text, const SearchSettings &s)
{
    // The exact-number path is the same test SearchesByCard makes: fuzzy search off, or Only_Brush
    // set.
    if (!s.BlurQuery || s.Only_Brush) {
        // A number given is found through the inner numbers' index, which holds no empty one;
        // an empty box finds every member without an inner number (the picker opens).
        const QString x = QuotedStr(text.trimmed());
        if (text.trimmed().isEmpty())
            return sqlMember + QStringLiteral(" where M_id=%1 or Use_ID=%1").arg(x);
        return sqlMember + QStringLiteral(" where M_id=%1 or (Use_ID=%1 and Use_ID<>'')").arg(x);
    }
    // The text is wrapped in % untrimmed, so it matches anywhere in each chosen column.
    const QString t = QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
    QStringList terms;
    if (!s.SelectTJ.isEmpty()) {
        // SelectTJ is a row of flags by position: '1' at position i adds SearchColumns[i], so
        // "11000001" searches M_id, M_Name and Use_ID. Characters past the eighth are ignored.
        for (int i = 0; i < s.SelectTJ.size() && i < int(std::size(SearchColumns)); ++i) {
            if (s.SelectTJ[i] == QLatin1Char('1'))
                terms << containing(QLatin1String(SearchColumns[i]), t);
        }
        // Flags with no '1' return the base query with no where, so every row it yields is listed.
        if (terms.isEmpty())
            return sqlMember;
    } else {
        terms << containing(QStringLiteral("M_id"), t) << containing(QStringLiteral("M_Name"), t)
              << containing(QStringLiteral("M_Shorthand"), t);
    }
    return sqlMember + QStringLiteral(" where ") + terms.join(QStringLiteral(" or "));
}

QString MemberByIdSQL(const QString &sqlMember, const QString &M_id)
{
    return sqlMember + QStringLiteral(" where M_id=") + QuotedStr(M_id);
}

QString SubCardSQL(const QString &text)
{
    return QStringLiteral("select M_id,C_M_ID from Child_Member where C_M_ID=") + QuotedStr(text);
}

QString RebateSQL(const QString &levelName)
{
    return QStringLiteral("select C_Rebate from Rebate_Card where C_R_Name=") + QuotedStr(levelName);
}

QString PointsRateSQL(const QString &levelName)
{
    return QStringLiteral("select jfje from Rebate_Card where C_R_Name=") + QuotedStr(levelName);
}

QString PhotoSQL(const QString &M_id)
{
    return QStringLiteral("select M_Picture from Member where M_id=") + QuotedStr(M_id);
}

LookupResult FindMembers(const QString &text, TClientDataSet &cds, const SearchSettings &s)
{
    LookupResult r;
    const QString sqlMember = ReadState(SQL_Member);
    // `ok` stays false on any failed query; `rows` counts cds after the sub-card fallback.
    if (!Select_SQL(MemberSearchSQL(sqlMember, text, s), cds))
        return r;
    if (cds.RecordCount() == 0) {
        TClientDataSet sub;
        if (!Select_SQL(SubCardSQL(text), sub))
            return r;
        // Only the first Child_Member row is used; with no row the result is ok with 0 rows.
        if (sub.RecordCount() > 0) {
            sub.First();
            const QString parent = sub.Fields(0).AsString();
            if (!Select_SQL(MemberByIdSQL(sqlMember, parent), cds))
                return r;
            r.parent = parent;
            r.subCard = sub.Fields(1).AsString();
        }
    }
    r.ok = true;
    r.rows = cds.RecordCount();
    return r;
}

bool SearchesByCard(const SearchSettings &s) { return !s.BlurQuery || s.Only_Brush; }

namespace {

// The first cell of a one-column packet; nullopt without a row.
std::optional<TField> firstCell(const QByteArray &packet, TClientDataSet &cds)
{
    if (packet.isEmpty())
        return std::nullopt;
    cds.SetData(packet);
    if (cds.IsEmpty())
        return std::nullopt;
    cds.First();
    return cds.Fields(0);
}

} // namespace

MemberFound LookUpMember(const QString &text, bool byCardNo, TClientDataSet &members)
{
    MemberFound r;
    QString subCard;
    QByteArray member, rebate, photo;
    MemberTabs &t = r.tabs;
    // A failed call returns with found.ok false; the packets are decoded only after it succeeds.
    if (!TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &reason) {
            return s.CashierMember(reason, text, byCardNo, subCard, member, rebate, photo, t.bills, t.lines, t.topUps,
                                   t.reminders, t.exchanges);
        }))
        return r;
    try {
        TClientDataSet level, picture;
        // An empty rebate packet or one with no row leaves `rebate` unset; a null photo cell is
        // skipped.
        if (const std::optional<TField> c = firstCell(rebate, level))
            r.rebate = c->AsFloat();
        if (const std::optional<TField> c = firstCell(photo, picture); c && !c->IsNull())
            r.photo = c->AsBytes();
        members.SetData(member);
    } catch (const PlatformError &e) {
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
        return r;
    }
    r.found.ok = true;
    r.found.rows = members.RecordCount();
    // Details are flagged only for exactly one member with a non-empty bills packet.
    r.details = r.found.rows == 1 && !t.bills.isEmpty();
    // The parent is the M_id of the first member row, recorded only when the server named a
    // sub-card and a row came back.
    if (!subCard.isEmpty() && r.found.rows > 0) {
        members.First();
        r.found.subCard = subCard;
        r.found.parent = members.FieldByName(QStringLiteral("M_id")).AsString();
    }
    return r;
}

OpenedMember MemberOf(TClientDataSet &cds, std::optional<double> rebate, const QString &subCard)
{
    using namespace TextFormat;
    auto f = [&cds](const char *name) { return cds.FieldByName(QLatin1String(name)); };
    OpenedMember m;
    MemberPanel &p = m.panel;
    p.cardNo = f("M_id").AsString();
    p.name = f("M_Name").AsString();
    p.sex = f("M_Sex").AsString();
    const QString birthday = f("M_Birthday").AsString();
    if (!birthday.isEmpty())
        p.birthday = (f("BirState").AsInteger() != 0 ? QStringLiteral("农历:") : QStringLiteral("公历:")) + birthday;
    p.points = Counts::points(f("M_Integral").AsInteger());
    p.level = orNone(f("C_R_Name").AsString());
    p.storedValue = orNone(f("C_B_Name").AsString());
    p.countCard = orNone(f("C_D_Name").AsString());
    p.consume = yuan(f("M_Consume").AsCurrency());
    // Example: rebate 0.9 gives "0.90" followed by 折; without a rebate the panel shows
    // ConsumeText::NoLevelRate and dzl becomes 1.
    p.rate = rebate ? formatFloat(QStringLiteral("0.00"), *rebate) + u'折' : ConsumeText::NoLevelRate;
    p.balance = yuan(f("M_Money").AsCurrency());
    p.degree = Counts::uses(f("M_Degree").AsInteger());
    p.credentials = f("M_Credentials").AsString();
    p.address = f("M_Address").AsString();
    p.tel = f("M_Tel").AsString();
    // Enabled exactly when M_State is 0; Use_CID is true exactly when a sub-card was given.
    p.enabled = f("M_State").AsInteger() == 0;
    p.remark = f("M_Bz").AsString();
    p.subCard = subCard;

    MemberState &s = m.state;
    s.knje = f("M_Money").AsCurrency();
    s.dzl = rebate.value_or(1);
    s.syje = f("Remain_Money").AsCurrency();
    s.hyjf = f("M_Integral").AsInteger();
    s.M_Degree = f("M_Degree").AsInteger();
    s.AutoUp = f("AutoUp").AsBoolean();
    s.Hy_mm = f("M_Pass").AsString();
    s.Use_CID = !subCard.isEmpty();
    return m;
}

OpenedMember ReadMember(TClientDataSet &cds, const QString &subCard)
{
    std::optional<double> rebate;
    TClientDataSet level;
    // A failed query or a level with no row leaves the rebate unset, which MemberOf handles.
    if (Select_SQL(RebateSQL(cds.FieldByName(QStringLiteral("C_R_Name")).AsString()), level) && level.RecordCount() > 0) {
        level.First();
        rebate = level.Fields(0).AsFloat();
    }
    return MemberOf(cds, rebate, subCard);
}

QString SaleRefusal(const MemberPanel &panel)
{
    // The no-member test comes first, so a disabled member is reported only once one is shown.
    if (!panel.shown())
        return ConsumeText::SelectFirst;
    if (!panel.enabled)
        return ConsumeText::Disabled;
    return QString();
}

Currency PointsRateFor(const QString &levelName)
{
    {
        // The inner block drops the read lock before the database query; with Integral_Mod 1 the
        // global rate wins over the level's.
        QReadLocker lock(&StateLock());
        if (Integral_Mod == 1)
            return IntegralMoney;
    }
    TClientDataSet cds;
    // A failed read or an unknown level gives a zero rate.
    if (!Select_SQL(PointsRateSQL(levelName), cds) || cds.RecordCount() == 0)
        return Currency();
    cds.First();
    return cds.Fields(0).AsCurrency();
}

SaleOpening OpeningFor(SaleOpening::Mode mode, const MemberPanel &panel, MemberState &state, Currency pointsRate,
                       bool addConsume)
{
    SaleOpening o;
    o.mode = mode;
    o.cardNo = panel.cardNo;
    o.name = panel.name;
    o.pointsText = panel.points;
    o.rateText = panel.rate;
    o.balanceText = panel.balance;
    o.consumeText = panel.consume;
    o.C_M_ID = panel.subCard;
    o.lxdh = panel.tel.trimmed();
    o.levelName = panel.level;
    o.storedValueName = panel.storedValue;
    o.dzl = state.dzl;
    o.knje = state.knje;
    // This writes the caller's state, so with addConsume false both the state and the opening hold
    // a zero remainder.
    if (!addConsume)
        state.syje = Currency();
    o.syje = state.syje;
    o.hyjf = state.hyjf;
    o.pointsRate = pointsRate;
    return o;
}
