/*
 * Computes a bill's points and the remainder below one point it leaves, plus the label that shows
 * them.
 */
#include "cashier/logic/SalePoints.h"

#include "platform/text/TextFormat.h"

PointsResult BillPoints(const PointsInput &in, Currency previous)
{
    PointsResult out;
    out.syje = previous;
    // Earns nothing only with stored value checked and a formula other than 1 or 2.
    const bool earnsByAmount = !(in.storedValue && in.formula != 1 && in.formula != 2);
    if (earnsByAmount) {
        const Currency base = in.total + in.carried - in.specialAmount;
        int64_t whole = 0;
        if (in.total != Currency() && in.rate != Currency())
            whole = base.raw() / in.rate.raw();   // exact quotient, the fraction dropped toward zero
        if (in.total >= Currency() && whole < 0)
            whole = 0;
        // E.g. total 0.75 at 0.10 a point: whole 7, left 0.05; a return of -0.75 gives whole -7
        // and a remainder clamped to 0.
        Currency left = base - in.rate * whole;
        out.syje = left < Currency() ? Currency() : left;
        out.jf = double(whole) + in.specialPoints;
        if (in.diploid)
            out.jf *= 2;
    }
    if (in.total >= Currency() && out.jf < 0)
        out.jf = 0;
    return out;
}

QString PointsLabel(double jf, bool returnMode)
{
    return (returnMode ? QStringLiteral("本次退货共退") : QStringLiteral("本次消费共积"))
        + TextFormat::formatFloat(QStringLiteral("0"), jf) + QStringLiteral("分");
}
