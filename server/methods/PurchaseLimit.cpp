/*
 * Checks a bill against per-member purchase limits. Quantities of one goods are summed across the
 * bill. For each goods with a positive Xzsl, this sum is added to what the member already bought
 * since its period began. The text returned names the first goods over its limit, or is empty when
 * none is. Xzzt picks the period, clamped to 0–3, and also indexes PeriodWords.
 */
#include "server/methods/PurchaseLimit.h"

#include "platform/text/TextFormat.h"
#include "server/store/Store.h"

#include <QHash>

#include <algorithm>

namespace PurchaseLimit {

namespace {

const char *const PeriodWords[][2] = {{"每天", "今天"}, {"每周", "本周"}, {"每月", "本月"}, {"每年", "今年"}};

QString units(Currency c) { return TextFormat::floatToStr(c.toDouble()); }

} // namespace

QDate periodStart(int period, const QDate &day)
{
    switch (period) {
    // dayOfWeek runs from 1 (Monday) to 7, so a Wednesday goes back two days to Monday.
    case 1: return day.addDays(1 - day.dayOfWeek());
    case 2: return QDate(day.year(), day.month(), 1);
    case 3: return QDate(day.year(), 1, 1);
    default: return day;
    }
}

QString check(Store &s, const QString &memberId, const QDate &today, const std::vector<Wanted> &wanted)
{
    // One goods may stand on several lines of the bill.
    QStringList order;
    QHash<QString, Currency> total;
    for (const Wanted &w : wanted) {
        if (!total.contains(w.gId))
            order << w.gId;
        total[w.gId] += w.quantity;
    }
    for (const QString &id : order) {
        const QList<QVariantList> g =
            s.rows(QStringLiteral("SELECT G_Name, Xzzt, Xzsl FROM Goods WHERE G_id = ?"), {id});
        if (g.isEmpty())
            continue;
        const qint64 most = g[0][2].toLongLong();
        if (most <= 0)
            continue;
        const int period = qBound(0, g[0][1].toInt(), 3);
        const QString from = TextFormat::dateText(periodStart(period, today));
        // The upper bound is tomorrow and is excluded, so every sale of today counts.
        const QString to = TextFormat::dateText(today.addDays(1));
        const double net = s.scalar(QStringLiteral("SELECT coalesce(sum(s.Amount_OUT) - sum(s.Amount_IN), 0) "
                                                   "FROM M_Consume c JOIN StockChange s ON s.Consume_id = c.Consume_id "
                                                   "WHERE c.M_id = ? AND c.del_zt = 0 AND c.C_Gd = 0 "
                                                   "AND c.Date_Time >= ? AND c.Date_Time < ? "
                                                   "AND s.G_id = ? AND s.State IN (2, 3)"),
                                    {memberId, from, to, id})
                               .toDouble();
        // The net of out minus in amounts is floored at zero. For example, limit 5, bought 3 and
        // wanted 4 give 7 > 5, and the notice says 2 more can be bought.
        const Currency bought = std::max(Currency(), Currency::fromDouble(net));
        const Currency limit = Currency::fromInt(most);
        if (bought + total.value(id) <= limit)
            continue;
        const Currency left = std::max(Currency(), limit - bought);
        const QString start = QStringLiteral("商品“%1”每个会员%2限购%3件，该会员%4已购买%5件，")
                                  .arg(g[0][0].toString(), QString::fromUtf8(PeriodWords[period][0]))
                                  .arg(most)
                                  .arg(QString::fromUtf8(PeriodWords[period][1]), units(bought));
        return start + (left == Currency() ? QStringLiteral("不能再购买") : QStringLiteral("还能购买%1件").arg(units(left)));
    }
    return {};
}

} // namespace PurchaseLimit
