// The bills of the cashier: SaveConsume (a sale), SaveReturn (goods brought back) and Save_Gd
// (a hung bill). Each one is a single transaction: the bill, its goods lines, the stock, the
// member's stored value, points, consumption, level and the introducer's points, and the
// operation log are written together or not at all.
//
// What the server decides, whatever a till sends:
// - The bill number is made here (newConsumeId): the server's time "yyyyMMddhhmmss" and a
//   six-digit running number within that second, 20 characters; made under the write lock,
//   so it is unique across tills and sorts by time. The bill's Date_Time is the same instant.
// - Balances change only by differences and only through conditional updates: the stored
//   value paid must be on the card (M_Money >= part), the points paid in the member's points.
//   No figure a till read earlier is ever written back as the new balance.
// - The operator of the bill is the one signed on on this connection.
// - A goods line names goods that exist; its cost (Profit) is the goods' Cost_Price now.
//   Stocked goods (Stock_State 0) leave stock on a sale and come back on a return; with
//   MinusStock off a sale may not take more than is in stock.
// - A taken hung bill (ATemp_ID, or the id of Save_Gd's header) is removed in the same
//   transaction that saves its successor; when it is no longer hung (another till settled it)
//   the save is refused.
// - Returns mirror sales: Consume_Money, Cash, Reserve, Credit_Card, Integral and R_Integral
//   are stored negative; FK_Djq, FK_Zfb, FK_Wx, FK_Qt positive (the readers sum those of
//   returns as stored and subtract them from the sales). The stored value and the points paid
//   go back to the card; the points the bill earned are taken back, at most what the member
//   still holds (R_Integral says how many were).
// - Hung bills carry their amount in Consume_Money and Debt, C_Gd 1, no tenders; their lines
//   are sale lines ("商品挂单") and change neither stock nor the member.
// - Introducer points (Integral.Multilayer on, Introducer = N): each time the points a
//   member has earned by bills (the sum of their R_Integral) pass another
//   multiple of N, the member's introducer gets one point; a return that brings the sum back
//   under a multiple takes it back (at most what the introducer holds). Each change is a row
//   of M_Integral for the introducer. Only the direct introducer earns. The sum is kept in
//   Member.Intro_Integral by every sale and return, so it costs the same for every member.
//
// SaveConsume and SaveReturn have no Result_Str: a refusal is the negative result itself and
// the till (cashier, SaleRefusalText) keeps the same numbers and their texts. Save_Gd answers
// the same numbers with the text in Result_Str. The details of a refusal (which goods, which
// field) go to the server's log and, for Save_Gd, into Result_Str.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"

#include <QDateTime>
#include <QDebug>

#include <cmath>
#include <optional>
#include <vector>

namespace {

enum SaveResult {
    Saved = 0,
    NotSignedOn = -1,
    NoSuchMember = -2,
    MemberDisabled = -3,
    NotEnoughMoney = -4,
    NotEnoughPoints = -5,
    NotEnoughStock = -6,
    HungBillGone = -7,
    BadAmount = -8,
    BadLines = -9,
    NoSuchGoods = -10,
    BadText = -11,
    StoreFailed = -12,
};

QString resultText(SaveResult r)
{
    switch (r) {
    case Saved: return QString();
    case NotSignedOn: return QStringLiteral("请先登录操作员！");
    case NoSuchMember: return QStringLiteral("会员卡号不存在");
    case MemberDisabled: return QStringLiteral("该会员已经被禁用，请选择其它会员");
    case NotEnoughMoney: return QStringLiteral("卡内金额不足");
    case NotEnoughPoints: return QStringLiteral("会员剩余积分不够本次消费");
    case NotEnoughStock: return QStringLiteral("销售数量大于库存量，不能销售！");
    case HungBillGone: return QStringLiteral("该挂单已结帐");
    case BadAmount: return QStringLiteral("单据金额不正确");
    case BadLines: return QStringLiteral("商品明细不正确");
    case NoSuchGoods: return QStringLiteral("商品不存在");
    case BadText: return QStringLiteral("单据内容超过长度");
    case StoreFailed: return QStringLiteral("服务器保存单据失败");
    }
    return QString();
}

// Thrown inside a save; rolls the transaction back and becomes the result.
struct Refusal
{
    SaveResult result;
    QString detail;   // what exactly, for the log and Result_Str

    QString text() const { return detail.isEmpty() ? resultText(result) : resultText(result) + QStringLiteral("：") + detail; }
};

const QString WalkIn = QStringLiteral("88888888");

// Widths of the texts as the bill packets and the tables hold them (bytes in GBK).
constexpr int CardWidth = 50;
constexpr int GoodsIdWidth = 50;
constexpr int UnitWidth = 20;
constexpr int TimeWidth = 20;
constexpr int RemarkWidth = 200;
constexpr int BranchWidth = 200;

QString checkedText(const QString &value, int width, const QString &what)
{
    if (Gbk::width(value) > width)
        throw Refusal{BadText, QStringLiteral("%1超过%2个字节").arg(what).arg(width)};
    return value;
}

Currency amountOf(double v, const QString &what)
{
    if (!std::isfinite(v) || v < 0 || v > 1e12)
        throw Refusal{BadAmount, QStringLiteral("%1不正确").arg(what)};
    return Currency::fromDouble(v);
}

// Points travel as doubles; a number of points is whole.
qint64 pointsOf(double v, const QString &what)
{
    if (!std::isfinite(v) || v < 0 || v > 1e12 || v != std::floor(v))
        throw Refusal{BadAmount, QStringLiteral("%1不正确").arg(what)};
    return qint64(v);
}

// --- goods lines ---

struct Line
{
    QString gId;
    QString unit;
    double price = 0;
    double amount = 0;
    double rebate = 1;
    double memberPrice = 0;
    QString start, end;   // timed lines
};

// The lines of a packet as the sale dialog builds them (ordinary or timed lines). A missing
// column, a text that is not a number, an over-wide text or a negative figure refuses the bill.
std::vector<Line> linesOf(const QByteArray &packet, bool timed, const QString &what)
{
    std::vector<Line> lines;
    if (packet.isEmpty())
        return lines;
    TClientDataSet ds;
    try {
        ds.SetData(packet);
    } catch (const DataSetError &e) {
        throw Refusal{BadLines, QStringLiteral("%1：%2").arg(what, e.message())};
    }
    auto column = [&](const char *name, bool numeric) {
        const int i = ds.FieldIndex(QLatin1String(name));
        if (i < 0)
            throw Refusal{BadLines, QStringLiteral("%1缺少字段“%2”").arg(what, QLatin1String(name))};
        const FieldType t = ds.FieldDefAt(i).type;
        const bool isNumber = t == FieldType::Float || t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Currency;
        if (numeric != isNumber)
            throw Refusal{BadLines, QStringLiteral("%1字段“%2”的类型不正确").arg(what, QLatin1String(name))};
        return i;
    };
    const int gId = column("G_id", false), unit = column("G_Unit", false), price = column("Price", true),
              amount = column("Amount", true), rebate = column("Rebate", true), memberPrice = column("Member_Price", true);
    const int start = timed ? column("kssj", false) : -1, end = timed ? column("jssj", false) : -1;

    auto number = [&](int col, const char *name) {
        const double v = ds.Fields(col).AsFloat();
        if (!std::isfinite(v) || v < 0 || v > 1e12)
            throw Refusal{BadLines, QStringLiteral("%1第%2行“%3”不正确").arg(what).arg(ds.RecNo()).arg(QLatin1String(name))};
        return v;
    };
    auto text = [&](int col, int width, const char *name) {
        const QString v = ds.Fields(col).AsString().trimmed();
        if (Gbk::width(v) > width)
            throw Refusal{BadLines, QStringLiteral("%1第%2行“%3”超过%4个字节").arg(what).arg(ds.RecNo()).arg(QLatin1String(name)).arg(width)};
        return v;
    };
    for (ds.First(); !ds.Eof(); ds.Next()) {
        Line l;
        l.gId = text(gId, GoodsIdWidth, "G_id");
        if (l.gId.isEmpty())
            throw Refusal{BadLines, QStringLiteral("%1第%2行没有商品编号").arg(what).arg(ds.RecNo())};
        l.unit = text(unit, UnitWidth, "G_Unit");
        l.price = number(price, "Price");
        l.amount = number(amount, "Amount");
        l.rebate = number(rebate, "Rebate");
        if (l.rebate > 1)
            throw Refusal{BadLines, QStringLiteral("%1第%2行折扣率大于1").arg(what).arg(ds.RecNo())};
        l.memberPrice = number(memberPrice, "Member_Price");
        if (timed) {
            l.start = text(start, TimeWidth, "kssj");
            l.end = text(end, TimeWidth, "jssj");
        }
        lines.push_back(l);
    }
    return lines;
}

std::vector<Line> allLines(const QByteArray &ordinary, const QByteArray &timed)
{
    std::vector<Line> lines = linesOf(ordinary, false, QStringLiteral("商品明细"));
    const std::vector<Line> t = linesOf(timed, true, QStringLiteral("计时商品明细"));
    lines.insert(lines.end(), t.begin(), t.end());
    return lines;
}

// --- the bill ---

enum class Kind { Sale, Return, Hung };

struct Bill
{
    Kind kind = Kind::Sale;
    QString memberId, subCard, remark, branch, takenHungId;
    Currency total, stored, cash, card, voucher, alipay, wechat, other;
    qint64 pointsPaid = 0;
    qint64 pointsEarned = 0;
    Currency remainder;
    std::vector<Line> lines;
};

struct MemberRow
{
    bool autoUp = false;
    QString introducer;
    Currency remainder;
    qint64 points = 0;
    qint64 earnedSoFar = 0;   // Intro_Integral before this bill
};

class BillWriter
{
public:
    BillWriter(ServerContext &ctx, const Bill &bill) : m_ctx(ctx), m_s(ctx.store), m_bill(bill) {}

    // Writes the whole bill inside the caller's transaction; returns the new bill number.
    QString write()
    {
        if (m_ctx.operatorName.isEmpty())
            throw Refusal{NotSignedOn, {}};
        const QDateTime now = QDateTime::currentDateTime();
        m_time = TextFormat::dateTimeText(now);
        m_walkIn = m_bill.memberId == WalkIn;
        const MemberRow member = findMember();
        if (m_walkIn && (m_bill.stored.raw() != 0 || m_bill.pointsPaid != 0))
            throw Refusal{BadAmount, QStringLiteral("散客不能用储值卡或积分结帐")};
        if (m_bill.kind == Kind::Sale && !m_walkIn && m_bill.remainder > m_bill.total + member.remainder)
            throw Refusal{BadAmount, QStringLiteral("积分余额不正确")};
        m_id = newConsumeId(m_ctx, now);
        replaceTakenHungBill();
        writeLines();
        qint64 earned = 0;
        if (m_bill.kind != Kind::Hung && !m_walkIn)
            earned = applyToMember(member);
        insertBill(earned);
        if (m_bill.kind != Kind::Hung && !m_walkIn) {
            if (member.autoUp)
                FollowLevel(m_ctx, m_bill.memberId);
            if (!member.introducer.isEmpty() && member.introducer != m_bill.memberId && earned != 0)
                CreditIntroducer(m_ctx, member.introducer, member.earnedSoFar, earned, m_time,
                                 QStringLiteral("介绍人积分：会员%1，单号%2").arg(m_bill.memberId, m_id));
        }
        LogWork(m_ctx, logText());
        return m_id;
    }

private:
    MemberRow findMember()
    {
        const QList<QVariantList> r = m_s.rows(
            QStringLiteral("SELECT M_State, AutoUp, M_Introducer, Remain_Money, M_Integral, Intro_Integral FROM Member WHERE M_id = ?"),
            {m_bill.memberId});
        if (r.isEmpty())
            throw Refusal{NoSuchMember, m_bill.memberId};
        if (r[0][0].toInt() != 0)
            throw Refusal{MemberDisabled, m_bill.memberId};
        if (!m_bill.subCard.isEmpty()
            && !m_s.scalar(QStringLiteral("SELECT 1 FROM Child_Member WHERE C_M_ID = ? AND M_ID = ?"),
                           {m_bill.subCard, m_bill.memberId}).isValid())
            throw Refusal{NoSuchMember, QStringLiteral("子卡“%1”不属于会员“%2”").arg(m_bill.subCard, m_bill.memberId)};
        return MemberRow{r[0][1].toInt() != 0, r[0][2].toString().trimmed(), Currency::fromDouble(r[0][3].toDouble()),
                         r[0][4].toLongLong(), r[0][5].toLongLong()};
    }

    void replaceTakenHungBill()
    {
        if (m_bill.takenHungId.isEmpty())
            return;
        const QList<QVariantList> r = m_s.rows(
            QStringLiteral("SELECT M_id FROM M_Consume WHERE Consume_id = ? AND C_Gd = 1 AND del_zt = 0"), {m_bill.takenHungId});
        if (r.isEmpty())
            throw Refusal{HungBillGone, m_bill.takenHungId};
        if (r[0][0].toString().compare(m_bill.memberId, Qt::CaseInsensitive) != 0)
            throw Refusal{HungBillGone, QStringLiteral("挂单“%1”不是会员“%2”的").arg(m_bill.takenHungId, m_bill.memberId)};
        m_s.exec(QStringLiteral("DELETE FROM StockChange WHERE Consume_id = ?"), {m_bill.takenHungId});
        m_s.exec(QStringLiteral("DELETE FROM M_Consume WHERE Consume_id = ?"), {m_bill.takenHungId});
    }

    void writeLines()
    {
        const bool sale = m_bill.kind == Kind::Sale;
        const bool limitStock = sale && m_s.scalar(QStringLiteral("SELECT MinusStock FROM Sys_Setup")).toInt() == 0;
        const int state = m_bill.kind == Kind::Return ? 3 : 2;
        const QString stateText = m_bill.kind == Kind::Return ? QStringLiteral("销售退货")
                                  : m_bill.kind == Kind::Hung ? QStringLiteral("商品挂单")
                                                              : QStringLiteral("商品销售");
        for (const Line &l : m_bill.lines) {
            const QList<QVariantList> g = m_s.rows(QStringLiteral("SELECT Stock_State, Cost_Price FROM Goods WHERE G_id = ?"), {l.gId});
            if (g.isEmpty())
                throw Refusal{NoSuchGoods, l.gId};
            const double quantity = l.amount;
            const bool in = m_bill.kind == Kind::Return;
            m_s.exec(QStringLiteral("INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Rebate, Member_Price, "
                                    "Amount_IN, Amount_OUT, Profit, Consume_id, M_id, U_Name, Bz, C_Name, S_G_Unit, Jssp_Kssj, Jssp_Jssj) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {state, stateText, m_time, l.gId, Currency::fromDouble(l.price).toDouble(), l.rebate,
                      Currency::fromDouble(l.memberPrice).toDouble(), in ? quantity : 0.0, in ? 0.0 : quantity,
                      g[0][1].toDouble(), m_id, m_bill.memberId, m_ctx.operatorName, m_bill.remark, m_bill.branch,
                      l.unit, l.start, l.end});
            if (m_bill.kind == Kind::Hung || g[0][0].toInt() != 0 || quantity == 0)
                continue;
            if (in) {
                m_s.exec(QStringLiteral("UPDATE Goods SET S_Amount = S_Amount + ? WHERE G_id = ?"), {quantity, l.gId});
            } else if (m_s.exec(QStringLiteral("UPDATE Goods SET S_Amount = S_Amount - ? WHERE G_id = ? AND (? = 0 OR S_Amount >= ?)"),
                                {quantity, l.gId, limitStock ? 1 : 0, quantity}) != 1) {
                throw Refusal{NotEnoughStock, l.gId};
            }
        }
    }

    // The member's stored value, points, consumption, last consumption and carried
    // remainder; returns the points the bill earned (negative: taken back by a return).
    qint64 applyToMember(const MemberRow &member)
    {
        const Bill &b = m_bill;
        if (b.kind == Kind::Sale) {
            const int changed = m_s.exec(
                QStringLiteral("UPDATE Member SET M_Money = round(M_Money - ?1, 4), M_Integral = M_Integral + ?2 - ?3, "
                               "M_Consume = round(M_Consume + ?4, 4), EndConsume = ?5, Remain_Money = ?6, "
                               "Intro_Integral = Intro_Integral + ?2 "
                               "WHERE M_id = ?7 AND round(M_Money, 4) >= ?1 AND M_Integral >= ?3"),
                {b.stored.toDouble(), b.pointsEarned, b.pointsPaid, b.total.toDouble(), m_time, b.remainder.toDouble(), b.memberId});
            if (changed != 1) {
                const QList<QVariantList> r = m_s.rows(QStringLiteral("SELECT M_Money, M_Integral FROM Member WHERE M_id = ?"), {b.memberId});
                if (r.isEmpty())
                    throw Refusal{NoSuchMember, b.memberId};
                if (Currency::fromDouble(r[0][0].toDouble()) < b.stored)
                    throw Refusal{NotEnoughMoney, b.memberId};
                throw Refusal{NotEnoughPoints, b.memberId};
            }
            return b.pointsEarned;
        }
        // The points the sale earned come back from what the member holds, at most all of it.
        const qint64 takenBack = std::min(b.pointsEarned, member.points + b.pointsPaid);
        const int changed = m_s.exec(
            QStringLiteral("UPDATE Member SET M_Money = round(M_Money + ?1, 4), M_Integral = M_Integral + ?2 - ?3, "
                           "M_Consume = round(M_Consume - ?4, 4), Intro_Integral = Intro_Integral - ?3 "
                           "WHERE M_id = ?5 AND M_Integral + ?2 >= ?3"),
            {b.stored.toDouble(), b.pointsPaid, takenBack, b.total.toDouble(), b.memberId});
        if (changed != 1)
            throw Refusal{NotEnoughPoints, b.memberId};
        return -takenBack;
    }

    void insertBill(qint64 earned)
    {
        const Bill &b = m_bill;
        const int sign = b.kind == Kind::Return ? -1 : 1;
        const bool hung = b.kind == Kind::Hung;
        auto money = [&](Currency c) { return (c * sign).toDouble(); };
        m_s.exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, Date_Time, M_id, C_M_ID, Consume_Money, Consume_Degree, "
                                "R_Integral, R_Money, Cash, Reserve, Credit_Card, Integral, FK_Djq, FK_Zfb, FK_Wx, FK_Qt, "
                                "Debt, EraseMoney, Consume_BZ, U_Name, C_Name, C_Gd, del_zt) "
                                "VALUES (?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                 {m_id, m_time, b.memberId, b.subCard, money(b.total), earned, money(b.cash), money(b.stored),
                  money(b.card), b.pointsPaid * sign, b.voucher.toDouble(), b.alipay.toDouble(), b.wechat.toDouble(),
                  b.other.toDouble(), hung ? b.total.toDouble() : 0.0, erased().toDouble(), b.remark,
                  m_ctx.operatorName, b.branch, hung ? 1 : 0});
    }

    // The amount rounded off a sale: what its lines come to less the bill's total.
    Currency erased() const
    {
        if (m_bill.kind != Kind::Sale || m_bill.lines.empty())
            return {};
        Currency sum;
        for (const Line &l : m_bill.lines)
            sum += Currency::fromDouble(l.amount) * Currency::fromDouble(l.memberPrice);
        return sum - m_bill.total;
    }

    QString logText() const
    {
        const QString what = m_bill.kind == Kind::Sale ? QStringLiteral("会员消费")
                             : m_bill.kind == Kind::Return ? QStringLiteral("会员退货")
                                                           : QStringLiteral("会员挂单");
        return QStringLiteral("%1：单号%2，卡号%3，金额%4").arg(what, m_id, m_bill.memberId, TextFormat::money2(m_bill.total));
    }

    ServerContext &m_ctx;
    Store &m_s;
    const Bill &m_bill;
    QString m_id, m_time;
    bool m_walkIn = false;
};

// Runs one save: decoding, the writes, the refusals. The writes are the method's one
// transaction, which the method table opens and takes back with a refusal.
template <typename Decode>
SaveResult saveBill(ServerContext &ctx, const char *method, Decode &&decode, QString *id, QString *reason)
{
    try {
        Bill bill;
        try {
            bill = decode();
        } catch (const PlatformError &e) {   // a parameter of the wrong kind
            throw Refusal{BadAmount, e.message()};
        }
        *id = BillWriter(ctx, bill).write();
        return Saved;
    } catch (const Refusal &r) {
        // A balance, stock or hung bill that does not allow the bill is the cashier's
        // business; anything else points at a till sending what it should not.
        if (r.result < HungBillGone)
            qInfo().noquote() << method << "refused:" << r.text();
        *reason = r.text();
        return r.result;
    } catch (const StoreError &e) {
        qWarning().noquote() << method << "failed:" << e.message();
        *reason = resultText(StoreFailed);
        return StoreFailed;
    }
}

// The parameters the sale and the return share, in their common order.
void commonHeader(const QCborArray &p, Bill &b)
{
    b.memberId = checkedText(RpcValue::toText(p[2]).trimmed(), CardWidth, QStringLiteral("会员卡号"));
    b.remark = checkedText(RpcValue::toText(p[4]).trimmed(), RemarkWidth, QStringLiteral("备注"));
    b.subCard = checkedText(RpcValue::toText(p[5]).trimmed(), CardWidth, QStringLiteral("子卡号"));
    b.branch = checkedText(RpcValue::toText(p[9]).trimmed(), BranchWidth, QStringLiteral("分店名称"));
    if (b.memberId.isEmpty())
        throw Refusal{NoSuchMember, {}};
}

// SaveConsume(AOptDatetime, ACzy, AM_Id, AC_B_Name, ABz, AC_M_ID, AFkfs, AC_R_Name, AMC, AC_Name,
//   ATemp_ID, Axfze, AYsze, ACzk, Axj, Axyk, Ajfje, jf, ASyje, Vspxx, &Consume_id, AMsg, AShow,
//   APrintFlag, FK_Djq, FK_Zfb, FK_Wx, FK_Qt, Vjssp)
QCborValue saveConsume(ServerContext &ctx, QCborArray &p)
{
    QString id, reason;
    const SaveResult r = saveBill(ctx, "SaveConsume", [&] {
        Bill b;
        b.kind = Kind::Sale;
        commonHeader(p, b);
        b.takenHungId = checkedText(RpcValue::toText(p[10]).trimmed(), CardWidth, QStringLiteral("挂单号"));
        amountOf(RpcValue::toDouble(p[11]), QStringLiteral("消费总额"));
        b.total = amountOf(RpcValue::toDouble(p[12]), QStringLiteral("应收金额"));
        b.stored = amountOf(RpcValue::toDouble(p[13]), QStringLiteral("储值卡金额"));
        b.cash = amountOf(RpcValue::toDouble(p[14]), QStringLiteral("现金金额"));
        b.card = amountOf(RpcValue::toDouble(p[15]), QStringLiteral("信用卡金额"));
        b.pointsPaid = pointsOf(RpcValue::toDouble(p[16]), QStringLiteral("积分结帐的积分"));
        const double jf = RpcValue::toDouble(p[17]);
        if (!std::isfinite(jf) || jf < 0 || jf > 1e12)
            throw Refusal{BadAmount, QStringLiteral("本次积分不正确")};
        b.pointsEarned = Delphi::Trunc(jf);
        b.remainder = amountOf(RpcValue::toDouble(p[18]), QStringLiteral("积分余额"));
        b.voucher = amountOf(RpcValue::toCurrency(p[24]).toDouble(), QStringLiteral("代金券金额"));
        b.alipay = amountOf(RpcValue::toCurrency(p[25]).toDouble(), QStringLiteral("支付宝金额"));
        b.wechat = amountOf(RpcValue::toCurrency(p[26]).toDouble(), QStringLiteral("微信金额"));
        b.other = amountOf(RpcValue::toCurrency(p[27]).toDouble(), QStringLiteral("其它金额"));
        b.lines = allLines(RpcValue::toPacket(p[19]), RpcValue::toPacket(p[28]));
        if (b.memberId == WalkIn)
            b.pointsEarned = 0;   // the walk-in member earns no points
        return b;
    }, &id, &reason);
    p[20] = r == Saved ? id : QString();
    return r;
}

// SaveReturn(AOptDatetime, ACzy, AM_Id, AC_B_Name, ABz, AC_M_ID, AFkfs, AC_R_Name, AMC, AC_Name,
//   Axfze, AYsze, ACzk, Axj, Axyk, Ajfje, jf, ASyje, AKnje, AHyjf, Adjq, AZfz, AWx, AQt, V, AMsg,
//   AShow, APrintFlag, &Consume_id). Amounts arrive positive; AKnje and AHyjf are not used.
QCborValue saveReturn(ServerContext &ctx, QCborArray &p)
{
    QString id, reason;
    const SaveResult r = saveBill(ctx, "SaveReturn", [&] {
        Bill b;
        b.kind = Kind::Return;
        commonHeader(p, b);
        amountOf(RpcValue::toDouble(p[10]), QStringLiteral("消费总额"));
        b.total = amountOf(RpcValue::toDouble(p[11]), QStringLiteral("应收金额"));
        b.stored = amountOf(RpcValue::toDouble(p[12]), QStringLiteral("储值卡金额"));
        b.cash = amountOf(RpcValue::toDouble(p[13]), QStringLiteral("现金金额"));
        b.card = amountOf(RpcValue::toDouble(p[14]), QStringLiteral("信用卡金额"));
        b.pointsPaid = pointsOf(RpcValue::toDouble(p[15]), QStringLiteral("积分结帐的积分"));
        const double jf = RpcValue::toDouble(p[16]);
        if (!std::isfinite(jf) || jf < 0 || jf > 1e12)
            throw Refusal{BadAmount, QStringLiteral("本次积分不正确")};
        b.pointsEarned = b.memberId == WalkIn ? 0 : Delphi::Trunc(jf);
        amountOf(RpcValue::toDouble(p[17]), QStringLiteral("积分余额"));
        b.voucher = amountOf(RpcValue::toDouble(p[20]), QStringLiteral("代金券金额"));
        b.alipay = amountOf(RpcValue::toDouble(p[21]), QStringLiteral("支付宝金额"));
        b.wechat = amountOf(RpcValue::toDouble(p[22]), QStringLiteral("微信金额"));
        b.other = amountOf(RpcValue::toDouble(p[23]), QStringLiteral("其它金额"));
        b.lines = linesOf(RpcValue::toPacket(p[24]), false, QStringLiteral("商品明细"));
        return b;
    }, &id, &reason);
    p[28] = r == Saved ? id : QString();
    return r;
}

// The one-row header of a hung bill.
void hungHeader(const QByteArray &packet, Bill &b)
{
    TClientDataSet ds;
    try {
        ds.SetData(packet);
    } catch (const DataSetError &e) {
        throw Refusal{BadLines, QStringLiteral("挂单信息：%1").arg(e.message())};
    }
    if (ds.RecordCount() != 1)
        throw Refusal{BadLines, QStringLiteral("挂单信息应为一行")};
    auto field = [&](const char *name) {
        const TField f = ds.FindField(QLatin1String(name));
        if (f.Index() < 0)
            throw Refusal{BadLines, QStringLiteral("挂单信息缺少字段“%1”").arg(QLatin1String(name))};
        return f;
    };
    b.memberId = checkedText(field("M_id").AsString().trimmed(), CardWidth, QStringLiteral("会员卡号"));
    b.remark = checkedText(field("Consume_BZ").AsString().trimmed(), RemarkWidth, QStringLiteral("备注"));
    b.subCard = checkedText(field("C_M_ID").AsString().trimmed(), CardWidth, QStringLiteral("子卡号"));
    b.takenHungId = checkedText(field("id").AsString().trimmed(), CardWidth, QStringLiteral("挂单号"));
    b.branch = checkedText(field("C_Name").AsString().trimmed(), BranchWidth, QStringLiteral("分店名称"));
    const TField debt = field("Debt");
    if (debt.DataType() != FieldType::Float && debt.DataType() != FieldType::Currency && debt.DataType() != FieldType::Integer)
        throw Refusal{BadLines, QStringLiteral("挂单信息字段“Debt”的类型不正确")};
    b.total = amountOf(debt.AsFloat(), QStringLiteral("挂单金额"));
    if (b.memberId.isEmpty())
        throw Refusal{NoSuchMember, {}};
}

// Save_Gd(&Result_Str, djxx, spxx, jssp)
QCborValue saveHung(ServerContext &ctx, QCborArray &p)
{
    QString id, reason;
    const SaveResult r = saveBill(ctx, "Save_Gd", [&] {
        Bill b;
        b.kind = Kind::Hung;
        hungHeader(RpcValue::toPacket(p[1]), b);
        b.lines = allLines(RpcValue::toPacket(p[2]), RpcValue::toPacket(p[3]));
        if (b.lines.empty())
            throw Refusal{BadLines, QStringLiteral("挂单没有商品")};
        return b;
    }, &id, &reason);
    p[0] = reason;
    return r;
}

} // namespace

QString newConsumeId(ServerContext &ctx, const QDateTime &now)
{
    const QString second = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString last = ctx.store.scalar(QStringLiteral("SELECT max(Consume_id) FROM M_Consume WHERE Consume_id BETWEEN ? AND ?"),
                                          {second + QStringLiteral("000000"), second + QStringLiteral("999999")}).toString();
    bool ok = false;
    const int next = last.isEmpty() ? 1 : last.mid(second.size()).toInt(&ok) + 1;
    if (!last.isEmpty() && !ok)
        throw StoreError(QStringLiteral("单号“%1”的格式不正确").arg(last));
    if (next > 999999)
        throw StoreError(QStringLiteral("同一秒内的单据太多"));
    return second + QStringLiteral("%1").arg(next, 6, 10, QLatin1Char('0'));
}

void FollowLevel(ServerContext &ctx, const QString &memberId)
{
    ctx.store.exec(QStringLiteral(
                       "UPDATE Member SET C_R_Name = (SELECT r.C_R_Name FROM Rebate_Card r "
                       "  WHERE r.C_Up <= Member.M_Consume AND Member.M_Consume <= r.C_Down ORDER BY r.C_Up DESC LIMIT 1) "
                       "WHERE M_id = ? AND EXISTS (SELECT 1 FROM Rebate_Card r "
                       "  WHERE r.C_Up <= Member.M_Consume AND Member.M_Consume <= r.C_Down)"),
                   {memberId});
}

qint64 CreditIntroducer(ServerContext &ctx, const QString &introducer, qint64 before, qint64 earned, const QString &time,
                        const QString &note)
{
    Store &s = ctx.store;
    const QList<QVariantList> rule = s.rows(QStringLiteral("SELECT Multilayer, Introducer FROM Integral"));
    if (rule.isEmpty() || rule[0][0].toInt() == 0 || rule[0][1].toLongLong() <= 0)
        return 0;
    const qint64 every = rule[0][1].toLongLong();
    const qint64 after = before + earned;
    qint64 change = std::max<qint64>(0, after) / every - std::max<qint64>(0, before) / every;
    if (change < 0) {
        const qint64 held = s.scalar(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = ?"), {introducer}).toLongLong();
        change = -std::min(-change, std::max<qint64>(0, held));
    }
    if (change == 0)
        return 0;
    if (s.exec(QStringLiteral("UPDATE Member SET M_Integral = M_Integral + ? WHERE M_id = ?"), {change, introducer}) != 1)
        return 0;   // the introducer's card is gone: nobody to credit
    s.exec(QStringLiteral("INSERT INTO M_Integral (M_id, Date_Time, Integral, U_Name, Integral_bz) VALUES (?, ?, ?, ?, ?)"),
           {introducer, time, change, ctx.operatorName, note});
    return change;
}

void registerSaleMethods(MethodTable &t)
{
    t.implement(QStringLiteral("SaveConsume"), saveConsume);
    t.implement(QStringLiteral("SaveReturn"), saveReturn);
    t.implement(QStringLiteral("Save_Gd"), saveHung);
}
