#include "cashier/logic/SaleBill.h"

#include "core/logic/session/U_Public.h"
#include "platform/msg/Msg.h"

namespace {

const QString NoCard = QStringLiteral("无");

} // namespace

SaleSettings CurrentSaleSettings()
{
    QReadLocker lock(&StateLock());
    SaleSettings s;
    s.minusStock = MinusStock;
    s.intConsume = Int_Consume;
    s.modMoney = ModMoney;
    s.precision = Decimal_Digits > 0 ? Decimal_Digits : 0;
    s.formula = M_Integral;
    s.diploid = Diploid;
    s.integral = Integral;
    return s;
}

SaleBill::SaleBill(SaleOpening opening, SaleSettings settings, std::shared_ptr<PoleDisplay> display)
    : m_opening(std::move(opening)), m_settings(settings),
      m_display(display ? std::move(display) : std::make_shared<NullPoleDisplay>()),
      m_pointsRate(m_opening.pointsRate)
{
    openingRadios();
    // A sale starts from the remainder the member carries; a return from none.
    if (!returnMode())
        m_syje = m_opening.syje;
    for (const SaleLine &l : m_opening.lines)
        SaleLines::Append(m_lines.ordinary(), l);
    for (const SaleLine &l : m_opening.timedLines)
        SaleLines::Append(m_lines.timed(), l);
    m_lines.ordinary().First();
    m_lines.timed().First();
    m_total = m_lines.total(m_settings.precision);
}

void SaleBill::openingRadios()
{
    m_enabled.fill(true);
    m_enabled[size_t(PayChoice::Points)] = m_settings.intConsume;
    m_enabled[size_t(PayChoice::Hang)] = !returnMode();
    const QString card = m_opening.storedValueName.trimmed();
    m_choice = (card.isEmpty() || card == NoCard) ? PayChoice::Cash : PayChoice::StoredValue;
}

AddOutcome SaleBill::add(const GoodsRow &goods, double quantity, const QDateTime &now)
{
    if (quantity < 0)
        return {AddOutcome::Refused, SaleText::NegativeQuantity, SaleFocus::Quantity};
    const bool timed = goods.Stock_State == StockKind::Timed;
    if (timed && returnMode())
        return {AddOutcome::Refused, SaleText::TimedReturn, SaleFocus::Search};
    if (StockRefused(m_settings.minusStock, returnMode(), goods.Stock_State, goods.S_Amount, quantity,
                     m_lines.quantityOf(goods.G_id)))
        return {AddOutcome::Refused, SaleText::OverStock, SaleFocus::Quantity};
    try {
        const GradePrice grade = ReadGradePrice(goods.G_id, m_opening.levelName);
        const LinePrice price = PriceOf(goods, grade, m_opening.dzl, now.date());
        if (timed) {
            SaleLines::Append(m_lines.timed(), TimedLine(goods, price, now));
            // A bill with a timed line can only be hung until it is taken back.
            m_choice = PayChoice::Hang;
            for (PayChoice c : {PayChoice::StoredValue, PayChoice::Cash, PayChoice::CreditCard, PayChoice::Points,
                                PayChoice::Union})
                m_enabled[size_t(c)] = false;
        } else {
            SaleLines::Append(m_lines.ordinary(), OrdinaryLine(goods, price, quantity));
        }
    } catch (const DataSetError &e) {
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
    if (m_settings.minusStock || returnMode())
        return QString();
    TClientDataSet &ds = m_lines.ordinary();
    const QString gid = ds.FieldByName(QStringLiteral("G_id")).AsString();
    TClientDataSet goods;
    if (!Select_SQL(GoodsStockQuery(gid), goods))
        throw PlatformError(QStringLiteral("读取商品库存失败"));
    if (goods.IsEmpty())
        return QString();
    goods.First();
    const double stock = goods.Fields(0).AsFloat();
    const int kind = goods.Fields(1).AsInteger();
    return StockRefused(false, false, kind, stock, quantity, m_lines.quantityOf(gid, ds.RecNo())) ? SaleText::OverStock
                                                                                                 : QString();
}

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
    if (ds.IsEmpty() || ds.RecNo() < 1)
        return false;
    ds.Delete();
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
    m_total = m_lines.total(m_settings.precision);
    return m_total;
}

void SaleBill::recomputePoints()
{
    m_display->showTotal(m_total.toDouble());
    PointsInput in;
    in.total = m_total;
    in.rate = m_pointsRate;
    in.carried = m_opening.syje;
    in.specialAmount = Currency::fromDouble(SaleLines::Sum(m_lines.ordinary(), QStringLiteral("tsje")));
    in.specialPoints = SaleLines::Sum(m_lines.ordinary(), QStringLiteral("tsjf"));
    in.formula = m_settings.formula;
    in.storedValue = m_choice == PayChoice::StoredValue;
    in.diploid = m_settings.diploid;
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

    if (m_choice == PayChoice::Hang) {
        if (m_lines.isEmpty()) {
            Msg::Info(CheckoutText::NoLines);
            return {CheckoutOutcome::Stopped, SaleFocus::Search, QString()};
        }
        if (!prompts.confirmHang())
            return {};
        pay.Fkfs_Str = PayCaption(PayChoice::Hang);
        if (!SaveHungBill(m_opening, bill, m_lines))
            return stopAtTotal;
        m_pay = pay;
        m_saved = bill;
        return {CheckoutOutcome::Hung, SaleFocus::None, QString()};
    }

    switch (m_choice) {
    case PayChoice::StoredValue:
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
            pay.zl = tendered - total;
        }
        break;
    case PayChoice::CreditCard:
        pay.xyk = total;
        break;
    case PayChoice::Points:
        if (!prompts.points(total))
            return {};
        pay.jfje = Currency::fromInt(PointsNeeded(total, m_settings.integral));
        pay.FK_Jf = total;
        break;
    case PayChoice::Union: {
        const UnionRequest request{total, enabled(PayChoice::StoredValue), enabled(PayChoice::Points)};
        UnionPay parts;
        if (!prompts.joint(request, parts))
            return {};
        ApplyUnion(pay, parts, total, m_settings.integral);
        break;
    }
    case PayChoice::Hang:
        break;
    }
    pay.Fkfs_Str = PayCaption(m_choice);

    if (pay.czk != Currency() && !returnMode()) {
        // The balance may have dropped on the server since the member was shown.
        Currency balance;
        try {
            balance = Get_M_Money(m_opening.cardNo);
        } catch (const PlatformError &) {
            return stopAtTotal;
        }
        if (balance < pay.czk) {
            Msg::Info(CheckoutText::NotEnoughMoney);
            return stopAtTotal;
        }
    }
    bill.jf = FinalPoints(m_jf, m_opening.cardNo, m_pointsRate, pay);

    QString consumeId;
    const bool saved = returnMode() ? SaveReturnBill(m_opening, bill, m_lines, consumeId)
                                    : SaveSale(m_opening, bill, m_lines, consumeId);
    if (!saved)
        return stopAtTotal;
    m_pay = pay;
    m_saved = bill;
    AfterSave(m_opening, bill, consumeId, printReceipt);
    return {CheckoutOutcome::Saved, SaleFocus::None, consumeId};
}
