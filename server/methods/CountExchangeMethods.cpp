// Spending what a member holds without money changing hands: SaveCountConsume (uses of a count
// card) and SaveExchange (points for goods marked for exchange). Each runs in the one
// transaction the method table opens around it, with its row of the operation log; a refusal
// writes nothing.
//
// What the server decides, whatever a till sends:
// - Uses and points change only by differences, through conditional updates on the current
//   values: two tills spending the same card at once never take it below 0, and exactly the
//   spends the card can afford succeed. The remaining uses a till computed (ASycs) are not
//   used; SaveCountConsume answers the uses left after it.
// - A count use is at least one whole use. With a daily limit (Sys_Setup.jckxz) the member's
//   live count-card bills of the server's day are counted under the write lock, so tills
//   swiping the same card together cannot pass it; deleted bills do not count.
// - A count use is one bill in M_Consume: Consume_Degree the uses, no money, the sub card it
//   was swiped with (which must belong to the member), the branch and the remark. Deleting
//   the bill (Delete_Consume) gives the uses back.
// - An exchange line names goods offered for exchange (G_State and Exchange_State on); its
//   quantity is rounded once to thousandths (Quantity::rounded; one that rounds to 0 is
//   refused), and the points, the stock and the stored row all use that figure. Its
//   points are that quantity times the goods' E_Integral now, rounded up to a whole point (a
//   part of a gift is never free), and a line whose points differ (the price changed since
//   the till read it) refuses the whole exchange, so that the till lowers the points it shows
//   by what was really taken. Only goods sold by a measure (ExchangeRule::soldByMeasure: weight, length,
//   volume, area) may be exchanged in parts; every other goods by the whole piece. Stocked
//   goods (Stock_State 0) leave stock (MoveStock); with MinusStock off not below zero, as a
//   sale; the line keeps what it took (Stock_Moved). Delete_Exchange gives the points and
//   exactly that stock back.
// - The operator is the one signed on on this connection (ACzy is not used).
// - A card that may not be used (CardStateOf: disabled, or expired by the server's date)
//   spends neither uses nor points; nor does a count card whose type no longer exists.
//
// The methods have no Result_Str: a refusal is the negative result itself, and the till
// (cashier/logic/CountUse.cpp, cashier/logic/Exchange.cpp) keeps the same numbers and their
// texts.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"
#include "rules/Exchange.h"
#include "server/methods/Methods.h"
#include "server/methods/MemberFigures.h"
#include "server/methods/Quantity.h"

#include <QDateTime>
#include <QDebug>

#include <cmath>
#include <vector>

namespace {

enum CountResult {
    NotSignedOn = -1,
    NoSuchMember = -2,
    MemberDisabled = -3,
    NoCountCard = -4,
    BadCount = -5,
    NotEnoughUses = -6,
    DailyLimit = -7,
    BadText = -8,
    CountStoreFailed = -9,
    NoSuchCountType = -10,
};

enum ExchangeResult {
    ExNotSignedOn = -1,
    ExNoSuchMember = -2,
    BadLines = -3,
    NotOffered = -4,
    PointsChanged = -5,
    NotEnoughPoints = -6,
    NotEnoughStock = -7,
    ExStoreFailed = -8,
    ExMemberDisabled = -9,
};

// Widths of the texts as the tables hold them (bytes in GBK).
constexpr int CardWidth = 50;
constexpr int RemarkWidth = 200;
constexpr int BranchWidth = 200;
constexpr int GoodsIdWidth = 50;
constexpr int LineRemarkWidth = 100;
constexpr double MaxUses = 1e9;
constexpr double MaxQuantity = 1e9;

// Runs one method body; a refusal or a failing store becomes the (negative) result.
template <typename F>
QCborValue run(const char *method, int badParam, int storeFailed, F &&body)
{
    try {
        return body();
    } catch (const Refusal &r) {
        qInfo().noquote() << method << "refused:" << r.result << r.detail;
        return r.result;
    } catch (const PlatformError &e) {   // a parameter of the wrong kind, a packet that cannot be read
        qInfo().noquote() << method << "refused:" << e.message();
        return badParam;
    } catch (const StoreError &e) {
        qWarning().noquote() << method << "failed:" << e.message();
        return storeFailed;
    }
}

// --- count use ---

struct CountUse
{
    QString memberId, subCard, remark, branch;
    qint64 uses = 0;
};

CountUse countUseOf(const MethodArgs<MethodList::SaveCountConsume> &p)
{
    CountUse u;
    u.memberId = checkedText(arg<"AM_ID">(p).trimmed(), CardWidth, NoSuchMember);
    u.subCard = checkedText(arg<"AC_M_ID">(p).trimmed(), CardWidth, NoSuchMember);
    u.remark = checkedText(arg<"ABz">(p).trimmed(), RemarkWidth, BadText);
    u.branch = checkedText(arg<"AC_Name">(p).trimmed(), BranchWidth, BadText);
    const double uses = arg<"AAmount">(p);
    if (!std::isfinite(uses) || uses < 1 || uses > MaxUses || uses != std::floor(uses))
        throw Refusal{BadCount, QString::number(uses)};
    u.uses = qint64(uses);
    if (u.memberId.isEmpty())
        throw Refusal{NoSuchMember, {}};
    return u;
}

// SaveCountConsume(AM_ID, ACzy, AC_M_ID, ABz, AMC, AHylx, AC_Name, AAmount, ASycs, APrintFlag)
QCborValue saveCountConsume(ServerContext &ctx, MethodArgs<MethodList::SaveCountConsume> &p)
{
    return run("SaveCountConsume", BadCount, CountStoreFailed, [&]() -> QCborValue {
        if (ctx.operatorName.isEmpty())
            throw Refusal{NotSignedOn, {}};
        const CountUse u = countUseOf(p);
        Store &s = ctx.store;
        const QList<QVariantList> m =
            s.rows(QStringLiteral("SELECT M_id, M_State, C_D_Name, End_Data FROM Member WHERE M_id = ?"), {u.memberId});
        if (m.isEmpty())
            throw Refusal{NoSuchMember, u.memberId};
        const QString memberId = m[0][0].toString();
        if (const CardState state = CardStateOf(memberId, m[0][1].toInt(), m[0][3].toString()); state != CardState::Usable)
            throw Refusal{MemberDisabled, memberId + QStringLiteral("：") + CardStateText(state)};
        const QString card = m[0][2].toString().trimmed();
        if (card.isEmpty() || card == QStringLiteral("无"))
            throw Refusal{NoCountCard, memberId};
        if (!s.scalar(QStringLiteral("SELECT 1 FROM Degree_Card WHERE C_D_Name = ?"), {card}).isValid())
            throw Refusal{NoSuchCountType, card};
        if (!u.subCard.isEmpty()
            && !s.scalar(QStringLiteral("SELECT 1 FROM Child_Member WHERE C_M_ID = ? AND M_ID = ?"), {u.subCard, memberId})
                    .isValid())
            throw Refusal{NoSuchMember, QStringLiteral("子卡“%1”不属于会员“%2”").arg(u.subCard, memberId)};

        const QDateTime now = QDateTime::currentDateTime();
        const QString time = TextFormat::dateTimeText(now);
        const qint64 limit = s.scalar(QStringLiteral("SELECT jckxz FROM Sys_Setup")).toLongLong();
        if (limit > 0) {
            const qint64 today = s.scalar(QStringLiteral("SELECT count(*) FROM M_Consume WHERE M_id = ? AND Date_Time >= ? "
                                                         "AND Date_Time < ? AND Consume_Degree > 0 AND del_zt = 0 AND C_Gd = 0"),
                                          {memberId, TextFormat::dateText(now.date()), TextFormat::dateText(now.date().addDays(1))})
                                    .toLongLong();
            if (today >= limit)
                throw Refusal{DailyLimit, QStringLiteral("%1: %2/%3").arg(memberId).arg(today).arg(limit)};
        }
        if (s.exec(QStringLiteral("UPDATE Member SET M_Degree = M_Degree - ?1, EndConsume = ?2 WHERE M_id = ?3 AND M_Degree >= ?1"),
                   {u.uses, time, memberId}) != 1)
            throw Refusal{NotEnoughUses, memberId};
        const QString id = newConsumeId(ctx, now);
        s.exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, Date_Time, M_id, C_M_ID, Consume_Money, Consume_Degree, "
                              "Consume_BZ, U_Name, C_Name, C_Gd, del_zt) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, 0, 0)"),
               {id, time, memberId, u.subCard, u.uses, u.remark, ctx.operatorName, u.branch});
        const qint64 left = s.scalar(QStringLiteral("SELECT M_Degree FROM Member WHERE M_id = ?"), {memberId}).toLongLong();
        LogWork(ctx, QStringLiteral("计次消费：单号%1，卡号%2，消费%3次，剩余%4次").arg(id, memberId).arg(u.uses).arg(left));
        AnswerBillFigures(ctx, id);
        return left;
    });
}

// --- exchange ---

struct ExchangeLine
{
    QString gId, remark;
    double quantity = 0;
    qint64 points = 0;
};

// The basket as the exchange dialog builds it: G_id, Exchange_Amount, Exchange_Integral and
// Exchange_Bz are read (G_Name and Cost_Price are the goods' own).
std::vector<ExchangeLine> linesOf(const QByteArray &packet)
{
    TClientDataSet ds;
    ds.SetData(packet);
    auto column = [&](const char *name) {
        const int i = ds.FieldIndex(QLatin1String(name));
        if (i < 0)
            throw Refusal{BadLines, QStringLiteral("缺少字段“%1”").arg(QLatin1String(name))};
        return i;
    };
    const int gId = column("G_id"), amount = column("Exchange_Amount"), points = column("Exchange_Integral"),
              remark = column("Exchange_Bz");
    std::vector<ExchangeLine> lines;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ExchangeLine l;
        l.gId = checkedText(ds.Fields(gId).AsString().trimmed(), GoodsIdWidth, BadLines);
        l.remark = checkedText(ds.Fields(remark).AsString().trimmed(), LineRemarkWidth, BadLines);
        l.quantity = ds.Fields(amount).AsFloat();
        const double p = ds.Fields(points).AsFloat();
        if (l.gId.isEmpty() || !std::isfinite(l.quantity) || l.quantity <= 0 || l.quantity > MaxQuantity
            || !std::isfinite(p) || p < 0 || p != std::floor(p))
            throw Refusal{BadLines, QStringLiteral("第%1行").arg(ds.RecNo())};
        l.points = qint64(p);
        lines.push_back(l);
    }
    if (lines.empty())
        throw Refusal{BadLines, QStringLiteral("没有兑换商品")};
    return lines;
}

// SaveExchange(AMID, ACzy, V)
QCborValue saveExchange(ServerContext &ctx, MethodArgs<MethodList::SaveExchange> &p)
{
    return run("SaveExchange", BadLines, ExStoreFailed, [&]() -> QCborValue {
        if (ctx.operatorName.isEmpty())
            throw Refusal{ExNotSignedOn, {}};
        const QString wanted = checkedText(arg<"AMID">(p).trimmed(), CardWidth, ExNoSuchMember);
        const std::vector<ExchangeLine> lines = linesOf(arg<"V">(p));
        Store &s = ctx.store;
        const QList<QVariantList> found = s.rows(QStringLiteral("SELECT M_id, M_State, End_Data FROM Member WHERE M_id = ?"), {wanted});
        if (found.isEmpty())
            throw Refusal{ExNoSuchMember, wanted};
        const QString memberId = found[0][0].toString();
        if (const CardState state = CardStateOf(memberId, found[0][1].toInt(), found[0][2].toString()); state != CardState::Usable)
            throw Refusal{ExMemberDisabled, memberId + QStringLiteral("：") + CardStateText(state)};
        const QString time = TextFormat::dateTimeText(QDateTime::currentDateTime());
        const bool limitStock = s.scalar(QStringLiteral("SELECT MinusStock FROM Sys_Setup")).toInt() == 0;

        qint64 total = 0;
        for (const ExchangeLine &l : lines) {
            const QList<QVariantList> g = s.rows(
                QStringLiteral("SELECT G_id, E_Integral, Stock_State, G_Unit FROM Goods "
                               "WHERE G_id = ? AND G_State = 1 AND Exchange_State = 1"),
                {l.gId});
            if (g.isEmpty())
                throw Refusal{NotOffered, l.gId};
            const qint64 each = g[0][1].toLongLong();
            if (each < 0 || l.quantity * double(each) > double(MaxPointsOrUses))
                throw Refusal{BadLines, l.gId};
            const Currency quantity = Quantity::rounded(l.quantity);
            if (quantity <= Currency())
                throw Refusal{BadLines, l.gId + QStringLiteral("：兑换数量不能为0")};
            if (quantity.raw() % Currency::Scale != 0 && !ExchangeRule::soldByMeasure(g[0][3].toString()))
                throw Refusal{BadLines, l.gId + QStringLiteral("：") + ExchangeRule::wholePiecesText()};
            const qint64 points = ExchangeRule::points(quantity.raw(), each);
            if (points != l.points)
                throw Refusal{PointsChanged, QStringLiteral("%1: %2 != %3").arg(l.gId).arg(l.points).arg(points)};
            total += points;
            const bool stocked = g[0][2].toInt() == 0;
            const Currency moved = stocked ? -quantity : Currency();
            if (stocked && !MoveStock(s, g[0][0].toString(), moved, !limitStock))
                throw Refusal{NotEnoughStock, l.gId};
            s.exec(QStringLiteral("INSERT INTO ExchangeGoods (M_id, G_id, Date_Time, Exchange_Amount, Exchange_Integral, "
                                  "Exchange_Bz, U_Name, Stock_Moved) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {memberId, g[0][0], time, quantity.toDouble(), points, l.remark, ctx.operatorName, moved.toDouble()});
        }
        if (s.exec(QStringLiteral("UPDATE Member SET M_Integral = M_Integral - ?1 WHERE M_id = ?2 AND M_Integral >= ?1"),
                   {total, memberId}) != 1)
            throw Refusal{NotEnoughPoints, QStringLiteral("%1: %2").arg(memberId).arg(total)};
        LogWork(ctx, QStringLiteral("兑换商品：卡号%1，%2种商品，积分%3").arg(memberId).arg(lines.size()).arg(total));
        AnswerMemberFigures(ctx, memberId);
        return 0;
    });
}

} // namespace

void registerCountExchangeMethods(MethodTable &t)
{
    t.add<MethodList::SaveCountConsume>(MethodWork::Change, MethodRight::anyOf({Rights::M_Consume::CountUse}),
                                        saveCountConsume);
    t.add<MethodList::SaveExchange>(MethodWork::Change, MethodRight::anyOf({Rights::M_Consume::Exchange}),
                                    saveExchange);
}
