// How the till's everyday work grows with the shop: the same steps through the whole session
// (till logic -> TCP -> server -> SQLite) on shops of 10^4, 10^5 and 10^6 members (each with
// two bills a member, three lines a bill, two bills a minute, so that a day holds the same
// bills at every size): the cashier's lookup of a card, the member list of every member, the
// comprehensive statistics of one day, the stock changes of one day, a card change and a
// sale. Work on one day, one member or one bill must not grow with the shop.
//
//   bench_scaling [max-members]   (default 1000000; e.g. 100000 for a quicker run)
// The databases are made once in build/bench-data/scaling-N.db. Each size runs in a process
// of its own (this program again, with --one N), so that one shop's memory is not the next's.

#include "BenchRaw.h"
#include "SaleWork.h"
#include "cashier/logic/MemberLookup.h"
#include "cashier/logic/ShiftFigures.h"
#include "core/logic/session/U_Public.h"
#include "goods/logic/StockMoves.h"
#include "members/logic/MemberChanges.h"
#include "members/logic/MemberList.h"
#include "server/methods/Password.h"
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

// One size, in this process: each step's time on one line "name ms".
int runOne(int members)
{
    const QString path = BenchRaw::openDatabase("QZORIN_BENCH_SCALING_DB", QStringLiteral("scaling-%1.db").arg(members),
                                                [members](const QString &p) { generate(p, members); });
    ServerProcess server;
    if (!BenchRaw::startSession(server, path) || !Load_Xtcs()) {
        std::fprintf(stderr, "the session did not open\n");
        return 1;
    }
    std::map<std::string, double> ms;
    ms["lookup"] = timed(200, [&](int i) {
        TClientDataSet cds;
        const LookupResult found = FindMembers(card(1 + int((qint64(i) * 104729) % members)), cds, SearchSettings::current());
        if (!found.showsMember())
            return false;
        const OpenedMember m = ReadMember(cds, found.subCard);
        PointsRateFor(cds.FieldByName(QStringLiteral("C_R_Name")).AsString());
        return m.panel.shown();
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
    ms["statistics_day"] = timed(5, [&](int) {
        BusinessFigures f;
        const BusinessPeriod day{QDateTime(Day, QTime(0, 0)), QDateTime(Day, QTime(23, 59, 59))};
        return f.read(day, QString()).size() == BusinessFigures::parts().size() && f.sales.count == 2880;
    });
    ms["stock_change_day"] = timed(5, [&](int) {
        TClientDataSet cds;
        StockChangeFilter f;
        f.from = f.to = Day;
        return Select_SQL(StockChangeQuery(f), cds) && cds.RecordCount() == 3 * 2880;
    });
    ms["card_change"] = timed(6, [&](int i) {
        // a member's card and back again
        const QString a = card(members / 2), b = QStringLiteral("N") + card(members / 2);
        return i % 2 ? SendCardChange(a, b, QStringLiteral("换回"), QString()) : SendCardChange(b, a, QStringLiteral("换卡"), QString());
    });
    const double bills = SaleWork::sessionRate(server.port(), ServerProcess::password(), 4);
    ms["save"] = bills > 0 ? 1000.0 / bills : -1;   // per bill, with every till saving at once
    for (const auto &[name, v] : ms)
        std::printf("%s %.3f\n", name.c_str(), v);
    std::printf("raw_memory %s\n", BenchRaw::rawMemory.text().c_str());
    server.stop();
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
    std::map<int, std::map<std::string, double>> at;
    for (int n : sizes) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        one.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(n)});
        if (!one.waitForFinished(-1) || one.exitCode() != 0) {
            std::fprintf(stderr, "the run with %d members failed\n", n);
            return 1;
        }
        for (const QByteArray &line : one.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                at[n][parts[0].toStdString()] = parts[1].toDouble();
        }
    }

    std::vector<std::string> sides;
    for (int n : sizes)
        sides.push_back(std::to_string(n) + " members, ms");
    sides.push_back("largest / smallest");
    BenchRaw::GoalTable table("the till's work as the shop grows (our session; medians)", sides);
    struct Step
    {
        const char *key, *name;
        bool perShop;   // grows with the shop by its nature
    };
    const Step steps[] = {
        {"lookup", "the cashier's lookup of a card", false},
        {"list", "the member list, every member", true},
        {"statistics_day", "comprehensive statistics of one day", false},
        {"stock_change_day", "stock changes of one day", false},
        {"card_change", "card change", false},
        {"save", "a sale saved (SaveConsume, 8 tills at once), ms a bill", false},
    };
    const int first = sizes.front(), last = sizes.back();
    for (const Step &s : steps) {
        std::vector<std::string> cells;
        bool failed = false;
        for (int n : sizes) {
            const double v = at[n][s.key];
            failed = failed || v < 0;
            cells.push_back(v < 0 ? "failed" : BenchRaw::num(v, v < 10 ? 2 : 0));
        }
        const double a = at[first][s.key], b = at[last][s.key];
        cells.push_back(a > 0 ? BenchRaw::num(b / a, 1) + "x" : "–");
        if (s.perShop) {
            const double goal = 5000.0 * double(last) / 1e6;
            table.add(s.name, cells, "<= " + BenchRaw::num(goal) + " ms (5 s at 10^6)", !failed && b <= goal);
        } else {
            table.add(s.name, cells, "<= 3x the smallest shop's (no step that reads the whole shop)", !failed && b <= 3 * a);
        }
    }
    table.print();
    return 0;
}
