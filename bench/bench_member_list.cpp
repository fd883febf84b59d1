// The member list over a large shop through the whole session (till gateway -> TCP -> server
// -> SQLite): opening it (the introducer records and the tree built from them), listing every
// usable member (as the window reads it, and sorted by the server as it once was), sorting the
// list by name, and the name or phone search next to the same text run on raw SQLite on the same file; then the same steps in the window itself (TFhygl on the
// offscreen platform: the grid, its footers, the introducer tree's items). Prints the time and
// the till's memory for each step.
// The database (1,000,000 members) is made once in build/bench-data/ (or $QZORIN_BENCH_MEMBERS_DB);
// QZORIN_BENCH_SCALE=N divides the number of members.

#include "BenchRaw.h"
#include "core/logic/login/U_Login.h"
#include "core/logic/session/U_Public.h"
#include "core/logic/session/pdm.h"
#include "members/logic/MemberList.h"
#include "members/ui/TFhygl.h"
#include "platform/widgets/HouseGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include "ServerProcess.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <malloc.h>
#include <map>

namespace {

const int Scale = std::max(1, qEnvironmentVariableIntValue("QZORIN_BENCH_SCALE"));
const int Members = 1000000 / Scale;

// Members with Chinese names, phones, join dates over four years, one in ten introduced by
// the member before, one in fifty disabled.
void generate(const QString &path)
{
    std::fprintf(stderr, "making the member database %s (once)...\n", qPrintable(path));
    QElapsedTimer t;
    t.start();
    {
        Store s(path);
        s.ensureSchema(Password::hash(QString()));
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    BenchRaw::exec(db, QStringLiteral("PRAGMA journal_mode=OFF"));
    BenchRaw::exec(db, QStringLiteral("PRAGMA synchronous=OFF"));
    BenchRaw::exec(db, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Member (M_id, M_Name, M_Shorthand, M_Tel, Add_Data, C_R_Name, C_B_Name, M_Money, M_Integral, "
        "M_Consume, M_State, M_Introducer, M_Address, M_Sex, M_Birthday) "
        "SELECT printf('%07d', i), substr('张王李赵刘陈杨黄周吴', i % 10 + 1, 1) || '会员' || i, 'HY' || i, "
        "printf('139%08d', i), date('2020-01-01', '+' || (i % 1460) || ' days'), '金卡', '储值卡', (i % 10000) / 100.0, "
        "i % 5000, (i % 3000) * 1.5, CASE WHEN i % 50 = 0 THEN 1 ELSE 0 END, "
        "CASE WHEN i % 10 = 3 THEN printf('%07d', i - 1) ELSE '' END, '幸福路88号', '男', '05-27' FROM n").arg(Members));
    BenchRaw::exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    sqlite3_close(db);
    std::fprintf(stderr, "made in %.0f s\n", t.elapsed() / 1000.0);
}

// The till's heap in use, in MiB.
double heapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

std::map<std::string, double> g_memory;   // MiB the step's result holds

// The query through the session as the window reads it (asList: SelectMemberList), or as any
// other query (the server's engine sorts it).
void sessionQuery(benchmark::State &state, const QString &sql, const std::string &name, bool asList)
{
    qint64 rows = 0;
    double held = 0;
    for (auto _ : state) {
        const double before = heapMiB();
        TClientDataSet cds;
        if (!(asList ? SelectMemberList(sql, cds) : Select_SQL(sql, cds))) {
            state.SkipWithError("Select_SQL failed");
            return;
        }
        rows += cds.RecordCount();
        held = std::max(held, heapMiB() - before);
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
    g_memory[name] = held;
}

// What the window does when it opens: it reads the introducer records.
QList<TTree_NodeDate> g_records;
void openList(benchmark::State &state)
{
    double held = 0;
    for (auto _ : state) {
        g_records.clear();
        const double before = heapMiB();
        TClientDataSet records;
        if (!Select_SQL(IntroducerRecordsSQL(), records)) {
            state.SkipWithError("Select_SQL failed");
            return;
        }
        g_records = IntroducerRecords(records);
        held = std::max(held, heapMiB() - before);
    }
    g_memory["a_open/session"] = held;
}

// "显示会员多级列表" the first time: the tree built from the records.
void buildTree(benchmark::State &state)
{
    double held = 0;
    for (auto _ : state) {
        const double before = heapMiB();
        const IntroducerTree tree = IntroducerTree::build(g_records);
        benchmark::DoNotOptimize(tree.size());
        held = std::max(held, heapMiB() - before);
    }
    g_memory["a_tree/build"] = held;
}

// A title click on "会员姓名": the dataset sorted through the index "px".
void sortByName(benchmark::State &state, const QString &sql)
{
    TClientDataSet cds;
    if (!Select_SQL(sql, cds)) {
        state.SkipWithError("Select_SQL failed");
        return;
    }
    bool down = false;
    for (auto _ : state) {
        cds.AddIndex(QStringLiteral("px"), QStringLiteral("M_Name"), down ? QStringLiteral("M_Name") : QString());
        cds.SetIndexName(QStringLiteral("px"));
        benchmark::DoNotOptimize(cds.RecNo());
        state.PauseTiming();
        cds.SetIndexName(QString());
        cds.DeleteIndex(QStringLiteral("px"));
        down = !down;
        state.ResumeTiming();
    }
}

// The window's own steps: opened, every member listed through its search, a title click on
// "会员姓名", and "显示会员多级列表" ticked (the tree's items made the first time).
void windowSearch(TFhygl &w, const QString &text)
{
    w.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(text);
    w.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
}

void windowOpen(benchmark::State &state)
{
    for (auto _ : state) {
        TFhygl w;
        benchmark::DoNotOptimize(w.CDS_Hyxx.Active());
    }
}

// The till showing every member, then listing them again, in the window: the process's
// resident memory after each listing and at its peak, and each listing's time.
struct Listing
{
    double seconds = 0;
    double residentMB = 0;
    double peakMB = 0;
};
Listing g_lists[2];
double g_openMB = 0;
int g_listed = 0;

void listTwice()
{
    TFhygl w;
    g_openMB = double(BenchRaw::statusKb("VmRSS:")) / 1024;
    for (Listing &l : g_lists) {
        BenchRaw::resetPeak();
        QElapsedTimer t;
        t.start();
        windowSearch(w, QString());
        l.seconds = double(t.nsecsElapsed()) / 1e9;
        l.residentMB = double(BenchRaw::statusKb("VmRSS:")) / 1024;
        l.peakMB = double(BenchRaw::statusKb("VmHWM:")) / 1024;
    }
    g_listed = w.CDS_Hyxx.RecordCount();
}

void windowListAll(benchmark::State &state)
{
    TFhygl w;
    for (auto _ : state)
        windowSearch(w, QString());
    state.counters["rows"] = w.CDS_Hyxx.RecordCount();
}

void windowSortByName(benchmark::State &state)
{
    TFhygl w;
    windowSearch(w, QString());
    HouseGrid *grid = w.listGrid();
    const int name = grid->findGridColumn(QStringLiteral("M_Name"));
    for (auto _ : state)
        grid->titleClicked(name);
}

void windowTree(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<TFhygl>();
        state.ResumeTiming();
        w->findChild<QCheckBox *>(QStringLiteral("CheckBox2"))->setChecked(true);
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window keeps its column layout in the data folder: a folder of the bench's own.
    QTemporaryDir data;
    if (qEnvironmentVariableIsEmpty("QZORIN_DATA"))
        qputenv("QZORIN_DATA", data.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString path = BenchRaw::openDatabase("QZORIN_BENCH_MEMBERS_DB", Scale == 1 ? QStringLiteral("members.db") : QStringLiteral("members-%1.db").arg(Scale), generate);

    ServerProcess server;
    if (!BenchRaw::startSession(server, path))
        return 1;
    LoadOperators();
    if (LogIn(QStringLiteral("admin"), QString()) != LoginStep::SignedOn) {
        std::fprintf(stderr, "admin cannot sign on\n");
        return 1;
    }

    const QString all = HyglSearchSQL(HyglBaseSQL(), QString(), false);
    const QString byName = HyglSearchSQL(HyglBaseSQL(), QStringLiteral("会员77777"), false);
    const QString byPhone = HyglSearchSQL(HyglBaseSQL(), QStringLiteral("13900077"), false);
    // First, on a fresh process: what showing every member costs the till.
    listTwice();
    using benchmark::kMillisecond;
    benchmark::RegisterBenchmark("a_open/session", openList)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("a_tree/build", buildTree)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("b_list_all/raw", BenchRaw::query, all)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("b_list_all/session", sessionQuery, all, "b_list_all/session", true)->Unit(kMillisecond)->Iterations(3);
    // The same list sorted by the server's engine, as the till once had it.
    benchmark::RegisterBenchmark("b_list_all/server_sorts", sessionQuery, all, "b_list_all/server_sorts", false)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("c_sort_by_name/session", sortByName, all)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("d_like_name/raw", BenchRaw::query, byName)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("d_like_name/session", sessionQuery, byName, "d_like_name/session", true)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("e_like_phone/raw", BenchRaw::query, byPhone)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("e_like_phone/session", sessionQuery, byPhone, "e_like_phone/session", true)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("f_window/open", windowOpen)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("f_window/list_all", windowListAll)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("f_window/sort_by_name", windowSortByName)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("f_window/tree", windowTree)->Unit(kMillisecond)->Iterations(3);

    benchmark::Initialize(&argc, argv);
    BenchRaw::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto t = [&](const std::string &n) { return reporter.time(n); };
    auto mem = [&](const std::string &n) { return g_memory.count(n) ? g_memory[n] : 0.0; };
    std::printf("\nthe member list with %d members (aim: each step under 5 s and 1 GB):\n", Members);
    std::printf("  open            %8.0f ms  %7.0f MiB of the till's heap\n", t("a_open/session"), mem("a_open/session"));
    std::printf("  tree            %8.0f ms  %7.0f MiB of the till's heap\n", t("a_tree/build"), mem("a_tree/build"));
    std::printf("  list all        %8.0f ms  %7.0f MiB of the till's heap (raw SQLite %.0f ms; sorted by the server %.0f ms)\n",
                t("b_list_all/session"), mem("b_list_all/session"), t("b_list_all/raw"), t("b_list_all/server_sorts"));
    std::printf("  sort by name    %8.0f ms\n", t("c_sort_by_name/session"));
    std::printf("name or phone search next to raw SQLite (aim: at most 1.1x):\n");
    for (const char *q : {"d_like_name", "e_like_phone"}) {
        const double raw = t(std::string(q) + "/raw"), ses = t(std::string(q) + "/session");
        std::printf("  %-14s raw %8.1f ms  session %8.1f ms  ratio %5.2fx\n", q, raw, ses, raw > 0 ? ses / raw : 0);
    }
    std::printf("the same in the window (TFhygl):\n");
    for (const char *step : {"open", "list_all", "sort_by_name", "tree"})
        std::printf("  %-14s %8.0f ms\n", step, t(std::string("f_window/") + step));
    BenchRaw::GoalTable table(QStringLiteral("the till showing every usable member (%1 of %2) in the member list").arg(g_listed).arg(Members).toStdString(),
                              {"first listing", "listing again"});
    const double listed = double(g_listed) / 980001.0;   // the goals are for 980,001 members
    const double mbGoal = 300 * std::max(listed, 0.25);
    table.add("resident memory after listing, MB", {BenchRaw::num(g_lists[0].residentMB), BenchRaw::num(g_lists[1].residentMB)},
              "<= " + BenchRaw::num(mbGoal) + " MB", g_lists[0].residentMB <= mbGoal && g_lists[1].residentMB <= mbGoal);
    table.add("peak resident memory while listing, MB", {BenchRaw::num(g_lists[0].peakMB), BenchRaw::num(g_lists[1].peakMB)},
              "listing again peaks no higher than old + new rows", g_lists[1].peakMB <= 2 * g_lists[0].residentMB - g_openMB + 16);
    table.add("what listing again added, MB", {"–", BenchRaw::num(g_lists[1].residentMB - g_lists[0].residentMB, 1)},
              "nothing (<= 2 MB)", g_lists[1].residentMB - g_lists[0].residentMB <= 2);
    const double sGoal = 5 * std::max(listed, 0.1);
    table.add("time to list, s", {BenchRaw::num(g_lists[0].seconds, 2), BenchRaw::num(g_lists[1].seconds, 2)},
              "<= " + BenchRaw::num(sGoal, 1) + " s", g_lists[0].seconds <= sGoal && g_lists[1].seconds <= sGoal);
    table.print();
    std::printf("(the window open with no list: %.0f MB resident; goals scaled to the number listed)\n", g_openMB);
    BenchRaw::printRawMemory();
    benchmark::Shutdown();
    server.stop();
    sqlite3_close(BenchRaw::db);
    return 0;
}
