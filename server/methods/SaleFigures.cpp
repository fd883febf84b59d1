/*
 * Reads the shop's settings, a member's level and a goods row from the store, and from them works
 * out a line's unit price, the bill total and the points a bill earns with the remainder it
 * leaves. readRules and readLevel give the Rules and Level that priceOf and billPoints take, and
 * readGoods fills the Goods that priceOf prices. mostPoints runs billPoints again at the smallest
 * rate. A reader whose row is absent leaves its struct's defaults.
 */
#include "server/methods/SaleFigures.h"

#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"

#include <algorithm>

namespace SaleFigures {

namespace {

// The level name used when the member has none; the points rate is also looked up under it.
const QString NoLevel = QStringLiteral("无");

Currency money(const QVariant &v) { return Currency::fromDouble(v.toDouble()); }

} // namespace

Rules readRules(Store &s, const QDate &today)
{
    Rules r;
    const QList<QVariantList> setup =
        s.rows(QStringLiteral("SELECT ModMoney, Decimal_Digits, AddConsume, Int_Consume, Integral FROM Sys_Setup"));
    // Without a Sys_Setup row the Rules defaults stay, so points cannot pay and the total has no
    // decimals.
    if (!setup.isEmpty()) {
        r.modMoney = setup[0][0].toInt() != 0;
        r.precision = std::clamp(setup[0][1].toInt(), 0, 8);
        r.addConsume = setup[0][2].toInt() != 0;
        r.pointsPay = setup[0][3].toInt() != 0;
        r.pointsPerYuan = setup[0][4].toInt();
    }
    const QList<QVariantList> points = s.rows(QStringLiteral(
        "SELECT Formula, UseIntegral, Integral, Diploid, DateTime1, DateTime2, Integral_Mod, Djq_jf FROM Integral"));
    if (!points.isEmpty()) {
        const QVariantList &p = points[0];
        r.formula = p[0].toInt();
        r.shopRate = p[1].toInt() != 0 ? money(p[2]) : Currency();
        // Double points count from their first day; a till that starts after the last day
        // switches them off.
        const QString day = TextFormat::dateText(today);
        // The dates are compared as text against the day as dateText writes it, both ends
        // included, so they only work as a range when stored in that same form.
        r.diploid = p[3].toInt() != 0 && !(p[4].toString() > day) && !(p[5].toString() < day);
        r.rateMode = p[6].toInt();
        r.voucherCounts = p[7].toInt() != 0;
    }
    return r;
}

Level readLevel(Store &s, const QString &levelName)
{
    Level l;
    l.name = levelName.isEmpty() ? NoLevel : levelName;
    const QVariant rate = s.scalar(QStringLiteral("SELECT C_Rebate FROM Rebate_Card WHERE C_R_Name = ? LIMIT 1"), {levelName});
    // Without a row the rate stays 1, and the level exists only when IsNoLevel accepts its name.
    if (rate.isValid())
        l.rate = rate.toDouble();
    else
        l.exists = IsNoLevel(levelName);
    // Looked up by the shown name, so a member without a level takes the points rate of the "无"
    // row; no row gives 0.
    l.pointsRate = money(s.scalar(QStringLiteral("SELECT jfje FROM Rebate_Card WHERE C_R_Name = ? LIMIT 1"), {l.name}));
    return l;
}

bool readGoods(Store &s, const QString &gId, Goods *out)
{
    const QList<QVariantList> r = s.rows(
        QStringLiteral("SELECT G_id, G_Unit, Stock_State, S_Price, S_Rebate, Price_State, Special_offer, Date_Time1, Date_Time2, "
                       "Special_Goods, G_Integral, Cost_Price, Jssp_Je, Jssp_Zt FROM Goods WHERE G_id = ?"),
        {gId});
    // On false `out` is left as it was.
    if (r.isEmpty())
        return false;
    const QVariantList &g = r[0];
    out->id = g[0].toString();
    out->unit = g[1].toString();
    out->stockState = g[2].toInt();
    out->salePrice = money(g[3]);
    out->ownRate = money(g[4]);
    out->onOffer = g[5].toInt() != 0;
    out->offerPrice = money(g[6]);
    out->offerFrom = g[7].toString();
    out->offerTo = g[8].toString();
    out->special = g[9].toInt() != 0;
    out->linePoints = g[10].toInt();
    out->cost = money(g[11]);
    out->timedPrice = g[12].toDouble();
    out->timingRule = g[13].toInt();
    return true;
}

LinePrice priceOf(Store &s, const Goods &goods, const Level &level, bool timed, const QDate &today)
{
    LinePrice p;
    const QList<QVariantList> grade = s.rows(
        QStringLiteral("SELECT DJ_Rebate, DJ_Price, DJ_ZT FROM Grade_Rebate WHERE G_ID = ? AND C_R_Name = ? LIMIT 1"),
        {goods.id, level.name});
    // Kind 2, or no row, falls back to the goods' rate; any other kind than 0 is a fixed level
    // price at rate 1.
    const int kind = grade.isEmpty() ? 2 : grade[0][2].toInt();
    if (kind != 2) {
        if (kind != 0) {
            p.rate = 1;
            p.memberPrice = money(grade[0][1]);
        } else {
            p.rate = grade[0][0].toDouble();
            p.memberPrice = goods.salePrice * Currency::fromDouble(p.rate);
        }
    } else {
        const double own = goods.ownRate.toDouble();
        // The lower rate wins: own 0.9 and level 0.8 give 0.8, so a sale price of 10 becomes a
        // member price of 8.
        p.rate = own < level.rate ? own : level.rate;
        p.memberPrice = goods.salePrice * Currency::fromDouble(p.rate);
    }
    p.salePrice = goods.salePrice;
    const QString day = TextFormat::dateText(today);
    if (goods.onOffer && goods.offerFrom <= day && day <= goods.offerTo) {
        p.salePrice = goods.offerPrice;
        p.memberPrice = goods.offerPrice;
        p.rate = 1;
    }
    // A timed line ignores the offer price, but an offer already applied has set the rate to 1, so
    // its member price is then the timed price itself.
    if (timed) {
        p.salePrice = Currency::fromDouble(goods.timedPrice);
        p.memberPrice = Currency::fromDouble(p.rate) * Currency::fromDouble(goods.timedPrice);
    }
    return p;
}

Currency billTotal(double sumOfLines, int precision)
{
    precision = std::clamp(precision, 0, 8);
    // Precision 2 gives the pattern "0.00": a sum of 12.345 is written "12.35" and read back as
    // the total.
    const QString pattern = precision > 0 ? QStringLiteral("0.") + QString(precision, u'0') : QStringLiteral("0");
    Currency c;
    Currency::fromString(TextFormat::formatFloat(pattern, sumOfLines), &c);
    return c;
}

Points billPoints(const Rules &rules, const PointsInput &in)
{
    Points out;
    out.remainder = in.previous;
    double jf = 0;
    // Paying with stored value earns nothing by amount unless the formula is 1 or 2; the remainder
    // then stays as it was before the bill.
    const bool earnsByAmount = !(in.storedValue && rules.formula != 1 && rules.formula != 2);
    if (earnsByAmount) {
        const Currency base = in.total + in.carried - in.specialAmount;
        int64_t whole = 0;
        if (in.total != Currency() && in.rate != Currency())
            whole = base.raw() / in.rate.raw();   // the fraction dropped toward zero
        if (in.total >= Currency() && whole < 0)
            whole = 0;
        const Currency left = base - in.rate * whole;
        out.remainder = left < Currency() ? Currency() : left;
        jf = double(whole) + in.specialPoints;
        if (rules.diploid)
            jf *= 2;
    }
    if (in.total >= Currency() && jf < 0)
        jf = 0;

    // The part paid with points (and vouchers, when they count) earns none: its points at
    // the whole yuan of the rate come off.
    qint64 earned = Delphi::Round(jf);
    // The rate is cut to whole yuan and capped to fit an int; a rate below 1 gives 0, and then
    // nothing comes off.
    const int wholeRate = int(std::min<int64_t>(Delphi::Trunc(in.rate), 1000000000));
    if ((in.pointsPart != Currency() || in.voucherPart != Currency()) && (rules.formula == 1 || rules.formula == 2)) {
        Currency paid = in.pointsPart;
        if (rules.voucherCounts)
            paid += in.voucherPart;
        if (paid != Currency() && wholeRate != 0)
            earned = std::max<qint64>(0, earned - Delphi::Round(paid.toDouble() / double(wholeRate)));
    }
    out.earned = earned;
    return out;
}

qint64 mostPoints(const Rules &rules, PointsInput in)
{
    // The smallest rate gives the most whole points, and with the parts cleared nothing comes off.
    in.rate = Currency::fromRaw(100);   // 0.01, the smallest rate the dialog takes
    in.pointsPart = Currency();
    in.voucherPart = Currency();
    return billPoints(rules, in).earned;
}

// Truncated toward zero: 12.5 yuan at 3 points per yuan needs 37 points.
qint64 pointsFor(Currency amount, int pointsPerYuan) { return Delphi::Trunc(amount * int64_t(pointsPerYuan)); }

} // namespace SaleFigures
