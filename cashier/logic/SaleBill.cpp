/*
 * Implements SaleBill. The bill is built from a SaleOpening and a snapshot of the settings, and
 * its lines are added, edited and deleted through SaleLines. recomputePoints pushes the total to
 * the pole display and derives the bill's points. checkout turns the checked pay radio into pay
 * fields and saves the bill as hung, as a sale or as a return. Joint checkout loops on the joint
 * prompt until the parts pass, then charges any scan-to-pay parts; these stay in m_collected until
 * a save carries their order ids in the remark. checkout reads the stored m_total, m_jf and
 * m_syje, so these must be current before it is called.
 */
#include "cashier/logic/SaleBill.h"

#include "cashier/logic/JointTender.h"
#include "core/logic/session/U_Public.h"
#include "core/logic/util/AmountBounds.h"
#include "platform/msg/Msg.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

namespace {

const QString NoCard = QStringLiteral("无");
const QString CollectedOnlyJoint = QStringLiteral("本单已扫码收款，请用联合结帐完成本单");
const QString RemarkTooLong = QStringLiteral("备注太长，单据记不下扫码支付的订单号");

// Sets the order in which scan channels are charged and named in the remark: Alipay before Wechat.
constexpr PayChannel Channels[] = {PayChannel::Alipay, PayChannel::Wechat};

} // namespace

SaleSettings CurrentSaleSettings()
{
    // The shared state is read under its read lock. The lock is released before amountLimits,
    // which is not read under it.
    QReadLocker lock(&StateLock());
    SaleSettings s;
    s.minusStock = MinusStock;
    s.intConsume = Int_Consume;
    s.modMoney = ModMoney;
    // A zero or negative Decimal_Digits gives whole-unit totals.
    s.precision = Decimal_Digits > 0 ? Decimal_Digits : 0;
    s.formula = M_Integral;
    s.diploid = Diploid;
    s.integral = Integral;
    lock.unlock();
    s.limits = SessionConfig::amountLimits();
    return s;
}

SaleBill::SaleBill(SaleOpening opening, SaleSettings settings, std::shared_ptr<PoleDisplay> display)
    : m_opening(std::move(opening)), m_settings(settings),
      m_display(display ? std::move(display) : std::make_shared<NullPoleDisplay>()),
      m_pointsRate(m_opening.pointsRate)
{
    // The radios are set first. The opening lines below are appended directly, not through add, so
    // timed opening lines leave the radios as set here.
    openingRadios();
    // A sale starts from the remainder the member carries; a return from none.
    if (!returnMode())
        m_syje = m_opening.syje;
    for (const SaleLine &l : m_opening.lines)
        SaleLines::Append(m_lines.ordinary(), l);
    for (const SaleLine &l : m_opening.timedLines)
        SaleLines::Append(m_lines.timed(), l);
    // Both lists are left on their first record, so the current-line operations start from a
    // defined row.
    m_lines.ordinary().First();
    m_lines.timed().First();
    // Example: lines of 10.004 and 2 at precision 2 give a total of 12.00.
    m_total = m_lines.total(m_settings.precision);
}

void SaleBill::openingRadios()
{
    // Every radio starts enabled. Points then follow Int_Consume, and hanging is barred for a
    // return.
    m_enabled.fill(true);
    m_enabled[size_t(PayChoice::Points)] = m_settings.intConsume;
    m_enabled[size_t(PayChoice::Hang)] = !returnMode();
    const QString card = m_opening.storedValueName.trimmed();
    // A blank card name or the no-card marker chooses Cash; any other name chooses StoredValue.
    m_choice = (card.isEmpty() || card == NoCard) ? PayChoice::Cash : PayChoice::StoredValue;
}

AddOutcome SaleBill::add(const GoodsRow &goods, double quantity, const QDateTime &now)
{
    // The checks run in this order: sign, bound, a nonzero quantity for ordinary goods, timed
    // goods in a return, then stock counted with the quantity already on the bill.
    if (quantity < 0)
        return {AddOutcome::Refused, SaleText::NegativeQuantity, SaleFocus::Quantity};
    if (const QString over = AmountBounds::quantity(quantity, m_settings.limits.quantity); !over.isEmpty())
        return {AddOutcome::Refused, over, SaleFocus::Quantity};
    const bool timed = goods.Stock_State == StockKind::Timed;
    // Timed goods skip the zero-quantity check because their line starts with quantity 0.
    if (!timed && SaleText::NoQuantityIn(quantity))
        return {AddOutcome::Refused, SaleText::NoQuantity, SaleFocus::Quantity};
    if (timed && returnMode())
        return {AddOutcome::Refused, SaleText::TimedReturn, SaleFocus::Search};
    // quantityOf counts ordinary lines only. Example: 2 in stock, 1.5 already on the bill and 1
    // asked gives 2.5 > 2, so the add is refused.
    if (StockRefused(m_settings.minusStock, returnMode(), goods.Stock_State, goods.S_Amount, quantity,
                     m_lines.quantityOf(goods.G_id)))
        return {AddOutcome::Refused, SaleText::OverStock, SaleFocus::Quantity};
    try {
        // Nothing is appended unless the grade read and the pricing succeed.
        const GradePrice grade = ReadGradePrice(goods.G_id, m_opening.levelName);
        const LinePrice price = PriceOf(goods, grade, m_opening.dzl, now.date());
        if (timed) {
            SaleLines::Append(m_lines.timed(), TimedLine(goods, price, now));
            // A bill with a timed line can only be hung until it is taken back.
            m_choice = PayChoice::Hang;
            // Hang stays enabled and becomes the choice. Union and Points are disabled along with
            // the direct tenders, whatever Int_Consume says.
            for (PayChoice c : {PayChoice::StoredValue, PayChoice::Cash, PayChoice::CreditCard, PayChoice::Points,
                                PayChoice::Union})
                m_enabled[size_t(c)] = false;
        } else {
            SaleLines::Append(m_lines.ordinary(), OrdinaryLine(goods, price, quantity));
        }
    } catch (const DataSetError &e) {
        // A data-set error is shown here with the local prefix.
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
        return {AddOutcome::Failed, QString(), SaleFocus::Search};
    } catch (const PlatformError &) {
        // The failed read has been shown.
        return {AddOutcome::Failed, QString(), SaleFocus::Search};
    }
    return {AddOutcome::Added, QString(), SaleFocus::Search};
}

QString SaleBill::modifyStockCheck(double quantity)
{
    // Only a sale without negative stock is checked. The current record of the ordinary list is
    // the line being edited.
    if (m_settings.minusStock || returnMode())
        return QString();
    TClientDataSet &ds = m_lines.ordinary();
    const QString gid = ds.FieldByName(QStringLiteral("G_id")).AsString();
    TClientDataSet goods;
    if (!Select_SQL(GoodsStockQuery(gid), goods))
        throw PlatformError(QStringLiteral("读取商品库存失败"));
    // Goods no longer on file are not refused.
    if (goods.IsEmpty())
        return QString();
    goods.First();
    const double stock = goods.Fields(0).AsFloat();
    const int kind = goods.Fields(1).AsInteger();
    // The edited record is left out of the bill's count, because its quantity is being replaced by
    // the new one.
    return StockRefused(false, false, kind, stock, quantity, m_lines.quantityOf(gid, ds.RecNo())) ? SaleText::OverStock
                                                                                                 : QString();
}

// Writes five figures of the current ordinary record in one Edit/Post; the other fields keep their
// stored values.
void SaleBill::replaceCurrent(const SaleLine &line)
{
    TClientDataSet &ds = m_lines.ordinary();
    ds.Edit();
    ds.FieldByName(QStringLiteral("Price")).SetAsFloat(line.Price);
    ds.FieldByName(QStringLiteral("Rebate")).SetAsFloat(line.Rebate);
    ds.FieldByName(QStringLiteral("Amount")).SetAsFloat(line.Amount);
    ds.FieldByName(QStringLiteral("Member_Price")).SetAsFloat(line.Member_Price);
    ds.FieldByName(QStringLiteral("zje")).SetAsFloat(line.zje);
    ds.Post();
}

bool SaleBill::deleteCurrent(bool timed)
{
    TClientDataSet &ds = timed ? m_lines.timed() : m_lines.ordinary();
    // A RecNo below 1 means there is no current record.
    if (ds.IsEmpty() || ds.RecNo() < 1)
        return false;
    ds.Delete();
    // Once the last timed line is gone, the radios return to their opening state with Cash chosen.
    // Hang keeps whatever state it had.
    if (timed && ds.IsEmpty()) {
        m_choice = PayChoice::Cash;
        for (PayChoice c : {PayChoice::StoredValue, PayChoice::Cash, PayChoice::CreditCard, PayChoice::Union})
            m_enabled[size_t(c)] = true;
        m_enabled[size_t(PayChoice::Points)] = m_settings.intConsume;
    }
    return true;
}

Currency SaleBill::refreshTotal()
{
    // This overwrites any total typed with setTotal.
    m_total = m_lines.total(m_settings.precision);
    return m_total;
}

void SaleBill::recomputePoints()
{
    // Every recompute also updates the pole display, which is how the display keeps up with the
    // total.
    m_display->showTotal(m_total.toDouble());
    PointsInput in;
    in.total = m_total;
    in.rate = m_pointsRate;
    in.carried = m_opening.syje;
    // The special amount and points are summed over ordinary lines only; timed lines carry 0 for
    // both.
    in.specialAmount = Currency::fromDouble(SaleLines::Sum(m_lines.ordinary(), QStringLiteral("tsje")));
    in.specialPoints = SaleLines::Sum(m_lines.ordinary(), QStringLiteral("tsjf"));
    in.formula = m_settings.formula;
    in.storedValue = m_choice == PayChoice::StoredValue;
    in.diploid = m_settings.diploid;
    // m_syje goes in as the current remainder and is replaced by the result. In a return it
    // started at 0 in the constructor.
    const PointsResult r = BillPoints(in, m_syje);
    m_jf = r.jf;
    m_syje = r.syje;
}

CheckoutOutcome SaleBill::checkout(const QString &remark, CheckoutPrompts &prompts, bool printReceipt,
                                   const QDateTime &now)
{
    // Each attempt starts from zero pay fields and the points last computed for the lines.
    // The bill keeps the time of its first attempt: tried again unchanged after an answer
    // that never came, it is the same write, which the server does once.
    if (!m_billTime.isValid())
        m_billTime = now;
    BillHeader bill;
    bill.time = m_billTime;
    bill.czy = ReadState(Czy);
    bill.chainName = ReadState(Chain_Name);
    bill.remark = remark;
    bill.total = m_total;
    bill.jf = m_jf;
    bill.syje = m_syje;
    PayFields &pay = bill.pay;
    const Currency total = m_total;
    const CheckoutOutcome stopAtTotal{CheckoutOutcome::Stopped, SaleFocus::Total, QString()};
    bool balanceChecked = false;

    // Money already taken by the scanner belongs to a joint payment of this bill.
    if (hasCollected() && m_choice != PayChoice::Union) {
        Msg::Info(CollectedOnlyJoint);
        return stopAtTotal;
    }

    if (m_choice == PayChoice::Hang) {
        // An empty bill is refused before the cashier is asked to confirm the hang.
        if (m_lines.isEmpty()) {
            Msg::Info(CheckoutText::NoLines);
            return {CheckoutOutcome::Stopped, SaleFocus::Search, QString()};
        }
        // A declined confirmation returns the default outcome: Stopped with no change of focus.
        if (!prompts.confirmHang())
            return {};
        pay.Fkfs_Str = PayCaption(PayChoice::Hang);
        // Only the payment caption is set, so the amounts of a hung bill stay zero.
        if (const CallOutcome hung = SaveHungBill(m_opening, bill, m_lines); !hung)
            return {CheckoutOutcome::Stopped, SaleFocus::Total, QString(), hung.failure};
        m_pay = pay;
        m_saved = bill;
        return {CheckoutOutcome::Hung, SaleFocus::None, QString()};
    }

    // A tender of the whole total, above the bound on one tender: a slip of the finger on a
    // line, not a bill to book. Cash and points say so in their own dialogs.
    const bool wholeTotal = m_choice == PayChoice::StoredValue || m_choice == PayChoice::CreditCard
        || (m_choice == PayChoice::Cash && returnMode());
    // over is computed for every choice but acts only when wholeTotal is set. Union is left to
    // CheckJoint, which receives tenderLimit.
    if (const QString over = AmountBounds::amount(total, m_settings.limits.tender); wholeTotal && !over.isEmpty()) {
        Msg::Info(over);
        return stopAtTotal;
    }
    switch (m_choice) {
    case PayChoice::StoredValue:
        // This first check uses the opening balance. The balance is read again from the server
        // below before saving.
        if (!returnMode() && total > m_opening.knje) {
            Msg::Info(CheckoutText::NotEnoughMoney);
            return stopAtTotal;
        }
        pay.czk = total;
        break;
    case PayChoice::Cash:
        if (returnMode()) {
            pay.xj = pay.xjsf = total;
        } else {
            Currency tendered;
            if (!prompts.cash(total, tendered))
                return stopAtTotal;
            pay.xj = total;
            pay.xjsf = tendered;
            // Change is tendered minus total; e.g. 100 tendered on 87.5 gives 12.5.
            pay.zl = tendered - total;
        }
        break;
    case PayChoice::CreditCard:
        pay.xyk = total;
        break;
    case PayChoice::Points:
        if (!prompts.points(total))
            return {};
        // jfje holds the points spent as a Currency, and FK_Jf holds the money they pay.
        pay.jfje = Currency::fromInt(PointsNeeded(total, m_settings.integral));
        pay.FK_Jf = total;
        break;
    case PayChoice::Union:
        if (!jointPay(pay, prompts, remark, balanceChecked))
            return hasCollected() ? stopAtTotal : CheckoutOutcome{};
        break;
    case PayChoice::Hang:
        break;
    }
    // The caption is set after the switch, so every non-hang choice records one, Union included.
    pay.Fkfs_Str = PayCaption(m_choice);

    // readyToCollect sets balanceChecked when it has already read the balance for a scan-to-pay
    // joint payment, which spares a second read.
    if (pay.czk != Currency() && !returnMode() && !balanceChecked) {
        // The balance may have dropped on the server since the member was shown.
        Currency balance;
        try {
            balance = Get_M_Money(m_opening.cardNo);
        } catch (const PlatformError &) {
            // The thrower shows the failed read, and the bill stops with nothing saved.
            return stopAtTotal;
        }
        if (balance < pay.czk) {
            Msg::Info(CheckoutText::NotEnoughMoney);
            return stopAtTotal;
        }
    }
    // Points are finalised only now, from the pay fields just built, replacing the m_jf copy put
    // in the header above.
    bill.jf = FinalPoints(m_jf, m_opening.cardNo, m_pointsRate, pay);

    // The order ids of collected parts are added here, after readyToCollect checked that the
    // longest such remark fits.
    bill.remark = billRemark(remark);
    QString consumeId;
    AnsweredFigures answered;
    // The save fills consumeId and answered, which are then handed to AfterSave.
    const CallOutcome saved = returnMode()
                                  ? SaveReturnBill(m_opening, bill, m_lines, consumeId, &answered, printReceipt)
                                  : SaveSale(m_opening, bill, m_lines, consumeId, &answered, printReceipt);
    // When a save fails after a scan took money, the outcome lists those paid orders. m_collected
    // is kept, so a retry saves them with the bill.
    if (!saved)
        return {CheckoutOutcome::Stopped, SaleFocus::Total, QString(), saved.failure,
                hasCollected() ? UnsettledMessage(collected()) : QString()};
    if (hasCollected()) {
        // The bill carries the order ids now: they are settled.
        QStringList ids;
        for (const auto &c : m_collected)
            if (c)
                ids << c->orderId;
        // The bill is saved either way; a journal that cannot be updated is only reported, with
        // its path.
        if (!PayJournal::remove(ids))
            Msg::Info(QStringLiteral("单据已保存，但扫码支付记录未能更新：") + PayJournal::path());
        m_collected[0].reset();
        m_collected[1].reset();
    }
    // The pay fields and header are kept only after a successful save or hang, for pay() and
    // savedBill().
    m_pay = pay;
    m_saved = bill;
    AfterSave(m_opening, bill, consumeId, printReceipt, answered);
    return {CheckoutOutcome::Saved, SaleFocus::None, consumeId};
}

// Loops on the joint prompt. Parts that fail CheckJoint are shown again; parts that pass are
// applied, and each scan channel with an amount not yet collected is charged in turn. It returns
// false when the cashier cancels the prompt or a precheck fails, while a cancelled scan goes back
// to the prompt.
bool SaleBill::jointPay(PayFields &pay, CheckoutPrompts &prompts, const QString &remark, bool &balanceChecked)
{
    const Currency total = m_total;
    UnionRequest request;
    request.total = total;
    request.storedValueEnabled = enabled(PayChoice::StoredValue);
    request.pointsEnabled = enabled(PayChoice::Points);
    request.returnMode = returnMode();
    request.knje = m_opening.knje;
    request.hyjf = m_opening.hyjf;
    request.integral = m_settings.integral;
    request.tenderLimit = m_settings.limits.tender;
    request.alipayScan = ScanPayOn(PayChannel::Alipay);
    request.wechatScan = ScanPayOn(PayChannel::Wechat);
    for (;;) {
        // These flags are rebuilt on each pass, because a scan in the previous pass may have
        // collected a channel.
        request.alipayCollected = m_collected[int(PayChannel::Alipay)].has_value();
        request.wechatCollected = m_collected[int(PayChannel::Wechat)].has_value();
        request.start = m_unionStart;
        if (request.alipayCollected)
            request.start.alipay = m_collected[int(PayChannel::Alipay)]->amount;
        if (request.wechatCollected)
            request.start.wechat = m_collected[int(PayChannel::Wechat)]->amount;
        UnionPay parts;
        if (!prompts.joint(request, parts))
            return false;
        // A collected part is what was collected, whatever came back.
        if (request.alipayCollected)
            parts.alipay = request.start.alipay;
        if (request.wechatCollected)
            parts.wechat = request.start.wechat;
        const JointCheck check = CheckJoint(request, parts);
        if (!check.ok) {
            Msg::Info(check.message);
            // The parts are kept as typed, so the prompt reopens with them.
            m_unionStart = parts;
            continue;
        }
        m_unionStart = parts;
        // pay is rebuilt from zero on each try, so nothing from an earlier pass remains.
        pay = PayFields();
        ApplyUnion(pay, parts, total, m_settings.integral);

        QList<PayChannel> pending;
        for (PayChannel c : Channels) {
            const bool on = c == PayChannel::Alipay ? request.alipayScan : request.wechatScan;
            const Currency amount = c == PayChannel::Alipay ? parts.alipay : parts.wechat;
            // Example: Alipay scan on with 30 and Wechat scan on with 0 leaves only Alipay
            // pending. A channel already collected is never charged twice.
            if (on && amount != Currency() && !m_collected[int(c)])
                pending << c;
        }
        if (pending.isEmpty())
            return true;
        // Everything the save depends on is checked before the customer pays.
        if (!readyToCollect(pay, remark, balanceChecked))
            return false;
        bool cancelled = false;
        for (PayChannel c : pending) {
            ScanRequest scan;
            scan.channel = c;
            // Each scan gets a new order id from the current time, not from the bill time.
            scan.orderId = NewOrderId(c, QDateTime::currentDateTime());
            scan.amount = c == PayChannel::Alipay ? parts.alipay : parts.wechat;
            scan.operatorName = ReadState(Czy);
            scan.cardNo = m_opening.cardNo;
            scan.memberName = m_opening.name;
            QString orderId;
            if (!prompts.scan(scan, orderId)) {
                cancelled = true;
                break;
            }
            // The part is recorded as soon as it is taken, so a cancel on the next channel still
            // keeps it.
            m_collected[int(c)] = Collected{orderId, scan.amount};
        }
        // After a cancel the loop goes round again, and collected parts come back fixed.
        if (!cancelled)
            return true;
        // Back to the joint checkout with the amounts kept.
    }
}

// Runs before the customer pays, so no scan is taken for a bill the save would then refuse. It
// checks the remark width, the stored-value balance, the points and the network.
bool SaleBill::readyToCollect(const PayFields &pay, const QString &remark, bool &balanceChecked)
{
    QList<QPair<PayChannel, QString>> orders;
    // Zero-filled ids of OrderIdLength for both channels make the longest remark either channel
    // could produce.
    for (PayChannel c : Channels)
        orders.append({c, QString(OrderIdLength, u'0')});
    // Width is counted in GBK bytes, where each Chinese character counts 2, against
    // BillRemarkWidth.
    if (Gbk::width(RemarkWithOrders(remark.trimmed(), orders)) > BillRemarkWidth) {
        Msg::Info(RemarkTooLong);
        return false;
    }
    try {
        if (!returnMode() && pay.czk != Currency()) {
            if (Get_M_Money(m_opening.cardNo) < pay.czk) {
                Msg::Info(CheckoutText::NotEnoughMoney);
                return false;
            }
            // Marks the balance as read, so checkout does not read it again.
            balanceChecked = true;
        }
        // The points balance is read as an integer and compared as Currency against the points in
        // jfje.
        if (!returnMode() && pay.jfje != Currency() && Currency::fromInt(Get_M_Hyjf(m_opening.cardNo)) < pay.jfje) {
            Msg::Info(CheckoutText::NotEnoughPoints);
            return false;
        }
    } catch (const PlatformError &) {
        return false;   // the failed read has been shown
    }
    // The network is tested last, after the checks that need no gateway call beyond the member
    // reads.
    if (!Test_Net()) {
        Msg::ShowMessage(GatewayText::LocalPrefix + GatewayText::ConnectFailed);
        return false;
    }
    return true;
}

// Without collected parts the remark is kept as typed and untrimmed. With them it is trimmed and
// the ids are appended.
QString SaleBill::billRemark(const QString &remark) const
{
    QList<QPair<PayChannel, QString>> orders;
    for (PayChannel c : Channels)
        if (m_collected[int(c)])
            orders.append({c, m_collected[int(c)]->orderId});
    return orders.isEmpty() ? remark : RemarkWithOrders(remark.trimmed(), orders);
}

// Each order is built as Paid, in channel order, with the member's card number and name.
QList<PaidOrder> SaleBill::collected() const
{
    QList<PaidOrder> orders;
    for (PayChannel c : Channels) {
        if (!m_collected[int(c)])
            continue;
        PaidOrder o;
        o.orderId = m_collected[int(c)]->orderId;
        o.channel = c;
        o.amount = m_collected[int(c)]->amount;
        o.state = PaidOrder::State::Paid;
        o.cardNo = m_opening.cardNo;
        o.memberName = m_opening.name;
        orders << o;
    }
    return orders;
}

// Parts are joined by single spaces, so an empty remark adds no leading space. Each id follows its
// channel name and a fixed label.
QString RemarkWithOrders(const QString &remark, const QList<QPair<PayChannel, QString>> &orders)
{
    QStringList parts;
    if (!remark.isEmpty())
        parts << remark;
    for (const auto &[channel, id] : orders)
        parts << ChannelName(channel) + QStringLiteral("单号") + id;
    return parts.join(u' ');
}

QString UnsettledMessage(const QList<PaidOrder> &orders)
{
    // Builds a heading, one line per order with its amount to two decimals, and a closing note,
    // all joined with carriage returns.
    QStringList lines{QStringLiteral("以下扫码支付已收款，但还没有保存到单据：")};
    for (const PaidOrder &o : orders)
        lines << QStringLiteral("%1 %2 %3元").arg(ChannelName(o.channel), o.orderId, TextFormat::money2(o.amount));
    lines << QStringLiteral("请重新收费确定；未结的收款记录在重新启动后仍会列出。");
    return lines.join(u'\r');
}
