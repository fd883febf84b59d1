#pragma once
// What a bill comes to, worked out on the server by the rules the sale dialog applies, so
// that a bill is stored with figures the server can stand behind: the price of a line for
// the member, the total of the lines as the dialog rounds it, the points the bill earns and
// the remainder below one point it leaves, and the points a part paid in points costs.
//
// The till computes the same figures for the cashier's screen and sends them; the savers
// compare (SaleMethods.cpp). Every figure here follows the till step by step, in the same
// arithmetic (fixed point where the till uses it, doubles where it does), so that an honest
// till and the server never differ.

#include "platform/text/Currency.h"
#include "server/store/Store.h"

#include <QDate>
#include <QString>

namespace SaleFigures {

// The shop's settings a bill is worked out with: Sys_Setup and the Integral row, as the
// till loads them at its start.
struct Rules
{
    bool modMoney = false;     // ModMoney: the cashier may type the total
    int precision = 0;         // decimals of the total (Decimal_Digits, 0..8)
    bool addConsume = false;   // AddConsume: the remainder below one point goes to the next bill
    bool pointsPay = false;    // Int_Consume: a bill may be paid with points
    int pointsPerYuan = 0;     // Sys_Setup.Integral: points worth one yuan when paying
    int formula = 0;           // Integral.Formula: 1 or 2, stored value earns points too
    int rateMode = 1;          // Integral_Mod: 1 one rate for the shop, else the level's
    Currency shopRate;         // yuan per point when rateMode is 1 (0 when UseIntegral is off)
    bool diploid = false;      // double points today
    bool voucherCounts = false; // Djq_jf: a voucher part takes points off like a points part
};
Rules readRules(Store &s, const QDate &today);

// The member's level as the cashier frame takes it: its rate (1 without a row) and its
// yuan per point.
struct Level
{
    QString name;              // "无" when the member has none, as the frame shows it
    double rate = 1;
    Currency pointsRate;
    bool exists = true;        // false: the member names a level that is no Rebate_Card row
};
Level readLevel(Store &s, const QString &levelName);

// The columns of a goods row that price a line and count its points.
struct Goods
{
    QString id, unit;
    int stockState = 0;
    Currency salePrice, ownRate = Currency::fromInt(1), offerPrice;
    bool onOffer = false;
    QString offerFrom, offerTo;
    bool special = false;
    int linePoints = 0;        // G_Integral
    Currency cost;
    double timedPrice = 0;     // Jssp_Je
    int timingRule = 0;        // Jssp_Zt
};
// The goods of a line; false when there are none.
bool readGoods(Store &s, const QString &gId, Goods *out);

struct LinePrice
{
    Currency salePrice;
    double rate = 1;
    Currency memberPrice;
};
// The price of one unit for the member on `today`: a level price row other than "none" wins
// over the goods' own rate; otherwise the lower of the goods' rate and the level's; a
// special offer valid today overrides both at rate 1. Timed goods are priced by the hour
// (Jssp_Je) at the rate found, without the offer price.
LinePrice priceOf(Store &s, const Goods &goods, const Level &level, bool timed, const QDate &today);

// The bill total as the dialog shows it: the lines' amounts summed, written with
// `precision` decimals (a half away from zero) and read back.
Currency billTotal(double sumOfLines, int precision);

// What the points of a bill depend on besides the settings.
struct PointsInput
{
    Currency total;            // the bill total
    Currency rate;             // yuan per point (the level's or the shop's)
    Currency carried;          // remainder carried from earlier bills
    Currency specialAmount;    // money of special goods lines (earns no ordinary points)
    double specialPoints = 0;  // points of the goods lines (G_Integral x quantity)
    bool storedValue = false;  // paid with the stored-value choice
    Currency previous;         // the remainder before the bill (kept when it earns nothing)
    Currency pointsPart;       // money the points paid cover
    Currency voucherPart;      // money the vouchers paid cover
};
struct Points
{
    qint64 earned = 0;         // points the bill is saved with
    Currency remainder;        // remainder below one point the bill leaves
};
Points billPoints(const Rules &rules, const PointsInput &in);

// The most points any points rate the cashier may type (0.01 upwards) gives the bill.
qint64 mostPoints(const Rules &rules, PointsInput in);

// Points needed to pay `amount`: Int(amount x points per yuan).
qint64 pointsFor(Currency amount, int pointsPerYuan);

} // namespace SaleFigures
