#pragma once
// One bill of the sale dialog: its lines, total, points, pay choice and checkout. The
// dialog shows it and asks it; everything it decides is here, testable without a screen.

#include "cashier/logic/Checkout.h"
#include "cashier/logic/PoleDisplay.h"
#include "cashier/logic/SaleLines.h"
#include "cashier/logic/SaleOpening.h"
#include "cashier/logic/SalePoints.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// The system parameters a bill works with, taken from the shared state when it is made.
struct SaleSettings
{
    bool minusStock = false;   // MinusStock
    bool intConsume = false;   // Int_Consume: the points radio is offered
    bool modMoney = false;     // ModMoney: the total may be typed
    int precision = 0;         // decimals of the total (Decimal_Digits when above 0)
    int formula = 0;           // M_Integral
    bool diploid = false;      // Diploid
    int integral = 0;          // Integral: points worth one yuan
    AmountLimits limits;       // upper bounds on typed prices, quantities and tenders
};
SaleSettings CurrentSaleSettings();

namespace SaleText {
inline const QString SaleCaption = QStringLiteral("会员消费");
inline const QString ReturnCaption = QStringLiteral("会员退货");
inline const QString TimedReturn = QStringLiteral("计时商品不能退货！");
}

// Where the dialog puts the focus after an action.
enum class SaleFocus { None, Search, Quantity, Total };

struct AddOutcome
{
    enum Kind { Added, Refused, Failed } kind = Added;
    QString message;   // a refusal's text (caption "系统信息"); Failed: already shown
    SaleFocus focus = SaleFocus::None;
};

struct CheckoutOutcome
{
    enum Kind { Saved, Hung, Stopped } kind = Stopped;
    SaleFocus focus = SaleFocus::None;
    QString consumeId;
    // A save that failed: why, for the dialog to show, and after it the note of the money the
    // scanner took for the bill that is still not settled (empty when it took none).
    CallFailure failure{};
    QString unsettled{};
};

class SaleBill
{
public:
    SaleBill(SaleOpening opening, SaleSettings settings, std::shared_ptr<PoleDisplay> display);

    const SaleOpening &opening() const { return m_opening; }
    const SaleSettings &settings() const { return m_settings; }
    bool returnMode() const { return m_opening.returnMode(); }
    SaleLines &lines() { return m_lines; }

    // Adds goods as a line (ordinary or timed) after the stock check, priced for the member.
    AddOutcome add(const GoodsRow &goods, double quantity, const QDateTime &now = QDateTime::currentDateTime());
    // The line editor's stock check for the current ordinary line at a new quantity (reads
    // the goods' stock again): empty when it may be sold, else the refusal. Throws
    // PlatformError after the gateway's message when the read fails.
    QString modifyStockCheck(double quantity);
    void replaceCurrent(const SaleLine &line);
    // Deletes the current line of one list; false when it has none.
    bool deleteCurrent(bool timed);

    // The total: the lines' sum (after each add, change or delete) or as typed.
    Currency total() const { return m_total; }
    void setTotal(Currency total) { m_total = total; }
    Currency refreshTotal();

    Currency pointsRate() const { return m_pointsRate; }
    void setPointsRate(Currency rate) { m_pointsRate = rate; }

    // The pay radios.
    PayChoice choice() const { return m_choice; }
    void choose(PayChoice c) { m_choice = c; }
    bool enabled(PayChoice c) const { return m_enabled[size_t(c)]; }

    // Shows the total on the pole display and computes the points of the bill.
    void recomputePoints();
    double jf() const { return m_jf; }
    Currency syje() const { return m_syje; }
    QString pointsLabel() const { return PointsLabel(m_jf, returnMode()); }

    // Checkout with the checked pay radio; the pay fields of the saved bill stay in pay().
    CheckoutOutcome checkout(const QString &remark, CheckoutPrompts &prompts, bool printReceipt,
                             const QDateTime &now = QDateTime::currentDateTime());
    const PayFields &pay() const { return m_pay; }
    const BillHeader &savedBill() const { return m_saved; }

    // Scan-to-pay parts collected for this bill and not saved with it yet.
    bool hasCollected() const { return m_collected[0].has_value() || m_collected[1].has_value(); }
    QList<PaidOrder> collected() const;

private:
    void openingRadios();
    struct Collected
    {
        QString orderId;
        Currency amount;
    };
    bool jointPay(PayFields &pay, CheckoutPrompts &prompts, const QString &remark, bool &balanceChecked);
    bool readyToCollect(const PayFields &pay, const QString &remark, bool &balanceChecked);
    QString billRemark(const QString &remark) const;

    SaleOpening m_opening;
    SaleSettings m_settings;
    std::shared_ptr<PoleDisplay> m_display;
    SaleLines m_lines;
    Currency m_total;
    Currency m_pointsRate;
    PayChoice m_choice = PayChoice::StoredValue;
    std::array<bool, PayChoiceCount> m_enabled{};
    double m_jf = 0;
    Currency m_syje;
    PayFields m_pay;
    BillHeader m_saved;
    QDateTime m_billTime;
    std::optional<Collected> m_collected[2];   // by PayChannel
    UnionPay m_unionStart;                     // the joint parts of the last try
};

// The remark the bill is saved with: the cashier's remark and the order id of every part
// collected by scan-to-pay, so that the bill names the payments it took.
QString RemarkWithOrders(const QString &remark, const QList<QPair<PayChannel, QString>> &orders);
constexpr int BillRemarkWidth = 200;   // bytes, as the bill holds it
// What the cashier is told about paid orders that no saved bill carries yet.
QString UnsettledMessage(const QList<PaidOrder> &orders);
