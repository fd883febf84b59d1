// Taking back what was done: Delete_Consume (a bill of any kind, a count use among them) and
// Delete_Exchange (one points-exchange line). Each is one transaction with its Log_Work row; the operator is the
// one signed on on this connection, whatever the till sends.
//
// Delete_Consume marks the bill deleted (del_zt 1) and reverses what saving it did, read from
// the bill as the savers store it (SaleMethods.cpp):
// - the member: stored value (Reserve), points (Integral paid less R_Integral earned, an
//   M_Integral row for the change so that the points ledger, which lists deleted bills too,
//   still adds up), accumulated consumption (Consume_Money), uses (Consume_Degree) and the
//   points the introducer rule counts (Intro_Integral). A return is stored with negative
//   amounts, so the same differences take back what it gave. Each is a conditional update:
//   what the member no longer holds (a refunded balance spent since, points redeemed, uses
//   taken) refuses the deletion and changes nothing;
// - the introducer's points, by the introducer rule on the member's earned points;
// - the level, when the member's own AutoUp (the server's row) is on;
// - stock: each goods line gives back exactly what it moved when the bill was saved
//   (StockChange.Stock_Moved), whatever the goods' kind is now: sold lines come back,
//   returned lines leave again (with MinusStock off not below zero). The bill's goods lines
//   are removed, so that the stock ledger and the goods statistics agree with the stock.
// A hung bill changed neither the member nor stock: it goes with its lines. The walk-in
// member's bills changed stock only. A deleted bill cannot be deleted again, so two tills
// deleting one bill at once reverse it once: the second is refused.
//
// The carried remainder below one point (Remain_Money) and the last consumption time stay:
// the bill does not keep what they were before it.

#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"

#include <QDateTime>
#include <QDebug>

namespace {

enum DeleteResult {
    Done = 0,
    NotSignedOn = 1,
    NoSuchRecord = 2,
    AlreadyDeleted = 3,
    NotEnoughMoney = 4,
    NotEnoughPoints = 5,
    NotEnoughUses = 6,
    NotEnoughStock = 7,
    StoreFailed = 8,
    OutOfRange = 9,   // what comes back would take points or uses past MaxPointsOrUses
};

struct StoredBill
{
    QString id, memberId;
    Currency money, reserve;
    qint64 degree = 0, earned = 0, paid = 0;
    bool hung = false;
};

class BillDeletion
{
public:
    BillDeletion(ServerContext &ctx, const QString &id) : m_ctx(ctx), m_s(ctx.store), m_id(id) {}

    void run()
    {
        if (m_ctx.operatorName.isEmpty())
            throw Refusal{NotSignedOn, QStringLiteral("请先登录操作员！")};
        m_time = TextFormat::dateTimeText(QDateTime::currentDateTime());
        const StoredBill b = read();
        if (m_s.exec(QStringLiteral("UPDATE M_Consume SET del_zt = 1 WHERE Consume_id = ? AND del_zt = 0"), {b.id}) != 1)
            throw Refusal{AlreadyDeleted, QStringLiteral("该单据已经删除")};
        if (!b.hung) {
            restoreStock(b);
            if (b.memberId.compare(WalkIn, Qt::CaseInsensitive) != 0)
                reverseMember(b);
        }
        m_s.exec(QStringLiteral("DELETE FROM StockChange WHERE Consume_id = ?"), {b.id});
        LogWork(m_ctx, QStringLiteral("%1：单号%2，卡号%3，金额%4")
                           .arg(b.hung ? QStringLiteral("删除挂单") : QStringLiteral("删除消费"), b.id, b.memberId,
                                TextFormat::money2(b.money)));
    }

private:
    StoredBill read()
    {
        const QList<QVariantList> r = m_s.rows(
            QStringLiteral("SELECT Consume_id, M_id, Consume_Money, Reserve, Consume_Degree, R_Integral, Integral, C_Gd, del_zt "
                           "FROM M_Consume WHERE Consume_id = ?"),
            {m_id});
        if (r.isEmpty())
            throw Refusal{NoSuchRecord, QStringLiteral("单据“%1”不存在").arg(m_id)};
        if (r[0][8].toInt() != 0)
            throw Refusal{AlreadyDeleted, QStringLiteral("该单据已经删除")};
        StoredBill b;
        b.id = r[0][0].toString();
        b.memberId = r[0][1].toString();
        b.money = Currency::fromDouble(r[0][2].toDouble());
        b.reserve = Currency::fromDouble(r[0][3].toDouble());
        b.degree = r[0][4].toLongLong();
        b.earned = r[0][5].toLongLong();
        b.paid = r[0][6].toLongLong();
        b.hung = r[0][7].toInt() != 0;
        return b;
    }

    // Each line gives back what it moved. Lines saved before the move was kept fall back to
    // what they would have moved by the goods' kind now.
    void restoreStock(const StoredBill &b)
    {
        const bool limit = m_s.scalar(QStringLiteral("SELECT MinusStock FROM Sys_Setup")).toInt() == 0;
        const QList<QVariantList> lines = m_s.rows(
            QStringLiteral("SELECT c.G_id, coalesce(c.Stock_Moved, CASE WHEN g.Stock_State = 0 THEN "
                           "(CASE c.State WHEN 2 THEN -c.Amount_OUT WHEN 3 THEN c.Amount_IN ELSE 0 END) ELSE 0 END) "
                           "FROM StockChange c JOIN Goods g ON g.G_id = c.G_id WHERE c.Consume_id = ? ORDER BY c.id"),
            {b.id});
        for (const QVariantList &l : lines) {
            const Currency back = -Currency::fromDouble(l[1].toDouble());
            if (back == Currency())
                continue;
            if (!MoveStock(m_s, l[0].toString(), back, !limit))
                throw Refusal{NotEnoughStock, QStringLiteral("商品“%1”库存不足，不能删除该单据").arg(l[0].toString())};
        }
    }

    void reverseMember(const StoredBill &b)
    {
        const QList<QVariantList> m = m_s.rows(
            QStringLiteral("SELECT AutoUp, M_Introducer, Intro_Integral, M_Money, M_Integral, M_Degree FROM Member WHERE M_id = ?"),
            {b.memberId});
        if (m.isEmpty())
            return;   // the card is gone: nobody to give anything back to
        const qint64 points = b.paid - b.earned;
        const int changed = m_s.exec(
            QStringLiteral("UPDATE Member SET M_Money = round(M_Money + ?1, 4), M_Integral = M_Integral + ?2, "
                           "M_Consume = round(M_Consume - ?3, 4), M_Degree = M_Degree + ?4, Intro_Integral = Intro_Integral - ?5 "
                           "WHERE M_id = ?6 AND (?1 >= 0 OR round(M_Money, 4) >= -?1) AND (?2 >= 0 OR M_Integral >= -?2) "
                           "AND (?4 >= 0 OR M_Degree >= -?4) AND (?2 <= 0 OR M_Integral + ?2 <= ?7) AND (?4 <= 0 OR M_Degree + ?4 <= ?7)"),
            {b.reserve.toDouble(), points, b.money.toDouble(), b.degree, b.earned, b.memberId, MaxPointsOrUses});
        if (changed != 1) {
            if (b.reserve.raw() < 0 && Currency::fromDouble(m[0][3].toDouble()) < -b.reserve)
                throw Refusal{NotEnoughMoney, QStringLiteral("卡内金额不足，不能删除该单据")};
            if (points < 0 && m[0][4].toLongLong() < -points)
                throw Refusal{NotEnoughPoints, QStringLiteral("会员剩余积分不足，不能删除该单据")};
            if (b.degree < 0 && m[0][5].toLongLong() < -b.degree)
                throw Refusal{NotEnoughUses, QStringLiteral("会员剩余次数不足，不能删除该单据")};
            throw Refusal{OutOfRange, QStringLiteral("会员积分或次数超出范围，不能删除该单据")};
        }
        if (points != 0)
            m_s.exec(QStringLiteral("INSERT INTO M_Integral (M_id, Date_Time, Integral, U_Name, Integral_bz) VALUES (?, ?, ?, ?, ?)"),
                     {b.memberId, m_time, points, m_ctx.operatorName, QStringLiteral("删除消费：单号%1").arg(b.id)});
        const QString introducer = m[0][1].toString().trimmed();
        if (!introducer.isEmpty() && introducer.compare(b.memberId, Qt::CaseInsensitive) != 0 && b.earned != 0)
            CreditIntroducer(m_ctx, introducer, m[0][2].toLongLong(), -b.earned, m_time,
                             QStringLiteral("介绍人积分：会员%1，删除单号%2").arg(b.memberId, b.id));
        if (m[0][0].toInt() != 0)
            FollowLevel(m_ctx, b.memberId);
    }

    ServerContext &m_ctx;
    Store &m_s;
    QString m_id, m_time;
};

// Runs a deletion body: 0, or the refusal's number with its text in Result_Str.
template <const MethodList::Method &M, typename F>
QCborValue refusable(const char *method, MethodArgs<M> &params, F &&body)
{
    try {
        body();
        setArg<"Result_Str">(params, QString());
        return Done;
    } catch (const Refusal &r) {
        setArg<"Result_Str">(params, r.detail);
        return r.result;
    } catch (const StoreError &e) {
        qWarning().noquote() << method << "failed:" << e.message();
        setArg<"Result_Str">(params, QStringLiteral("服务器删除失败"));
        return StoreFailed;
    }
}

// Delete_Consume(&Result_Str, Consume_id, C_R_Name, Czy, AutoUp): the level, the operator and
// AutoUp are the server's own.
QCborValue deleteConsume(ServerContext &ctx, MethodArgs<MethodList::Delete_Consume> &p)
{
    return refusable("Delete_Consume", p, [&] { BillDeletion(ctx, arg<"Consume_id">(p).trimmed()).run(); });
}

// Delete_Exchange(&Result_Str, id): the line goes, its points go back to the member and what
// it took out of stock goes back.
QCborValue deleteExchange(ServerContext &ctx, MethodArgs<MethodList::Delete_Exchange> &p)
{
    return refusable("Delete_Exchange", p, [&] {
        if (ctx.operatorName.isEmpty())
            throw Refusal{NotSignedOn, QStringLiteral("请先登录操作员！")};
        const QString text = arg<"id">(p).trimmed();
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        const QList<QVariantList> r =
            ok ? ctx.store.rows(QStringLiteral("SELECT e.M_id, e.G_id, e.Exchange_Amount, e.Exchange_Integral, "
                                            "coalesce(e.Stock_Moved, CASE WHEN g.Stock_State = 0 THEN -e.Exchange_Amount ELSE 0 END) "
                                            "FROM ExchangeGoods e LEFT JOIN Goods g ON g.G_id = e.G_id WHERE e.id = ?"), {id})
               : QList<QVariantList>();
        if (r.isEmpty())
            throw Refusal{NoSuchRecord, QStringLiteral("兑换记录“%1”不存在").arg(text)};
        ctx.store.exec(QStringLiteral("DELETE FROM ExchangeGoods WHERE id = ?"), {id});
        const qint64 points = r[0][3].toLongLong();
        if (points != 0
            && ctx.store.exec(QStringLiteral("UPDATE Member SET M_Integral = M_Integral + ?1 WHERE M_id = ?2 AND M_Integral + ?1 <= ?3"),
                              {points, r[0][0], MaxPointsOrUses}) != 1
            && ctx.store.scalar(QStringLiteral("SELECT 1 FROM Member WHERE M_id = ?"), {r[0][0]}).isValid())
            throw Refusal{OutOfRange, QStringLiteral("会员积分超出范围，不能删除该兑换记录")};
        // What the exchange took out of stock comes back (SaveExchange keeps it on the line).
        const Currency back = -Currency::fromDouble(r[0][4].toDouble());
        if (back != Currency())
            MoveStock(ctx.store, r[0][1].toString(), back, true);
        LogWork(ctx, QStringLiteral("删除兑换商品：卡号%1，商品%2，数量%3，积分%4")
                         .arg(r[0][0].toString(), r[0][1].toString(), TextFormat::floatToStr(r[0][2].toDouble()))
                         .arg(points));
    });
}

} // namespace

void registerBillMethods(MethodTable &t)
{
    t.add<MethodList::Delete_Consume>(MethodWork::Change, MethodRight::anyOf({Rights::M_Consume::DeleteBill}),
                                      deleteConsume);
    t.add<MethodList::Delete_Exchange>(MethodWork::Change, MethodRight::anyOf({Rights::M_Consume::DeleteExchange}),
                                       deleteExchange);
}
