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
//   No figure a till read earlier is ever written back as the new balance. Points stay
//   within what a 32-bit number holds, as the tills read them.
// - The operator of the bill is the one signed on on this connection.
// - A bill has at most max_bill_lines goods lines; no line price above max_price, no
//   quantity above max_quantity, no tender above max_tender (the server's settings).
// - A goods line names goods that exist and is priced as the sale dialog prices it for the
//   member's level today (SaleFigures): sale price, rate and member price. A line of a taken
//   hung bill may keep the price it was hung with. Any other price is the line editor's,
//   which needs the price-change right of the cashier area (flag 13), and then its member
//   price is its rate times its price. A line's amount (zje) is its quantity times its
//   member price. Its cost (Profit) is the goods' Cost_Price now.
// - A line's quantity is rounded once, to thousandths (Quantity::rounded); the amount, the
//   total, the stock, the points, the purchase limit and the erased amount all use that one
//   figure. An ordinary line whose quantity rounds to 0 is refused.
// - A timed line is timed goods (Stock_State 2) at its timed price (Jssp_Je times the rate;
//   the line editor never changes it), and its quantity is what the goods' timing rule
//   bills for the span from kssj to jssj (0 while jssj is empty). A sale takes timed lines
//   only from the hung bill it settles, with the start they were hung with. Anything else
//   is refused, naming the goods.
// - The total is the lines' amounts rounded to the shop's decimals as the dialog rounds
//   them; with ModMoney the cashier may type a lower one (the difference is EraseMoney, the
//   lines less the total). A return gives back at most what its lines are worth, and has
//   lines. The tenders add up to the total: what the named parts leave is the part paid
//   with points, whose points (Ajfje) are Int(part x Sys_Setup.Integral), and only when the
//   shop takes points.
// - The points the bill earns, and the remainder below one point it leaves, are worked out
//   by the dialog's rules from the server's settings, the member's level and carried
//   remainder, the special goods and their points, the pay choice and the parts paid with
//   points and vouchers. The till's figure is stored when it is the same. An operator who
//   may type the points rate (cashier flag 4) may send another figure, up to what the
//   smallest rate (0.01) gives; otherwise the server's figure is stored, since the till's
//   inputs may be out of date (settings changed since it started, a line edited after it was
//   added). The walk-in member earns none.
// - Stocked goods (Stock_State 0) leave stock on a sale and come back on a return, by the
//   goods' kind alone, whichever list the line came in (MoveStock); with MinusStock off a
//   sale may not take more than is in stock. Each line keeps what it moved (Stock_Moved),
//   which is what a delete gives back.
// - A sale to a member takes no more of a goods than its purchase limit leaves the member
//   for the period (PurchaseLimit), timed lines included; the walk-in member has no limit.
//   The refusal's text, which names the goods and what is left, comes back in AMsg.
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
#include "rules/SaleResult.h"
#include "rules/TimedGoods.h"
#include "server/methods/MemberFigures.h"
#include "server/methods/MethodRights.h"
#include "server/methods/Methods.h"
#include "server/methods/PurchaseLimit.h"
#include "server/methods/Quantity.h"
#include "server/methods/SaleFigures.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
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
    NoRight = -13,
    OverLimit = -14,
    NoSuchLevel = -15,
};

QString resultText(SaveResult r) { return SaleResult::text(int(r)); }

// A refusal inside a save rolls the transaction back and becomes the result; its detail says
// what exactly, for the log and Result_Str.
QString refusalText(const Refusal &r)
{
    const QString text = resultText(SaveResult(r.result));
    return r.detail.isEmpty() ? text : text + QStringLiteral("：") + r.detail;
}
const QString StoredValueChoice = QStringLiteral("储值卡结帐");   // the pay text of the stored-value radio


// Widths of the texts as the bill packets and the tables hold them (bytes in GBK).
constexpr int CardWidth = 50;
constexpr int GoodsIdWidth = 50;
constexpr int UnitWidth = 20;
constexpr int TimeWidth = 20;
constexpr int RemarkWidth = 200;
constexpr int BranchWidth = 200;
constexpr int PayTextWidth = 50;

Currency amountOf(double v, const QString &what)
{
    if (!std::isfinite(v) || v < 0 || v > 1e12)
        throw Refusal{BadAmount, QStringLiteral("%1不正确").arg(what)};
    return Currency::fromDouble(v);
}

// Points travel as doubles; a number of points is whole.
qint64 pointsOf(double v, const QString &what)
{
    if (!std::isfinite(v) || v < 0 || v > double(MaxPointsOrUses) || v != std::floor(v))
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
    double zje = 0;       // the line's amount as the dialog sums it
    QString start, end;   // timed lines
    bool timed = false;
    int row = 0;          // 1-based within its list
    Currency rounded;     // the quantity as the server counts it (Quantity::rounded)

    Currency quantity() const { return rounded; }
    Currency value() const { return quantity() * Currency::fromDouble(memberPrice); }
    // What the line's amount (zje) must come to: the one quantity times the member price.
    double sum() const { return quantity().toDouble() * memberPrice; }
};

QString lineName(const Line &l)
{
    return QStringLiteral("%1第%2行").arg(l.timed ? QStringLiteral("计时商品明细") : QStringLiteral("商品明细")).arg(l.row);
}

// The lines of a packet as the sale dialog builds them (ordinary or timed lines). A missing
// column, a text that is not a number, an over-wide text, a negative figure or one above the
// server's limits refuses the bill; so do more lines than `room` left for this packet.
std::vector<Line> linesOf(const QByteArray &packet, bool timed, const QString &what, const MethodLimits &limits, int room)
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
    if (ds.RecordCount() > room)
        throw Refusal{BadLines, QStringLiteral("一张单据最多%1行商品").arg(limits.maxBillLines)};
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
              amount = column("Amount", true), rebate = column("Rebate", true), memberPrice = column("Member_Price", true),
              zje = column("zje", true);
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
        l.timed = timed;
        l.row = ds.RecNo();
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
        l.zje = number(zje, "zje");
        if (Currency::fromDouble(l.price) > limits.amounts.price || Currency::fromDouble(l.memberPrice) > limits.amounts.price)
            throw Refusal{BadLines, QStringLiteral("%1第%2行单价超过上限%3").arg(what).arg(ds.RecNo())
                                        .arg(TextFormat::money2(limits.amounts.price))};
        if (l.amount > limits.amounts.quantity)
            throw Refusal{BadLines, QStringLiteral("%1第%2行数量超过上限%3").arg(what).arg(ds.RecNo())
                                        .arg(TextFormat::floatToStr(limits.amounts.quantity))};
        l.rounded = Quantity::rounded(l.amount);
        // A timed line is 0 until its end is known; its quantity is checked against its span.
        if (!timed && l.rounded == Currency())
            throw Refusal{BadLines, QStringLiteral("%1第%2行数量不能为0").arg(what).arg(ds.RecNo())};
        if (timed) {
            l.start = text(start, TimeWidth, "kssj");
            l.end = text(end, TimeWidth, "jssj");
        }
        lines.push_back(l);
    }
    return lines;
}

std::vector<Line> allLines(const QByteArray &ordinary, const QByteArray &timed, const MethodLimits &limits)
{
    std::vector<Line> lines = linesOf(ordinary, false, QStringLiteral("商品明细"), limits, limits.maxBillLines);
    const std::vector<Line> t = linesOf(timed, true, QStringLiteral("计时商品明细"), limits,
                                        limits.maxBillLines - int(lines.size()));
    lines.insert(lines.end(), t.begin(), t.end());
    return lines;
}

// --- the bill ---

enum class Kind { Sale, Return, Hung };

struct Bill
{
    Kind kind = Kind::Sale;
    QString memberId, subCard, remark, branch, takenHungId, payText;
    Currency total, stored, cash, card, voucher, alipay, wechat, other;
    qint64 pointsPaid = 0;
    qint64 pointsEarned = 0;   // as the till worked them out
    Currency remainder;        // as the till worked it out
    std::vector<Line> lines;
};

struct MemberRow
{
    bool autoUp = false;
    QString introducer;
    QString level;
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
        m_now = now;
        m_today = now.date();
        m_walkIn = m_bill.memberId == WalkIn;
        // The branch names the shop the takings count for in every chain statistic: one of ours.
        if (!m_s.scalar(QStringLiteral("SELECT 1 FROM ChainSet WHERE Chain_Name = ?"), {m_bill.branch}).isValid())
            throw Refusal{BadText, QStringLiteral("分店“%1”不存在").arg(m_bill.branch)};
        const MemberRow member = findMember();
        if (m_walkIn && (m_bill.stored.raw() != 0 || m_bill.pointsPaid != 0))
            throw Refusal{BadAmount, QStringLiteral("散客不能用储值卡或积分结帐")};
        checkTenderLimits();
        m_rules = SaleFigures::readRules(m_s, m_today);
        priceLines(member);
        if (m_bill.kind == Kind::Sale && !m_walkIn)
            checkPurchaseLimits();
        checkTotal();
        if (m_bill.kind != Kind::Hung) {
            checkTenders();
            workOutPoints(member);
        }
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
            QStringLiteral("SELECT M_State, AutoUp, M_Introducer, Remain_Money, M_Integral, Intro_Integral, C_R_Name, End_Data "
                           "FROM Member WHERE M_id = ?"),
            {m_bill.memberId});
        if (r.isEmpty())
            throw Refusal{NoSuchMember, m_bill.memberId};
        const CardState state = CardStateOf(m_bill.memberId, r[0][0].toInt(), r[0][7].toString());
        if (state == CardState::Expired)
            throw Refusal{MemberDisabled, QStringLiteral("到期日期%1已过").arg(r[0][7].toString())};
        if (state != CardState::Usable)
            throw Refusal{MemberDisabled, m_bill.memberId};
        if (!m_bill.subCard.isEmpty()
            && !m_s.scalar(QStringLiteral("SELECT 1 FROM Child_Member WHERE C_M_ID = ? AND M_ID = ?"),
                           {m_bill.subCard, m_bill.memberId}).isValid())
            throw Refusal{NoSuchMember, QStringLiteral("子卡“%1”不属于会员“%2”").arg(m_bill.subCard, m_bill.memberId)};
        return MemberRow{r[0][1].toInt() != 0, r[0][2].toString().trimmed(), r[0][6].toString(),
                         Currency::fromDouble(r[0][3].toDouble()), r[0][4].toLongLong(), r[0][5].toLongLong()};
    }

    void checkTenderLimits() const
    {
        const Currency most = m_ctx.limits.amounts.tender;
        const Bill &b = m_bill;
        const std::pair<Currency, const char *> parts[] = {
            {b.stored, "储值卡金额"}, {b.cash, "现金金额"},   {b.card, "信用卡金额"}, {b.voucher, "代金券金额"},
            {b.alipay, "支付宝金额"}, {b.wechat, "微信金额"}, {b.other, "其它金额"},
        };
        for (const auto &[amount, what] : parts) {
            if (amount > most)
                throw Refusal{BadAmount, QStringLiteral("%1超过上限%2").arg(QString::fromUtf8(what), TextFormat::money2(most))};
        }
    }

    // The lines of the hung bill this one replaces, as they were hung.
    std::vector<Line> takenHungLines()
    {
        std::vector<Line> lines;
        if (m_bill.takenHungId.isEmpty())
            return lines;
        for (const QVariantList &r : m_s.rows(QStringLiteral("SELECT G_id, Price, Rebate, Member_Price, Jssp_Kssj "
                                                             "FROM StockChange WHERE Consume_id = ? AND State = 2"),
                                              {m_bill.takenHungId})) {
            Line l;
            l.gId = r[0].toString();
            l.price = r[1].toDouble();
            l.rebate = r[2].toDouble();
            l.memberPrice = r[3].toDouble();
            l.start = r[4].toString();
            lines.push_back(l);
        }
        return lines;
    }

    static bool samePrice(const Line &l, Currency salePrice, double rate, Currency memberPrice)
    {
        return Currency::fromDouble(l.price) == salePrice && Currency::fromDouble(l.memberPrice) == memberPrice
            && std::fabs(l.rebate - rate) < 1e-9;
    }

    // Reads the goods of every line and checks its price and amount.
    void priceLines(const MemberRow &member)
    {
        m_level = SaleFigures::readLevel(m_s, member.level);
        // A level deleted behind the till's back prices nothing: no default rate or points.
        if (!m_level.exists)
            throw Refusal{NoSuchLevel, member.level};
        const std::vector<Line> hung = takenHungLines();
        std::optional<bool> mayChangePrices;
        for (const Line &l : m_bill.lines) {
            SaleFigures::Goods g;
            if (!SaleFigures::readGoods(m_s, l.gId, &g))
                throw Refusal{NoSuchGoods, l.gId};
            m_goods.push_back(g);
            const SaleFigures::LinePrice p = SaleFigures::priceOf(m_s, g, m_level, l.timed, m_today);
            const bool asHung = std::any_of(hung.begin(), hung.end(), [&](const Line &h) {
                return h.gId.compare(l.gId, Qt::CaseInsensitive) == 0
                    && samePrice(l, Currency::fromDouble(h.price), h.rebate, Currency::fromDouble(h.memberPrice));
            });
            if (l.timed)
                checkTimed(l, g, hung);
            if (!samePrice(l, p.salePrice, p.rate, p.memberPrice) && !asHung) {
                // Timed lines are never edited: their price is the goods' timed price.
                if (l.timed)
                    throw Refusal{BadLines, QStringLiteral("%1商品“%2”的价格不是计时单价%3")
                                                .arg(lineName(l), l.gId, TextFormat::money2(p.memberPrice))};
                if (!mayChangePrices)
                    mayChangePrices = holdsRight(m_ctx, {Rights::M_Consume::ChangePrice});
                if (!*mayChangePrices)
                    throw Refusal{NoRight, QStringLiteral("%1商品“%2”的价格不是会员价%3，改价需要权限")
                                               .arg(lineName(l), l.gId, TextFormat::money2(p.memberPrice))};
                if (std::fabs(l.memberPrice - l.rebate * l.price) > 0.00005)
                    throw Refusal{BadLines, QStringLiteral("%1的会员价不等于单价乘折扣率").arg(lineName(l))};
            }
            if (std::fabs(l.zje - l.sum()) > 0.00005 + 1e-12 * std::fabs(l.zje))
                throw Refusal{BadLines, QStringLiteral("%1的金额不等于数量乘会员价").arg(lineName(l))};
        }
    }

    // A timed line is timed goods, billed for its span by the goods' timing rule: 0 until its
    // end is set. A sale takes timed lines only from the hung bill it settles (the dialog can
    // only hang a bill that has one), each with the start it was hung with.
    static constexpr qint64 TimedClockSkewSeconds = 5 * 60;   // a till's clock ahead of the server's
    static constexpr qint64 TimedRecentSeconds = 30 * 60;     // from taking a line down to saving it

    void checkTimed(const Line &l, const SaleFigures::Goods &g, const std::vector<Line> &hung) const
    {
        if (g.stockState != TimedGoods::StockState)
            throw Refusal{BadLines, QStringLiteral("%1商品“%2”不是计时商品").arg(lineName(l), l.gId)};
        const QDateTime start = TextFormat::parseDateTime(l.start);
        if (!start.isValid())
            throw Refusal{BadLines, QStringLiteral("%1的开始时间“%2”不正确").arg(lineName(l), l.start)};
        // The times are the till's clock, a few minutes from the server's at most: a start is
        // when the line was hung (kept as it was when its bill is hung again or settled), an
        // end when the bill was taken back, moments before it is settled.
        // A hung bill that is gone (settled by another till meanwhile) is refused as such when
        // its successor replaces it.
        const bool hungGone = !m_bill.takenHungId.isEmpty() && hung.empty();
        const bool keptFromHung = hungGone || std::any_of(hung.begin(), hung.end(), [&](const Line &h) {
            return h.gId.compare(l.gId, Qt::CaseInsensitive) == 0 && h.start == l.start;
        });
        // Hung again, a line keeps its start: a start of the bill it replaces that no line
        // keeps any more was moved.
        if (!keptFromHung && m_bill.kind == Kind::Hung) {
            for (const Line &h : hung) {
                if (h.gId.compare(l.gId, Qt::CaseInsensitive) == 0
                    && std::none_of(m_bill.lines.begin(), m_bill.lines.end(), [&](const Line &o) {
                           return o.timed && o.gId.compare(h.gId, Qt::CaseInsensitive) == 0 && o.start == h.start;
                       }))
                    throw Refusal{BadLines, QStringLiteral("%1商品“%2”的开始时间应为挂单时的“%3”").arg(lineName(l), l.gId, h.start)};
            }
        }
        if (start.secsTo(m_now) < -TimedClockSkewSeconds
            || (!keptFromHung && start.secsTo(m_now) > TimedRecentSeconds))
            throw Refusal{BadLines, QStringLiteral("%1的开始时间“%2”与服务器时间%3不符")
                                        .arg(lineName(l), l.start, TextFormat::dateTimeText(m_now))};
        double billed = 0;
        if (!l.end.isEmpty()) {
            const QDateTime end = TextFormat::parseDateTime(l.end);
            if (!end.isValid())
                throw Refusal{BadLines, QStringLiteral("%1的结束时间“%2”不正确").arg(lineName(l), l.end)};
            if (end < start)
                throw Refusal{BadLines, QStringLiteral("%1的结束时间“%2”早于开始时间“%3”").arg(lineName(l), l.end, l.start)};
            if (end.secsTo(m_now) < -TimedClockSkewSeconds || end.secsTo(m_now) > TimedRecentSeconds)
                throw Refusal{BadLines, QStringLiteral("%1的结束时间“%2”与服务器时间%3不符，请重新取单")
                                            .arg(lineName(l), l.end, TextFormat::dateTimeText(m_now))};
            billed = TimedGoods::billableQuantity(g.timingRule, start.secsTo(end) / 60);
        }
        if (Quantity::rounded(billed) != l.quantity())
            throw Refusal{BadLines, QStringLiteral("%1商品“%2”的数量应为%3")
                                        .arg(lineName(l), l.gId, TextFormat::floatToStr(billed))};
        if (m_bill.kind == Kind::Sale && !keptFromHung)
            throw Refusal{BadLines, QStringLiteral("%1商品“%2”不在所结帐的挂单中").arg(lineName(l), l.gId)};
    }

    // Timed lines count too: their hours are what the member takes of the goods.
    void checkPurchaseLimits()
    {
        std::vector<PurchaseLimit::Wanted> wanted;
        for (size_t i = 0; i < m_bill.lines.size(); ++i)
            wanted.push_back({m_goods[i].id, m_bill.lines[i].quantity()});
        const QString over = PurchaseLimit::check(m_s, m_bill.memberId, m_today, wanted);
        if (!over.isEmpty())
            throw Refusal{OverLimit, over};
    }

    // The total is the lines' as the dialog rounds it, or (ModMoney) a lower one typed.
    void checkTotal()
    {
        // The lines' amounts as the dialog summed them, each checked against the one quantity.
        double ordinary = 0, timed = 0;
        for (const Line &l : m_bill.lines)
            (l.timed ? timed : ordinary) += l.zje;
        const Currency lines = SaleFigures::billTotal(ordinary + timed, m_rules.precision);
        const Currency total = m_bill.total;
        if (m_rules.modMoney ? total > lines : total != lines)
            throw Refusal{BadAmount, QStringLiteral("应收金额%1与商品金额%2不符").arg(total.toString(), lines.toString())};
        if (m_bill.kind == Kind::Return && m_bill.lines.empty())
            throw Refusal{BadLines, QStringLiteral("退货单没有商品")};
    }

    // The parts named add up to the total at most; the rest is paid with points.
    void checkTenders()
    {
        const Bill &b = m_bill;
        const Currency named = b.stored + b.cash + b.card + b.voucher + b.alipay + b.wechat + b.other;
        if (named > b.total)
            throw Refusal{BadAmount, QStringLiteral("付款合计%1超过应收金额%2").arg(named.toString(), b.total.toString())};
        m_pointsPart = b.total - named;
        if (m_pointsPart != Currency() && (!m_rules.pointsPay || m_rules.pointsPerYuan <= 0))
            throw Refusal{BadAmount, QStringLiteral("付款合计%1少于应收金额%2").arg(named.toString(), b.total.toString())};
        const qint64 needed = SaleFigures::pointsFor(m_pointsPart, m_rules.pointsPerYuan);
        if (b.pointsPaid != needed)
            throw Refusal{BadAmount, QStringLiteral("积分结帐%1元应为%2积分，收到%3积分")
                                         .arg(m_pointsPart.toString()).arg(needed).arg(b.pointsPaid)};
    }

    void workOutPoints(const MemberRow &member)
    {
        if (m_walkIn)
            return;   // the walk-in member earns no points
        const Bill &b = m_bill;
        SaleFigures::PointsInput in;
        in.total = b.total;
        in.rate = m_rules.rateMode == 1 ? m_rules.shopRate : m_level.pointsRate;
        // A taken hung bill is a sale like any other: hanging it left the remainder untouched.
        const Currency carried = m_rules.addConsume ? member.remainder : Currency();
        in.carried = carried;
        double special = 0;
        for (size_t i = 0; i < b.lines.size(); ++i) {
            if (b.lines[i].timed)
                continue;
            if (m_goods[i].special)
                special += b.lines[i].zje;
            in.specialPoints += double(m_goods[i].linePoints) * b.lines[i].quantity().toDouble();
        }
        in.specialAmount = Currency::fromDouble(special);
        in.storedValue = b.payText == StoredValueChoice;
        in.previous = b.kind == Kind::Sale ? carried : Currency();
        in.pointsPart = m_pointsPart;
        in.voucherPart = b.voucher;
        const SaleFigures::Points server = SaleFigures::billPoints(m_rules, in);
        m_earned = server.earned;
        m_remainder = server.remainder;
        if (b.pointsEarned == server.earned)
            return;
        if (holdsRight(m_ctx, {Rights::M_Consume::ChangePointsRate})
            && b.pointsEarned <= std::max(server.earned, SaleFigures::mostPoints(m_rules, in))) {
            m_earned = b.pointsEarned;
            if (b.remainder <= b.total + carried)
                m_remainder = b.remainder;
            return;
        }
        qInfo().noquote() << "bill points of" << b.memberId << "worked out by the server:" << server.earned
                          << "instead of the till's" << b.pointsEarned;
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
        const bool limitStock = m_bill.kind == Kind::Sale && m_s.scalar(QStringLiteral("SELECT MinusStock FROM Sys_Setup")).toInt() == 0;
        const int state = m_bill.kind == Kind::Return ? 3 : 2;
        const QString stateText = m_bill.kind == Kind::Return ? QStringLiteral("销售退货")
                                  : m_bill.kind == Kind::Hung ? QStringLiteral("商品挂单")
                                                              : QStringLiteral("商品销售");
        const bool in = m_bill.kind == Kind::Return;
        for (size_t i = 0; i < m_bill.lines.size(); ++i) {
            const Line &l = m_bill.lines[i];
            const SaleFigures::Goods &g = m_goods[i];
            const Currency quantity = l.quantity();
            const bool moves = m_bill.kind != Kind::Hung && g.stockState == 0 && quantity != Currency();
            const Currency moved = !moves ? Currency() : in ? quantity : -quantity;
            if (moves && !MoveStock(m_s, g.id, moved, !limitStock))
                throw Refusal{NotEnoughStock, l.gId};
            m_s.exec(QStringLiteral("INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Rebate, Member_Price, "
                                    "Amount_IN, Amount_OUT, Profit, Consume_id, M_id, U_Name, Bz, C_Name, S_G_Unit, Jssp_Kssj, "
                                    "Jssp_Jssj, Stock_Moved) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {state, stateText, m_time, g.id, Currency::fromDouble(l.price).toDouble(), l.rebate,
                      Currency::fromDouble(l.memberPrice).toDouble(), in ? quantity.toDouble() : 0.0,
                      in ? 0.0 : quantity.toDouble(), g.cost.toDouble(), m_id, m_bill.memberId, m_ctx.operatorName,
                      m_bill.remark, m_bill.branch, l.unit, l.start, l.end, moved.toDouble()});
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
                               "WHERE M_id = ?7 AND round(M_Money, 4) >= ?1 AND M_Integral >= ?3 AND (?2 <= ?3 OR M_Integral + ?2 - ?3 <= ?8)"),
                {b.stored.toDouble(), m_earned, b.pointsPaid, b.total.toDouble(), m_time, m_remainder.toDouble(), b.memberId,
                 MaxPointsOrUses});
            if (changed != 1) {
                const QList<QVariantList> r = m_s.rows(QStringLiteral("SELECT M_Money, M_Integral FROM Member WHERE M_id = ?"), {b.memberId});
                if (r.isEmpty())
                    throw Refusal{NoSuchMember, b.memberId};
                if (Currency::fromDouble(r[0][0].toDouble()) < b.stored)
                    throw Refusal{NotEnoughMoney, b.memberId};
                if (r[0][1].toLongLong() < b.pointsPaid)
                    throw Refusal{NotEnoughPoints, b.memberId};
                throw Refusal{BadAmount, QStringLiteral("会员积分将超过%1").arg(MaxPointsOrUses)};
            }
            return m_earned;
        }
        // The points the sale earned come back from what the member holds, at most all of it.
        const qint64 takenBack = std::min(m_earned, member.points + b.pointsPaid);
        const int changed = m_s.exec(
            QStringLiteral("UPDATE Member SET M_Money = round(M_Money + ?1, 4), M_Integral = M_Integral + ?2 - ?3, "
                           "M_Consume = round(M_Consume - ?4, 4), Intro_Integral = Intro_Integral - ?3 "
                           "WHERE M_id = ?5 AND M_Integral + ?2 >= ?3 AND (?2 <= ?3 OR M_Integral + ?2 - ?3 <= ?6)"),
            {b.stored.toDouble(), b.pointsPaid, takenBack, b.total.toDouble(), b.memberId, MaxPointsOrUses});
        if (changed != 1)
            throw Refusal{member.points + b.pointsPaid - takenBack > MaxPointsOrUses ? BadAmount : NotEnoughPoints, b.memberId};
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
            sum += l.value();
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
    QDateTime m_now;
    QDate m_today;
    bool m_walkIn = false;
    SaleFigures::Rules m_rules;
    SaleFigures::Level m_level;
    std::vector<SaleFigures::Goods> m_goods;   // of each line, in order
    Currency m_pointsPart;                     // the part paid with points
    qint64 m_earned = 0;                       // points the bill is saved with
    Currency m_remainder;                      // remainder it leaves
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
        // A balance, stock, purchase limit or hung bill that does not allow the bill is the
        // cashier's business; anything else points at a till sending what it should not.
        if (r.result < HungBillGone && r.result != OverLimit)
            qInfo().noquote() << method << "refused:" << refusalText(r);
        *reason = refusalText(r);
        return SaveResult(r.result);
    } catch (const StoreError &e) {
        qWarning().noquote() << method << "failed:" << e.message();
        *reason = resultText(StoreFailed);
        return StoreFailed;
    } catch (const std::overflow_error &) {   // amounts whose products leave the money range
        qInfo().noquote() << method << "refused: amounts out of range";
        *reason = resultText(BadAmount);
        return BadAmount;
    }
}

// The parameters the sale and the return share.
template <const MethodList::Method &M>
void commonHeader(const MethodArgs<M> &p, Bill &b)
{
    b.memberId = checkedText(arg<"AM_Id">(p).trimmed(), CardWidth, BadText, QStringLiteral("会员卡号"));
    b.remark = checkedText(arg<"ABz">(p).trimmed(), RemarkWidth, BadText, QStringLiteral("备注"));
    b.subCard = checkedText(arg<"AC_M_ID">(p).trimmed(), CardWidth, BadText, QStringLiteral("子卡号"));
    b.payText = checkedText(arg<"AFkfs">(p).trimmed(), PayTextWidth, BadText, QStringLiteral("付款方式"));
    b.branch = checkedText(arg<"AC_Name">(p).trimmed(), BranchWidth, BadText, QStringLiteral("分店名称"));
    if (b.memberId.isEmpty())
        throw Refusal{NoSuchMember, {}};
}

// The points of the bill as the till sends them: a number that Trunc makes whole.
qint64 tillPoints(double jf)
{
    if (!std::isfinite(jf) || jf < 0 || jf > double(MaxPointsOrUses))
        throw Refusal{BadAmount, QStringLiteral("本次积分不正确")};
    return Delphi::Trunc(jf);
}

// A saved bill's answer: its figures and its member's, and its lines for a till that prints
// its receipt, all read in the save's transaction.
void answerSaved(ServerContext &ctx, const QString &id, bool forReceipt)
{
    AnswerBillFigures(ctx, id);
    if (forReceipt)
        AnswerBillLines(ctx, id);
}

// SaveConsume(AOptDatetime, ACzy, AM_Id, AC_B_Name, ABz, AC_M_ID, AFkfs, AC_R_Name, AMC, AC_Name,
//   ATemp_ID, Axfze, AYsze, ACzk, Axj, Axyk, Ajfje, jf, ASyje, Vspxx, &Consume_id, AMsg, AShow,
//   APrintFlag, FK_Djq, FK_Zfb, FK_Wx, FK_Qt, Vjssp)
QCborValue saveConsume(ServerContext &ctx, MethodArgs<MethodList::SaveConsume> &p)
{
    QString id, reason;
    const SaveResult r = saveBill(ctx, "SaveConsume", [&] {
        Bill b;
        b.kind = Kind::Sale;
        commonHeader(p, b);
        b.takenHungId = checkedText(arg<"ATemp_ID">(p).trimmed(), CardWidth, BadText, QStringLiteral("挂单号"));
        amountOf(arg<"Axfze">(p), QStringLiteral("消费总额"));
        b.total = amountOf(arg<"AYsze">(p), QStringLiteral("应收金额"));
        b.stored = amountOf(arg<"ACzk">(p), QStringLiteral("储值卡金额"));
        b.cash = amountOf(arg<"Axj">(p), QStringLiteral("现金金额"));
        b.card = amountOf(arg<"Axyk">(p), QStringLiteral("信用卡金额"));
        b.pointsPaid = pointsOf(arg<"Ajfje">(p), QStringLiteral("积分结帐的积分"));
        b.pointsEarned = tillPoints(arg<"jf">(p));
        b.remainder = amountOf(arg<"ASyje">(p), QStringLiteral("积分余额"));
        b.voucher = amountOf(arg<"FK_Djq">(p).toDouble(), QStringLiteral("代金券金额"));
        b.alipay = amountOf(arg<"FK_Zfb">(p).toDouble(), QStringLiteral("支付宝金额"));
        b.wechat = amountOf(arg<"FK_Wx">(p).toDouble(), QStringLiteral("微信金额"));
        b.other = amountOf(arg<"FK_Qt">(p).toDouble(), QStringLiteral("其它金额"));
        b.lines = allLines(arg<"Vspxx">(p), arg<"Vjssp">(p), ctx.limits);
        return b;
    }, &id, &reason);
    setArg<"Consume_id">(p, r == Saved ? id : QString());
    // The code alone cannot say which goods and how many are left, or which level is gone.
    setArg<"AMsg">(p, r == OverLimit || r == NoSuchLevel ? reason : QString());
    if (r == Saved)
        answerSaved(ctx, id, arg<"APrintFlag">(p));
    return r;
}

// SaveReturn(AOptDatetime, ACzy, AM_Id, AC_B_Name, ABz, AC_M_ID, AFkfs, AC_R_Name, AMC, AC_Name,
//   Axfze, AYsze, ACzk, Axj, Axyk, Ajfje, jf, ASyje, AKnje, AHyjf, Adjq, AZfz, AWx, AQt, V, AMsg,
//   AShow, APrintFlag, &Consume_id). Amounts arrive positive; AKnje and AHyjf are not used.
QCborValue saveReturn(ServerContext &ctx, MethodArgs<MethodList::SaveReturn> &p)
{
    QString id, reason;
    const SaveResult r = saveBill(ctx, "SaveReturn", [&] {
        Bill b;
        b.kind = Kind::Return;
        commonHeader(p, b);
        amountOf(arg<"Axfze">(p), QStringLiteral("消费总额"));
        b.total = amountOf(arg<"AYsze">(p), QStringLiteral("应收金额"));
        b.stored = amountOf(arg<"ACzk">(p), QStringLiteral("储值卡金额"));
        b.cash = amountOf(arg<"Axj">(p), QStringLiteral("现金金额"));
        b.card = amountOf(arg<"Axyk">(p), QStringLiteral("信用卡金额"));
        b.pointsPaid = pointsOf(arg<"Ajfje">(p), QStringLiteral("积分结帐的积分"));
        b.pointsEarned = tillPoints(arg<"jf">(p));
        amountOf(arg<"ASyje">(p), QStringLiteral("积分余额"));
        b.voucher = amountOf(arg<"Adjq">(p), QStringLiteral("代金券金额"));
        b.alipay = amountOf(arg<"AZfz">(p), QStringLiteral("支付宝金额"));
        b.wechat = amountOf(arg<"AWx">(p), QStringLiteral("微信金额"));
        b.other = amountOf(arg<"AQt">(p), QStringLiteral("其它金额"));
        b.lines = linesOf(arg<"V">(p), false, QStringLiteral("商品明细"), ctx.limits, ctx.limits.maxBillLines);
        return b;
    }, &id, &reason);
    setArg<"Consume_id">(p, r == Saved ? id : QString());
    if (r == Saved)
        answerSaved(ctx, id, arg<"APrintFlag">(p));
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
    b.memberId = checkedText(field("M_id").AsString().trimmed(), CardWidth, BadText, QStringLiteral("会员卡号"));
    b.remark = checkedText(field("Consume_BZ").AsString().trimmed(), RemarkWidth, BadText, QStringLiteral("备注"));
    b.subCard = checkedText(field("C_M_ID").AsString().trimmed(), CardWidth, BadText, QStringLiteral("子卡号"));
    b.takenHungId = checkedText(field("id").AsString().trimmed(), CardWidth, BadText, QStringLiteral("挂单号"));
    b.branch = checkedText(field("C_Name").AsString().trimmed(), BranchWidth, BadText, QStringLiteral("分店名称"));
    const TField debt = field("Debt");
    if (debt.DataType() != FieldType::Float && debt.DataType() != FieldType::Currency && debt.DataType() != FieldType::Integer)
        throw Refusal{BadLines, QStringLiteral("挂单信息字段“Debt”的类型不正确")};
    b.total = amountOf(debt.AsFloat(), QStringLiteral("挂单金额"));
    if (b.memberId.isEmpty())
        throw Refusal{NoSuchMember, {}};
}

// Save_Gd(&Result_Str, djxx, spxx, jssp)
QCborValue saveHung(ServerContext &ctx, MethodArgs<MethodList::Save_Gd> &p)
{
    QString id, reason;
    const SaveResult r = saveBill(ctx, "Save_Gd", [&] {
        Bill b;
        b.kind = Kind::Hung;
        hungHeader(arg<"djxx">(p), b);
        b.lines = allLines(arg<"spxx">(p), arg<"jssp">(p), ctx.limits);
        if (b.lines.empty())
            throw Refusal{BadLines, QStringLiteral("挂单没有商品")};
        return b;
    }, &id, &reason);
    setArg<"Result_Str">(p, reason);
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
    Store &s = ctx.store;
    const QList<QVariantList> reached = s.rows(
        QStringLiteral("SELECT r.C_R_Name, r.C_Up FROM Rebate_Card r JOIN Member m ON m.M_id = ? "
                       "WHERE r.C_Up <= m.M_Consume AND m.M_Consume <= r.C_Down ORDER BY r.C_Up DESC LIMIT 1"),
        {memberId});
    if (reached.isEmpty())
        return;   // outside every range: the level stays
    // Where the member's own level starts; a level without a range row ranks below every range.
    const QVariant own = s.scalar(QStringLiteral("SELECT max(r.C_Up) FROM Rebate_Card r JOIN Member m ON m.M_id = ? "
                                                 "WHERE r.C_R_Name = m.C_R_Name"),
                                  {memberId});
    if (own.isValid() && !own.isNull() && Currency::fromDouble(own.toDouble()) >= Currency::fromDouble(reached[0][1].toDouble()))
        return;
    s.exec(QStringLiteral("UPDATE Member SET C_R_Name = ? WHERE M_id = ?"), {reached[0][0], memberId});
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
    if (!s.scalar(QStringLiteral("SELECT 1 FROM Member WHERE M_id = ?"), {introducer}).isValid())
        return 0;   // the introducer's card is gone: nobody to credit
    if (s.exec(QStringLiteral("UPDATE Member SET M_Integral = M_Integral + ?1 WHERE M_id = ?2 AND (?1 <= 0 OR M_Integral + ?1 <= ?3)"),
               {change, introducer, MaxPointsOrUses}) != 1)
        throw StoreError(QStringLiteral("介绍人%1的积分超出范围").arg(introducer));
    s.exec(QStringLiteral("INSERT INTO M_Integral (M_id, Date_Time, Integral, U_Name, Integral_bz) VALUES (?, ?, ?, ?, ?)"),
           {introducer, time, change, ctx.operatorName, note});
    return change;
}

void registerSaleMethods(MethodTable &t)
{
    t.add<MethodList::SaveConsume>(MethodWork::Change, MethodRight::anyOf({Rights::M_Consume::Sale}), saveConsume);
    t.add<MethodList::SaveReturn>(MethodWork::Change, MethodRight::anyOf({Rights::M_Consume::Return}), saveReturn);
    // The sale dialog hangs its bill.
    t.add<MethodList::Save_Gd>(
        MethodWork::Change, MethodRight::anyOf({Rights::M_Consume::Sale, Rights::M_Consume::Return}),
        saveHung);
}
