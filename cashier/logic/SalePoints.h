#pragma once
// The points a bill earns and the remainder below one point it leaves, recomputed on every
// change of the total, of the points rate and of the pay choice. Money is divided in fixed
// point, so 0.70 at 0.10 a point earns 7 points, not 6.

#include "platform/text/Currency.h"

#include <QString>

struct PointsInput
{
    Currency total;           // T
    Currency rate;            // r: yuan per point
    Currency carried;         // c: remainder carried from earlier bills
    Currency specialAmount;   // S: money of special points goods (earns no ordinary points)
    double specialPoints = 0; // P: points of special goods
    int formula = 0;          // M_Integral: when stored value earns points (1 or 2: it does)
    bool storedValue = false; // the stored-value pay choice is checked
    bool diploid = false;     // double points now
};

struct PointsResult
{
    double jf = 0;            // points of the bill
    Currency syje;            // remainder left by the bill
};

// `previous` is the remainder as last computed; a stored-value bill that earns no points
// leaves it as it was.
PointsResult BillPoints(const PointsInput &in, Currency previous);

// "本次消费共积12分" in sale mode, "本次退货共退12分" in return mode (the points written "0").
QString PointsLabel(double jf, bool returnMode);
