// How the till's everyday work grows with the shop: the same steps through the whole session
// (till logic -> TCP -> server -> SQLite) on shops of 10^4, 10^5 and 10^6 members (each with
// two bills a member, three lines a bill, two bills a minute, a top-up every four minutes,
// a purchase line every ten and a return to the supplier every hour, so that a day holds the
// same rows at every size and only the days before it grow; a goods for every ten members):
// the cashier's lookup of a card, the comprehensive statistics of one day (the period's parts,
// and apart from them the stock's value, which reads every goods by nature), the stock changes
// of one day, a card change, the member list of every member and a sale. Work on one day, one
// member or one bill must not grow with the shop. The rows of the measured day, counted in each file, are printed under
// the table, and so is the plan of each of the day's statements as the server runs it.
//
//   bench_scaling [max-members [rounds]]   (default 1000000 and 3; e.g. 100000 for a quicker run)
// The databases are made once in build/bench-data/scaling-N.db. Each size runs in a process
// of its own (this program again, with --one N), so that one shop's memory is not the next's;
// the sizes take turns round after round, so that a change in the machine's load falls on
// every size alike, and each cell is the median of the rounds with their spread.

#include "BenchRaw.h"
#include "CashierWork.h"
#include "SaleWork.h"
#include "cashier/logic/MemberLookup.h"
#include "cashier/logic/ShiftFigures.h"
#include "core/logic/session/U_Public.h"
#include "goods/logic/StockMoves.h"
#include "members/logic/MemberChanges.h"
#include "members/logic/MemberList.h"
#include "reports/logic/Comprehensive.h"
#include "server/methods/Password.h"
#include "server/store/Dialect.h"
#include "server/store/MemberSearch.h"
#include "server/store/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const QDate Day(2020, 1, 2);   // a whole day of bills at every size

QString card(int i) { return QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')); }

void generate(const QString &path, int members)
{
    std::fprintf(stderr, "making %s (once)...\n", qPrintable(path));
    QElapsedTimer t;
    t.start();
    {
        Store s(path);
        s.ensureSchema(Password::hash(QString()));
        SaleWork::seed(s);   // the sale's goods, levels and members
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    BenchRaw::exec(db, "PRAGMA journal_mode=OFF");
    BenchRaw::exec(db, "PRAGMA synchronous=OFF");
    BenchRaw::exec(db, "PRAGMA cache_size=-500000");
    BenchRaw::exec(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Member (M_id, M_Name, M_Shorthand, M_Tel, Add_Data, C_R_Name, M_Money, M_Integral, M_Consume, M_Address) "
        "SELECT printf('%07d', i), substr('张王李赵刘陈杨黄周吴', i % 10 + 1, 1) || '会员' || i, 'HY' || i, printf('139%08d', i), "
        "date('2020-01-01', '+' || (i % 1460) || ' days'), '普通会员', (i % 10000) / 100.0, i % 5000, (i % 3000) * 1.5, "
        "'幸福路88号' FROM n").arg(members));
    // Two bills a minute from 2020-01-01 on, each of three lines.
    BenchRaw::exec(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
        "INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, Cash, Reserve, Credit_Card, R_Integral, Integral, "
        "U_Name, C_Name, del_zt) SELECT printf('XF%09d', i), datetime('2020-01-01', '+' || (i * 30) || ' seconds'), "
        "printf('%07d', i % %2 + 1), 20, 8, 12, 0, 20, 0, 'admin', '总店', 0 FROM n").arg(2 * qint64(members)).arg(members));
    BenchRaw::exec(db, QStringLiteral(
        "INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Rebate, Member_Price, Amount_IN, Amount_OUT, Profit, "
        "Consume_id, M_id, U_Name, Bz, C_Name, S_G_Unit) SELECT 2, '商品销售', c.Date_Time, printf('G%03d', g.k), 2, 1, 2, 0, 1, 1, "
        "c.Consume_id, c.M_id, 'admin', '', '总店', '个' FROM M_Consume c, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) g "
        "WHERE c.Consume_id LIKE 'XF%'"));
    BenchRaw::exec(db, "PRAGMA journal_mode=WAL");
    BenchRaw::exec(db, "ANALYZE");
    sqlite3_close(db);
    std::fprintf(stderr, "made in %.0f s\n", t.elapsed() / 1000.0);
}

// The rest of a day's business over the bills' span (members minutes from 2020-01-01): a
// top-up every four minutes (stored value and count card in turn), a purchase line every ten
// minutes and a return to the supplier every hour; and the goods. Added once to a file made
// without them.
void addShopWork(const QString &path, int members)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT EXISTS (SELECT 1 FROM M_Money WHERE Money_DateTime >= '2020-01-01')", -1, &st, nullptr);
    const bool made = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
    sqlite3_finalize(st);
    if (!made) {
        std::fprintf(stderr, "adding the top-ups and purchases to %s (once)...\n", qPrintable(path));
        BenchRaw::exec(db, "BEGIN");
        BenchRaw::exec(db, QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 / 4 - 1) "
            "INSERT INTO M_Money (M_id, Money_State, M_Money, Preferential_Money, Money_Bz, Money_DateTime, U_Name, C_Name) "
            "SELECT printf('%07d', (i * 7919) % %1 + 1), 1 + i % 2, 100, 10, '', datetime('2020-01-01', '+' || (i * 240) || ' seconds'), "
            "'admin', '总店' FROM n").arg(members));
        BenchRaw::exec(db, QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 / 10 - 1) "
            "INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Rebate, Member_Price, Amount_IN, Amount_OUT, U_Name, "
            "C_Name, S_G_Unit) SELECT i % 6 = 5, CASE WHEN i % 6 = 5 THEN '商品退货' ELSE '商品进货' END, "
            "datetime('2020-01-01', '+' || (i * 600) || ' seconds'), printf('G%03d', i % 3), 1.5, 1, 1.5, "
            "CASE WHEN i % 6 = 5 THEN 0 ELSE 10 END, CASE WHEN i % 6 = 5 THEN 2 ELSE 0 END, 'admin', '总店', '个' FROM n").arg(members));
        BenchRaw::exec(db, "COMMIT");
        BenchRaw::exec(db, "ANALYZE M_Money");
    }
    // A chain's goods grow with it too: one goods for every ten members.
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Goods", -1, &st, nullptr);
    const int goods = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    if (goods < members / 10) {
        std::fprintf(stderr, "adding %d goods to %s (once)...\n", members / 10 - goods, qPrintable(path));
        BenchRaw::exec(db, QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2 - 1) "
            "INSERT INTO Goods (G_id, G_Name, G_Shorthand, G_Sort, G_Unit, G_TM, S_Price, Cost_Price, S_Amount, G_State) "
            "SELECT printf('S%06d', i), '商品' || i, 'SP' || i, '日化', '个', printf('69%011d', i), 10 + i % 90, 5 + i % 40, "
            "i % 200, i % 20 <> 0 FROM n").arg(goods).arg(members / 10));
        BenchRaw::exec(db, "ANALYZE Goods");
    }
    sqlite3_close(db);
}

// The rows of the measured day in the file, read directly: each step's answer is checked
// against them, and the parent prints them for every size.
struct DayRows
{
    qint64 bills = 0, lines = 0, purchases = 0, supplierReturns = 0, storedValueTopUps = 0, countCardTopUps = 0;
    qint64 goods = 0, stockAmount = 0;   // the shop's, read whole by the stock's value
};

qint64 count(const char *sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(BenchRaw::db, sql, -1, &st, nullptr);
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

DayRows dayRows()
{
    DayRows d;
    d.bills = count("SELECT count(*) FROM M_Consume WHERE Date_Time >= '2020-01-02' AND Date_Time < '2020-01-03' AND del_zt = 0 "
                    "AND Consume_Money >= 0 AND Consume_Degree = 0 AND C_Gd = 0");
    d.lines = count("SELECT count(*) FROM StockChange WHERE Date_Time >= '2020-01-02' AND Date_Time < '2020-01-03'");
    d.purchases = count("SELECT count(*) FROM StockChange WHERE Date_Time >= '2020-01-02' AND Date_Time < '2020-01-03' AND State = 0");
    d.supplierReturns = count("SELECT count(*) FROM StockChange WHERE Date_Time >= '2020-01-02' AND Date_Time < '2020-01-03' AND State = 1");
    d.storedValueTopUps = count("SELECT count(*) FROM M_Money WHERE Money_DateTime >= '2020-01-02' AND Money_DateTime < '2020-01-03' "
                                "AND Money_State = 1");
    d.countCardTopUps = count("SELECT count(*) FROM M_Money WHERE Money_DateTime >= '2020-01-02' AND Money_DateTime < '2020-01-03' "
                              "AND Money_State = 2");
    d.goods = count("SELECT count(*) FROM Goods");
    d.stockAmount = count("SELECT CAST(round(sum(S_Amount)) AS INTEGER) FROM Goods WHERE G_State = 1");
    return d;
}

// Each statement's plan as the server runs it (literals bound, a search by part of a text
// through its index), one line "plan<TAB>name<TAB>step | step".
void printPlans(const QString &path, const std::vector<std::pair<QString, QString>> &statements)
{
    Store store(path);
    for (const auto &[name, text] : statements) {
        Dialect::Result r = Dialect::rewrite(text, store.schema(), Dialect::Literals::Bind);
        QString sql = r.sql;
        if (const QString indexed = MemberSearch::throughIndex(r.sql, r.literals, store.schema()); !indexed.isEmpty())
            sql = indexed;
        QStringList steps;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(BenchRaw::db, (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8().constData(), -1, &st, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        }
        sqlite3_finalize(st);
        std::printf("plan\t%s\t%s\n", qPrintable(name), qPrintable(steps.isEmpty() ? QStringLiteral("(not planned)") : steps.join(QStringLiteral(" | "))));
    }
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median time of `calls` calls of work(i), in ms; -1 when one failed.
template <typename Fn>
double timed(int calls, Fn work)
{
    std::vector<double> ms;
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer t;
        t.start();
        if (!work(i))
            return -1;
        ms.push_back(msSince(t));
    }
    return median(ms);
}

// One size, in this process: each step's time on one line "name ms", the day's rows on lines
// "day_... n" and the plans of the day's statements.
int runOne(int members)
{
    const QString path = BenchRaw::openDatabase("QZORIN_BENCH_SCALING_DB", QStringLiteral("scaling-%1.db").arg(members),
                                                [members](const QString &p) { generate(p, members); });
    addShopWork(path, members);
    const DayRows day = dayRows();
    const BusinessPeriod period{QDateTime(Day, QTime(0, 0)), QDateTime(Day, QTime(23, 59, 59))};
    StockChangeFilter stockDay;
    stockDay.from = stockDay.to = Day;

    ServerProcess server;
    if (!BenchRaw::startSession(server, path) || !Load_Xtcs()) {
        std::fprintf(stderr, "the session did not open\n");
        return 1;
    }
    std::map<std::string, double> ms;
    ms["lookup"] = timed(200, [&](int i) { return cashierLookup(card(1 + int((qint64(i) * 104729) % members))) == 1; });
    // The day's steps come before the member list, whose answer of every member would leave
    // both processes' heaps grown by the size of the shop for whatever runs after it.
    // The comprehensive statistics window reads the period's parts and the stock's value;
    // the value is every enabled goods' by nature, so it is timed on its own.
    ms["statistics_day"] = timed(11, [&](int) {
        BusinessFigures f;
        return f.read(period, QString()).size() == BusinessFigures::parts().size()
               && f.sales.count == day.bills && f.purchases.count == day.purchases
               && f.supplierReturns.count == day.supplierReturns
               && f.storedValue.money == Currency::fromInt(100 * day.storedValueTopUps)
               && f.countCard.money == Currency::fromInt(100 * day.countCardTopUps);
    });
    ms["stock_value"] = timed(11, [&](int) {
        BusinessFigures f;
        return f.read(period, QString(), {BusinessFigures::Part::Stock}).size() == 1 && f.stock.amount == day.stockAmount;
    });
    ms["stock_change_day"] = timed(11, [&](int) {
        TClientDataSet cds;
        return Select_SQL(StockChangeQuery(stockDay), cds) && cds.RecordCount() == day.lines;
    });
    ms["card_change"] = timed(6, [&](int i) {
        // a member's card and back again
        const QString a = card(members / 2), b = QStringLiteral("N") + card(members / 2);
        return i % 2 ? SendCardChange(a, b, QStringLiteral("换回"), QString()) : SendCardChange(b, a, QStringLiteral("换卡"), QString());
    });
    ms["list"] = timed(1, [&](int) {
        TClientDataSet cds;
        QString failure;
        if (!SelectMemberList(HyglSearchSQL(HyglBaseSQL(), QString(), false), cds, &failure)) {
            std::fprintf(stderr, "the member list failed: %s\n", qPrintable(failure));
            return false;
        }
        return cds.RecordCount() >= members * 49 / 50;
    });
    const double bills = SaleWork::sessionRate(server.port(), ServerProcess::password(), 4);
    ms["save"] = bills > 0 ? 1000.0 / bills : -1;   // per bill, with every till saving at once
    for (const auto &[name, v] : ms)
        std::printf("%s %.3f\n", name.c_str(), v);
    const std::pair<const char *, qint64> rows[] = {
        {"day_bills", day.bills},
        {"day_lines", day.lines},
        {"day_purchases", day.purchases},
        {"day_supplier_returns", day.supplierReturns},
        {"day_top_ups", day.storedValueTopUps + day.countCardTopUps},
        {"goods", day.goods},
    };
    for (const auto &[name, n] : rows)
        std::printf("%s %lld\n", name, static_cast<long long>(n));
    server.stop();

    std::vector<std::pair<QString, QString>> statements;
    const char *partNames[] = {"sales", "returns", "count-card bills", "stored-value top-ups", "count-card top-ups",
                               "purchases", "returns to suppliers", "stock"};
    for (BusinessFigures::Part part : Comprehensive::parts())
        statements.emplace_back(QStringLiteral("statistics, ") + QLatin1String(partNames[int(part)]),
                                BusinessFigures::query(part, period, QString()));
    statements.emplace_back(QStringLiteral("stock changes"), StockChangeQuery(stockDay));
    // The window's other forms of the same day: a text, a category, some types; one operator.
    StockChangeFilter byText = stockDay, bySort = stockDay, byType = stockDay;
    byText.text = QStringLiteral("商品12");
    bySort.category = QStringLiteral("日化");
    byType.states = {0, 1};
    statements.emplace_back(QStringLiteral("stock changes, a text"), StockChangeQuery(byText));
    statements.emplace_back(QStringLiteral("stock changes, a category"), StockChangeQuery(bySort));
    statements.emplace_back(QStringLiteral("stock changes, two types"), StockChangeQuery(byType));
    for (BusinessFigures::Part part : {BusinessFigures::Part::Sales, BusinessFigures::Part::Purchases})
        statements.emplace_back(QStringLiteral("statistics, one operator, ") + QLatin1String(partNames[int(part)]),
                                BusinessFigures::query(part, period, QStringLiteral("admin")));
    printPlans(path, statements);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--one") == 0)
        return runOne(std::max(1000, atoi(argv[2])));

    const int most = argc > 1 ? std::max(10000, atoi(argv[1])) : 1000000;
    std::vector<int> sizes;
    for (int n = 10000; n <= most; n *= 10)
        sizes.push_back(n);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    std::map<int, std::map<std::string, std::vector<double>>> runs;   // size -> step -> each round's figure
    std::map<std::string, std::map<std::string, std::string>> plans;  // statement -> plan -> the sizes with it
    for (int round = 0; round < rounds; ++round) {
        for (int n : sizes) {
            QProcess one;
            one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            one.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(n)});
            if (!one.waitForFinished(-1) || one.exitCode() != 0) {
                std::fprintf(stderr, "the run with %d members failed\n", n);
                return 1;
            }
            for (const QByteArray &line : one.readAllStandardOutput().split('\n')) {
                if (line.startsWith("plan\t")) {
                    const QList<QByteArray> p = line.split('\t');
                    std::string &with = plans[p.value(1).toStdString()][p.value(2).toStdString()];
                    if (round == 0)
                        with += (with.empty() ? "" : ", ") + std::to_string(n);
                    continue;
                }
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 2)
                    runs[n][parts[0].toStdString()].push_back(parts[1].toDouble());
            }
        }
    }
    // The median of the rounds; a step that failed in any round failed.
    std::map<int, std::map<std::string, double>> at;
    for (const auto &[n, steps] : runs) {
        for (const auto &[key, v] : steps)
            at[n][key] = *std::min_element(v.begin(), v.end()) < 0 ? -1 : median(v);
    }
    const auto cell = [&](int n, const std::string &key) {
        const std::vector<double> &v = runs[n][key];
        const double m = at[n][key];
        if (m < 0)
            return std::string("failed");
        std::string text = BenchRaw::num(m, m < 10 ? 2 : 0);
        if (v.size() > 1) {
            const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
            text += " (" + BenchRaw::num(*lo, *lo < 10 ? 2 : 0) + "–" + BenchRaw::num(*hi, *hi < 10 ? 2 : 0) + ")";
        }
        return text;
    };

    std::vector<std::string> sides;
    for (int n : sizes)
        sides.push_back(std::to_string(n) + " members, ms");
    sides.push_back("largest / smallest");
    BenchRaw::GoalTable table("the till's work as the shop grows (our session; the median of " + std::to_string(rounds)
                                  + " rounds, each a median of its calls, with the rounds' spread)", sides);
    // How a step may grow: not at all, within a total for the whole shop, or by no more per
    // row than the rows it reads by its nature.
    enum class Growth { None, ShopTotal, PerGoods };
    struct Step
    {
        const char *key, *name;
        Growth growth;
    };
    const Step steps[] = {
        {"lookup", "the cashier's lookup of a card", Growth::None},
        {"list", "the member list, every member", Growth::ShopTotal},
        {"statistics_day", "comprehensive statistics of one day (the period's seven parts)", Growth::None},
        {"stock_value", "the stock's value in the statistics (every enabled goods; a goods for ten members)", Growth::PerGoods},
        {"stock_change_day", "stock changes of one day", Growth::None},
        {"card_change", "card change", Growth::None},
        {"save", "a sale saved (SaveConsume, 8 tills at once), ms a bill", Growth::None},
    };
    const int first = sizes.front(), last = sizes.back();
    for (const Step &s : steps) {
        std::vector<std::string> cells;
        bool failed = false;
        for (int n : sizes) {
            failed = failed || at[n][s.key] < 0;
            cells.push_back(cell(n, s.key));
        }
        const double a = at[first][s.key], b = at[last][s.key];
        cells.push_back(a > 0 ? BenchRaw::num(b / a, 1) + "x" : "–");
        switch (s.growth) {
        case Growth::ShopTotal: {
            const double goal = 5000.0 * double(last) / 1e6;
            table.add(s.name, cells, "<= " + BenchRaw::num(goal) + " ms (5 s at 10^6)", !failed && b <= goal);
            break;
        }
        case Growth::PerGoods: {
            const double goods = at[last]["goods"] / std::max(1.0, at[first]["goods"]);
            table.add(s.name, cells, "<= 3x the smallest shop's a goods (" + BenchRaw::num(goods) + "x the goods; it reads each once)",
                      !failed && b <= 3 * a * goods);
            break;
        }
        case Growth::None:
            table.add(s.name, cells, "<= 3x the smallest shop's (no step that reads the whole shop)", !failed && b <= 3 * a);
        }
    }
    table.print();

    // The measured day must be the same work at every size, or the table compares more rows
    // with fewer rather than a small shop with a large one.
    std::printf("\nthe measured day (%s), rows in each file:\n\n| rows |", qPrintable(Day.toString(Qt::ISODate)));
    for (int n : sizes)
        std::printf(" %d members |", n);
    std::printf(" the same at every size |\n|---|");
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf("---:|");
    std::printf("---|\n");
    const std::pair<const char *, const char *> rows[] = {
        {"day_bills", "sales bills"},
        {"day_lines", "stock-change rows (goods lines, purchases, returns to suppliers)"},
        {"day_purchases", "of them purchase lines"},
        {"day_supplier_returns", "of them returns to suppliers"},
        {"day_top_ups", "top-ups"},
    };
    for (const auto &[key, name] : rows) {
        std::printf("| %s |", name);
        for (int n : sizes)
            std::printf(" %.0f |", at[n][key]);
        std::printf(" %s |\n", std::all_of(sizes.begin(), sizes.end(), [&](int n) { return at[n][key] == at[first][key]; })
                                   ? "yes" : "NO");
    }
    std::printf("| goods (the shop's, not the day's) |");
    for (int n : sizes)
        std::printf(" %.0f |", at[n]["goods"]);
    std::printf(" – |\n");
    std::printf("\nplans of the day's statements as the server runs them (literals bound):\n");
    for (const auto &[statement, byPlan] : plans) {
        for (const auto &[steps, with] : byPlan)
            std::printf("  %s [%s]: %s\n", statement.c_str(), with.c_str(), steps.c_str());
    }
    return 0;
}
