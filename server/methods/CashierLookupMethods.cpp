// The cashier's whole member lookup in one call: the member found by card (or through a
// sub card), and for one member found, the level's rate, the photo and the four history
// tabs with the goods lines of the newest bill. The same rows the till's own queries give
// (rules/CashierReads.h), read in the server's SQL with bound values, all from one snapshot
// of the file: a lookup costs one round trip instead of eight, and what goes on from a first
// row (the member's card and level, the newest bill) is taken from the packet as it is read.

#include "platform/rpc/Values.h"
#include "platform/text/TextFormat.h"
#include "rules/CashierReads.h"
#include "server/methods/Methods.h"

#include <QDate>
#include <QStringList>

#include <vector>

namespace {

using namespace CashierReads;

QString cols(const char *list) { return QString::fromLatin1(list); }

// The position of `name` in a comma-separated column list; -1 when it is not there.
int columnOf(const char *list, const char *name)
{
    const QStringList columns = cols(list).split(u',');
    return int(columns.indexOf(QLatin1String(name)));
}

// The most members the empty text lists for the cashier to pick from, the first ones as the
// file holds them: a shop's list fits, and a till that keeps asking cannot cost the server a
// whole large file each time. A member past them is found by his card.
constexpr int UnnumberedListed = 2000;

// The statements, written once: a lookup is a matter of microseconds.
struct Statements
{
    // The members by card or inner number (the text trimmed), or by card number alone.
    QString byCard, byCardNo, noInnerNumber;
    QString subCard, rate, photo;
    // A member's bills, newest first; the walk-in member's are today's only (by the server's date).
    QString bills, walkInBills;
    QString soldLines, returnedLines;
    QString topUps, reminders, exchanges;
    // What the lookup goes on with from the first row of the members and of the bills.
    std::vector<int> memberHead{columnOf(MemberColumns, "M_id"), columnOf(MemberColumns, "C_R_Name")};
    std::vector<int> newestBill{columnOf(BillColumns, "Consume_id"), columnOf(BillColumns, "Consume_Money")};

    Statements()
    {
        const QString member = QStringLiteral("SELECT %1 FROM Member WHERE ").arg(cols(MemberColumns));
        // The inner number's index holds the numbers given (no empty one): a search of it says so.
        byCard = member + QStringLiteral("M_id = ?1 OR (Use_ID = ?1 AND Use_ID <> '')");
        byCardNo = member + QStringLiteral("M_id = ?1");
        // An empty text: the members without an inner number, as the till's own query finds them.
        noInnerNumber = member + QStringLiteral("M_id = '' OR Use_ID = '' LIMIT %1").arg(UnnumberedListed);
        subCard = QStringLiteral("SELECT M_id, C_M_ID FROM Child_Member WHERE C_M_ID = ? LIMIT 1");
        rate = QStringLiteral("SELECT C_Rebate FROM Rebate_Card WHERE C_R_Name = ?");
        photo = QStringLiteral("SELECT M_Picture FROM Member WHERE M_id = ?");
        const QString ofMember = QStringLiteral(" FROM M_Consume WHERE M_id = ?1 AND del_zt = 0");
        const QString today = QStringLiteral(" AND Date_Time >= ?2 AND Date_Time < ?3 AND substr(Date_Time, 1, 10) = ?2");
        const QString order = QStringLiteral(" ORDER BY Date_Time DESC");
        const QString billColumns = QStringLiteral("SELECT ") + cols(BillColumns);
        bills = billColumns + ofMember + order;
        walkInBills = billColumns + ofMember + today + order;
        const QString lines = QStringLiteral("SELECT %1 FROM StockChange, Goods WHERE StockChange.G_id = Goods.G_id "
                                             "AND Consume_id = ? AND State = %2");
        soldLines = lines.arg(cols(BillLineColumns).arg(QStringLiteral("Amount_OUT"))).arg(SoldLines);
        returnedLines = lines.arg(cols(BillLineColumns).arg(QStringLiteral("Amount_IN"))).arg(ReturnedLines);
        topUps = QStringLiteral("SELECT %1 FROM M_Money WHERE M_id = ? ORDER BY Money_DateTime DESC").arg(cols(TopUpColumns));
        reminders = QStringLiteral("SELECT * FROM M_Remind WHERE M_id = ?");
        exchanges = QStringLiteral("SELECT %1 FROM ExchangeGoods, Goods WHERE ExchangeGoods.G_id = Goods.G_id AND M_id = ? "
                                   "ORDER BY Date_Time DESC")
                        .arg(cols(ExchangeColumns));
    }
};

const Statements &statements()
{
    static const Statements s;
    return s;
}

// The bills tab of `mId` and the lines of its first bill (the newest), which the tab shows first.
void billsAndLines(Store &s, const QString &mId, MethodArgs<MethodList::CashierMember> &p)
{
    const Statements &q = statements();
    const bool walkIn = mId == WalkIn;
    QVariantList args{mId};
    if (walkIn) {
        const QDate today = QDate::currentDate();
        args << TextFormat::dateText(today) << TextFormat::dateText(today.addDays(1));
    }
    Store::QueryHead newest{q.newestBill, 0, {}};
    setArg<"Bills">(p, RpcValue::fromPacket(s.query(walkIn ? q.walkInBills : q.bills, args, newest)));
    if (newest.rows == 0)
        return;
    const bool returnBill = newest.first[1].toDouble() < 0;
    setArg<"Lines">(p, RpcValue::fromPacket(s.query(returnBill ? q.returnedLines : q.soldLines, {newest.first[0]})));
}

QCborValue cashierMember(ServerContext &c, MethodArgs<MethodList::CashierMember> &p)
{
    const QString text = arg<"Text">(p);
    const bool byId = arg<"ById">(p);
    // Every packet travels, as no packet when there is nothing for it.
    const QCborValue none(QCborValue::Null);
    setArg<"Member">(p, none);
    setArg<"Rebate">(p, none);
    setArg<"Photo">(p, none);
    setArg<"Bills">(p, none);
    setArg<"Lines">(p, none);
    setArg<"TopUps">(p, none);
    setArg<"Reminders">(p, none);
    setArg<"Exchanges">(p, none);
    return withResultStr(p, [&] {
        Store &s = c.store;
        const Statements &q = statements();
        // The member and his tabs as they stood at one moment, though a sale commits meanwhile.
        const Store::ReadSnapshot snapshot(s);
        Store::QueryHead found{q.memberHead, 0, {}};
        const QString card = byId ? text : text.trimmed();
        QByteArray members = byId || !card.isEmpty() ? s.query(byId ? q.byCardNo : q.byCard, {card}, found)
                                                     : s.query(q.noInnerNumber, {}, found);
        QString subCard;
        if (found.rows == 0 && !byId) {
            // A sub card: its parent member, by card number.
            const QList<QVariantList> sub = s.rows(q.subCard, {text});
            if (!sub.isEmpty()) {
                subCard = sub[0][1].toString();
                members = s.query(q.byCardNo, {sub[0][0]}, found);
            }
        }
        setArg<"SubCard">(p, subCard);
        setArg<"Member">(p, RpcValue::fromPacket(members));
        if (found.rows != 1)
            return;   // no one, or a choice for the cashier: the rest follows the choice
        const QString mId = found.first[0].toString();
        setArg<"Rebate">(p, RpcValue::fromPacket(s.query(q.rate, {found.first[1]})));
        setArg<"Photo">(p, RpcValue::fromPacket(s.query(q.photo, {mId})));
        billsAndLines(s, mId, p);
        setArg<"TopUps">(p, RpcValue::fromPacket(s.query(q.topUps, {mId})));
        setArg<"Reminders">(p, RpcValue::fromPacket(s.query(q.reminders, {mId})));
        setArg<"Exchanges">(p, RpcValue::fromPacket(s.query(q.exchanges, {mId})));
    });
}

} // namespace

void registerCashierLookupMethods(MethodTable &t)
{
    t.add<MethodList::CashierMember>(MethodWork::Read, MethodRight::signedOn(), cashierMember);
}
