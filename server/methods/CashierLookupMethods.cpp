// The cashier's whole member lookup in one call: the member found by card (or through a
// sub card), and for one member found, the level's rate, the photo and the four history
// tabs with the goods lines of the newest bill. The same rows the till's own queries give
// (rules/CashierReads.h), read in the server's SQL with bound values: a lookup costs one
// round trip instead of eight.

#include "platform/rpc/Values.h"
#include "platform/text/TextFormat.h"
#include "rules/CashierReads.h"
#include "server/methods/Methods.h"

#include <QDate>

namespace {

using namespace CashierReads;

// The parameters by position.
enum Param { ResultStr, Text, ById, SubCard, Member, Rebate, Photo, Bills, Lines, TopUps, Reminders, Exchanges };

QString cols(const char *list) { return QString::fromLatin1(list); }

// The statements, written once: a lookup is a matter of microseconds.
struct Statements
{
    // The members by card or inner number (the text trimmed), or by card number alone.
    QString byCard, byCardNo, probeByCard, probeByCardNo;
    QString subCard, rate, photo;
    // A member's bills, newest first; the walk-in member's are today's only (by the server's date).
    QString bills, walkInBills, newest, walkInNewest;
    QString soldLines, returnedLines;
    QString topUps, reminders, exchanges;

    Statements()
    {
        const QString member = QStringLiteral("SELECT %1 FROM Member WHERE ").arg(cols(MemberColumns));
        const QString probe = QStringLiteral("SELECT M_id, C_R_Name FROM Member WHERE ");
        const QString card = QStringLiteral("M_id = ?1 OR Use_ID = ?1");
        const QString cardNo = QStringLiteral("M_id = ?1");
        byCard = member + card;
        byCardNo = member + cardNo;
        probeByCard = probe + card + QStringLiteral(" LIMIT 2");
        probeByCardNo = probe + cardNo + QStringLiteral(" LIMIT 2");
        subCard = QStringLiteral("SELECT M_id, C_M_ID FROM Child_Member WHERE C_M_ID = ? LIMIT 1");
        rate = QStringLiteral("SELECT C_Rebate FROM Rebate_Card WHERE C_R_Name = ?");
        photo = QStringLiteral("SELECT M_Picture FROM Member WHERE M_id = ?");
        const QString ofMember = QStringLiteral(" FROM M_Consume WHERE M_id = ?1 AND del_zt = 0");
        const QString today = QStringLiteral(" AND Date_Time >= ?2 AND Date_Time < ?3 AND substr(Date_Time, 1, 10) = ?2");
        const QString order = QStringLiteral(" ORDER BY Date_Time DESC");
        const QString billColumns = QStringLiteral("SELECT ") + cols(BillColumns);
        const QString newestColumns = QStringLiteral("SELECT Consume_id, Consume_Money");
        bills = billColumns + ofMember + order;
        walkInBills = billColumns + ofMember + today + order;
        newest = newestColumns + ofMember + order + QStringLiteral(" LIMIT 1");
        walkInNewest = newestColumns + ofMember + today + order + QStringLiteral(" LIMIT 1");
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

// The bills tab of `mId` and the lines of its newest bill, which the tab shows first.
void billsAndLines(Store &s, const QString &mId, QCborArray &p)
{
    const Statements &q = statements();
    const bool walkIn = mId == WalkIn;
    QVariantList args{mId};
    if (walkIn) {
        const QDate today = QDate::currentDate();
        args << TextFormat::dateText(today) << TextFormat::dateText(today.addDays(1));
    }
    p[Bills] = RpcValue::fromPacket(s.query(walkIn ? q.walkInBills : q.bills, args));
    const QList<QVariantList> newest = s.rows(walkIn ? q.walkInNewest : q.newest, args);
    if (newest.isEmpty())
        return;
    const bool returnBill = newest[0][1].toDouble() < 0;
    p[Lines] = RpcValue::fromPacket(s.query(returnBill ? q.returnedLines : q.soldLines, {newest[0][0]}));
}

QCborValue cashierMember(ServerContext &c, QCborArray &p)
{
    const QString text = RpcValue::toText(p[Text]);
    const bool byId = RpcValue::toBool(p[ById]);
    // Every packet travels, as no packet when there is nothing for it.
    for (int at = Member; at <= Exchanges; ++at)
        p[at] = QCborValue(QCborValue::Null);
    return withResultStr(p, [&] {
        Store &s = c.store;
        const Statements &q = statements();
        QVariantList key{byId ? text : text.trimmed()};
        QList<QVariantList> probe = s.rows(byId ? q.probeByCardNo : q.probeByCard, key);
        bool cardNoOnly = byId;
        QString subCard;
        if (probe.isEmpty() && !byId) {
            // A sub card: its parent member, by card number.
            const QList<QVariantList> sub = s.rows(q.subCard, {text});
            if (!sub.isEmpty()) {
                subCard = sub[0][1].toString();
                key = {sub[0][0]};
                cardNoOnly = true;
                probe = s.rows(q.probeByCardNo, key);
            }
        }
        p[SubCard] = subCard;
        p[Member] = RpcValue::fromPacket(s.query(cardNoOnly ? q.byCardNo : q.byCard, key));
        if (probe.size() != 1)
            return;   // no one, or a choice for the cashier: the rest follows the choice
        const QString mId = probe[0][0].toString();
        p[Rebate] = RpcValue::fromPacket(s.query(q.rate, {probe[0][1]}));
        p[Photo] = RpcValue::fromPacket(s.query(q.photo, {mId}));
        billsAndLines(s, mId, p);
        p[TopUps] = RpcValue::fromPacket(s.query(q.topUps, {mId}));
        p[Reminders] = RpcValue::fromPacket(s.query(q.reminders, {mId}));
        p[Exchanges] = RpcValue::fromPacket(s.query(q.exchanges, {mId}));
    });
}

} // namespace

void registerCashierLookupMethods(MethodTable &t) { t.implement(QStringLiteral("CashierMember"), cashierMember); }
