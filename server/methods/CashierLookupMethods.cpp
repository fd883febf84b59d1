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

// The members a lookup finds: by card number alone, or by card or inner number equal to the
// text trimmed. `where` and `args` are the condition both the packet and the probe use.
struct Search
{
    QString where;
    QVariantList args;
};

Search searchFor(const QString &text, bool byId)
{
    if (byId)
        return {QStringLiteral("M_id = ?1"), {text}};
    return {QStringLiteral("M_id = ?1 OR Use_ID = ?1"), {text.trimmed()}};
}

// A member's bills as the bills tab lists them, newest first; the walk-in member's are
// today's only (by the server's date).
Search billsOf(const QString &mId)
{
    if (mId != WalkIn)
        return {QStringLiteral("M_id = ?1 AND del_zt = 0"), {mId}};
    const QDate today = QDate::currentDate();
    return {QStringLiteral("M_id = ?1 AND del_zt = 0 AND Date_Time >= ?2 AND Date_Time < ?3 AND substr(Date_Time, 1, 10) = ?2"),
            {mId, TextFormat::dateText(today), TextFormat::dateText(today.addDays(1))}};
}

// The goods lines of the newest bill, which the bills tab shows first.
QByteArray newestBillLines(Store &s, const Search &bills)
{
    const QList<QVariantList> newest = s.rows(
        QStringLiteral("SELECT Consume_id, Consume_Money FROM M_Consume WHERE %1 ORDER BY Date_Time DESC LIMIT 1").arg(bills.where),
        bills.args);
    if (newest.isEmpty())
        return {};
    const bool returnBill = newest[0][1].toDouble() < 0;
    const QString columns = cols(BillLineColumns).arg(returnBill ? QStringLiteral("Amount_IN") : QStringLiteral("Amount_OUT"));
    return s.query(QStringLiteral("SELECT %1 FROM StockChange, Goods WHERE StockChange.G_id = Goods.G_id "
                                  "AND Consume_id = ? AND State = ?")
                       .arg(columns),
                   {newest[0][0], returnBill ? ReturnedLines : SoldLines});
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
        const QString select = QStringLiteral("SELECT %1 FROM Member WHERE ").arg(cols(MemberColumns));
        Search search = searchFor(text, byId);
        QList<QVariantList> probe =
            s.rows(QStringLiteral("SELECT M_id, C_R_Name FROM Member WHERE %1 LIMIT 2").arg(search.where), search.args);
        QString subCard;
        if (probe.isEmpty() && !byId) {
            // A sub card: its parent member, by card number.
            const QList<QVariantList> sub =
                s.rows(QStringLiteral("SELECT M_id, C_M_ID FROM Child_Member WHERE C_M_ID = ? LIMIT 1"), {text});
            if (!sub.isEmpty()) {
                subCard = sub[0][1].toString();
                search = searchFor(sub[0][0].toString(), true);
                probe = s.rows(QStringLiteral("SELECT M_id, C_R_Name FROM Member WHERE %1 LIMIT 2").arg(search.where),
                               search.args);
            }
        }
        p[SubCard] = subCard;
        p[Member] = RpcValue::fromPacket(s.query(select + search.where, search.args));
        if (probe.size() != 1)
            return;   // no one, or a choice for the cashier: the rest follows the choice
        const QString mId = probe[0][0].toString();
        p[Rebate] = RpcValue::fromPacket(
            s.query(QStringLiteral("SELECT C_Rebate FROM Rebate_Card WHERE C_R_Name = ?"), {probe[0][1]}));
        p[Photo] = RpcValue::fromPacket(s.query(QStringLiteral("SELECT M_Picture FROM Member WHERE M_id = ?"), {mId}));
        const Search bills = billsOf(mId);
        p[Bills] = RpcValue::fromPacket(
            s.query(QStringLiteral("SELECT %1 FROM M_Consume WHERE %2 ORDER BY Date_Time DESC").arg(cols(BillColumns), bills.where),
                    bills.args));
        p[Lines] = RpcValue::fromPacket(newestBillLines(s, bills));
        p[TopUps] = RpcValue::fromPacket(
            s.query(QStringLiteral("SELECT %1 FROM M_Money WHERE M_id = ? ORDER BY Money_DateTime DESC").arg(cols(TopUpColumns)),
                    {mId}));
        p[Reminders] = RpcValue::fromPacket(s.query(QStringLiteral("SELECT * FROM M_Remind WHERE M_id = ?"), {mId}));
        p[Exchanges] = RpcValue::fromPacket(
            s.query(QStringLiteral("SELECT %1 FROM ExchangeGoods, Goods WHERE ExchangeGoods.G_id = Goods.G_id AND M_id = ? "
                                   "ORDER BY Date_Time DESC")
                        .arg(cols(ExchangeColumns)),
                    {mId}));
    });
}

} // namespace

void registerCashierLookupMethods(MethodTable &t) { t.implement(QStringLiteral("CashierMember"), cashierMember); }
