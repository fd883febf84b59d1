#pragma once
// The business of a period, as the shift handover and the comprehensive statistics sum it:
// sales and returns by pay part, count-card uses, hung and rounded-off amounts, top-ups,
// purchases and returns to suppliers, and the totals taken from them.
//
// The rules in one place, for both windows:
// - sales S: bills with Consume_Money >= 0, Consume_Degree = 0, del_zt = 0; a bill still hung
//   (C_Gd 1) is not counted as a sale, its amount is the hung amount (Debt);
// - returns R: Consume_Money < 0, Consume_Degree = 0, del_zt = 0; the stored value, cash,
//   credit card and points parts as absolute values, the four newer parts as stored;
// - count-card bills C: Consume_Degree <> 0, del_zt = 0 (a deleted bill never counts);
// - top-ups T1 (Money_State 1) and T2 (Money_State 2) of M_Money;
// - purchase lines P (StockChange State 0) and supplier-return lines Q (State 1);
// - the stock G of the enabled goods, as it stands now (no period, no operator);
// - every date-time compared as text, both ends of the period included; one operator
//   (U_Name) or all of them.
// Differences and totals are Currency, from the sums as read.

#include "platform/text/Currency.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

class TClientDataSet;

struct BusinessPeriod
{
    QDateTime from;
    QDateTime to;
    QString fromText() const;   // "yyyy-mm-dd hh:mm:ss"
    QString toText() const;
};

struct BusinessFigures
{
    // The queries, each one row of sums.
    enum class Part { Sales, Returns, CountCard, StoredValueTopUps, CountCardTopUps, Purchases, SupplierReturns, Stock };
    // The parts of a period's business (the handover's), in their order; the stock is
    // read on request.
    static const QList<Part> &parts();

    struct Bills
    {
        int64_t count = 0;
        Currency reserve, cash, credit;
        int64_t points = 0;
        Currency djq, zfb, wx, qt;
        Currency debt, erase;   // sales only
    };
    struct TopUps
    {
        Currency money, bonus;
    };
    struct StockLines
    {
        int64_t count = 0;
        double amount = 0;
        Currency total;   // Price x amount
    };
    struct StockValue
    {
        int64_t amount = 0;   // read as a whole number
        Currency cost, sale;  // S_Amount x Cost_Price, S_Price x S_Amount
    };

    Bills sales, returns;
    int64_t countCardBills = 0;
    int64_t countCardUses = 0;
    TopUps storedValue, countCard;
    StockLines purchases, supplierReturns;
    StockValue stock;

    // Totals.
    Currency topUpTotal() const { return storedValue.money + countCard.money; }
    Currency bonusTotal() const { return storedValue.bonus + countCard.bonus; }
    Currency stockTotal() const { return purchases.total - supplierReturns.total; }
    Currency cashTotal() const { return sales.cash - returns.cash + topUpTotal(); }
    Currency reserveTotal() const { return sales.reserve - returns.reserve; }
    Currency creditTotal() const { return sales.credit - returns.credit; }
    Currency djqTotal() const { return sales.djq - returns.djq; }
    Currency wxTotal() const { return sales.wx - returns.wx; }
    Currency zfbTotal() const { return sales.zfb - returns.zfb; }
    Currency qtTotal() const { return sales.qt - returns.qt; }
    // The takings: stored value and points are not money taken.
    Currency businessTotal() const
    {
        return cashTotal() + creditTotal() + djqTotal() + wxTotal() + zfbTotal() + qtTotal();
    }

    // The SQL of one part for the period and one operator (empty: every operator).
    static QString query(Part part, const BusinessPeriod &period, const QString &operatorName);
    // Takes one part's row of sums (an empty sum is 0).
    void take(Part part, TClientDataSet &row);
    // Runs the parts' queries through the gateway, in order; a part whose query failed keeps
    // its figures (the gateway has shown why). Returns the parts that were read.
    QList<Part> read(const BusinessPeriod &period, const QString &operatorName, const QList<Part> &which = parts());
};

// The texts of the figures, keyed by the names the printed template uses (XFDS, CZKXF, ...):
// money "0.00元", points "0分", uses "0次", bill counts "n单", quantities "0". The stock's
// are among them (KCZS, CBZJ, XSZJ).
namespace BusinessTexts {

struct Line
{
    QString key;       // template variable
    QString caption;   // with its full-width colon
    // The query the figure comes from; totals over several parts have none.
    bool derived = false;
    BusinessFigures::Part part = BusinessFigures::Part::Sales;
};

struct Block
{
    QString title;
    QList<Line> lines;
};

// The handover window's four blocks in their order.
const QList<Block> &handoverBlocks();
// Every figure's text.
QMap<QString, QString> texts(const BusinessFigures &figures);

} // namespace BusinessTexts
