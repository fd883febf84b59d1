#pragma once
// What the cashier frame hands the sale dialog when it opens it: the member as the panel
// shows it and the member state the dialog works with. The dialog reads everything about
// the member from here and never reaches into the main window's frame, so a member opened
// on the frame while the dialog is up (another process, the caller-ID box) cannot change
// the bill under it.

#include "platform/text/Currency.h"

#include <QList>
#include <QString>

// One goods line as the two line lists hold it (the ordinary lines leave kssj/jssj empty).
struct SaleLine
{
    QString G_id;
    QString g_name;
    QString G_Unit;
    double Price = 0;         // unit sale price before the member rate (the offer price when one applies)
    double Amount = 0;        // quantity
    double Rebate = 1;        // member rate applied, 1 = full price
    double Member_Price = 0;  // unit price after the rate
    double zje = 0;           // Amount x Member_Price
    double tsje = 0;          // zje again for special points goods, else 0
    double tsjf = 0;          // special points of the line
    double Profit = 0;        // unit cost at the time of sale
    QString kssj;             // timed lines: start "yyyy-mm-dd hh:mm"
    QString jssj;             // timed lines: end, empty until the bill is taken back
};

struct SaleOpening
{
    enum class Mode { Sale, Return };
    Mode mode = Mode::Sale;

    // The six member labels, as the panel shows them.
    QString cardNo;           // 会员卡号
    QString name;             // 会员姓名
    QString pointsText;       // 会员积分, e.g. "120分"
    QString rateText;         // 会员折扣, e.g. "0.90折"
    QString balanceText;      // 卡内余额, e.g. "200.00元"
    QString consumeText;      // 累计消费, e.g. "35.00元"

    QString C_M_ID;           // the sub-card number the member was found through; empty otherwise
    QString lxdh;             // the member's phone, trimmed
    QString levelName;        // discount level as the panel shows it ("无" when none)
    QString storedValueName;  // stored-value type as the panel shows it ("无" when none)

    double dzl = 1;           // the level's rate, 1 when the level has no row
    Currency knje;            // stored-value balance as the panel read it
    Currency syje;            // remainder below one point carried to this bill; 0 when AddConsume is off
    int hyjf = 0;             // points
    Currency pointsRate;      // yuan per point for the points-rate edit

    // A hung bill taken back: its id and remark, and its lines as the frame read them.
    QString hungId;
    QString hungRemark;
    QList<SaleLine> lines;
    QList<SaleLine> timedLines;

    bool returnMode() const { return mode == Mode::Return; }
};
