// The goods import's pace: rows of the goods template sent one at a time through the whole
// session (till gateway -> TCP -> server -> SQLite, Update_Good: one transaction and one
// commit written through to the disk each), with the log and the progress bar kept up to date
// as the import window keeps them, to a server on a new database; next to the same number of
// goods inserted on raw SQLite, each in a commit of its own written through (synchronous
// FULL, as the server keeps it). The import is bound by those commits.
// QZORIN_BENCH_SCALE=N divides the 10,000 rows.

#include "BenchRaw.h"
#include "core/logic/login/U_Login.h"
#include "core/logic/session/U_Public.h"
#include "core/ui/ImportRun.h"
#include "goods/logic/GoodsImport.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

const int Scale = std::max(1, qEnvironmentVariableIntValue("QZORIN_BENCH_SCALE"));
const int Rows = 10000 / Scale;

// `Rows` rows of the template from code `first` on: code, name, unit, category, purchase
// and sale price, opening stock, remark, barcode.
QList<QStringList> goodsRows(int first)
{
    QList<QStringList> rows;
    rows.reserve(Rows);
    for (int i = first; i < first + Rows; ++i)
        rows << QStringList{QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("批量商品%1").arg(i),
                            QStringLiteral("个"), QStringLiteral("批量"), QStringLiteral("1"), QStringLiteral("2"),
                            QStringLiteral("5"), QString(), QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0'))};
    return rows;
}

int g_batch = 0;   // each run imports goods of its own codes

void importThroughSession(benchmark::State &state)
{
    QPlainTextEdit log;
    QProgressBar bar;
    for (auto _ : state) {
        state.PauseTiming();
        GoodsImport run(goodsRows(1 + Rows * g_batch++), ReadState(Czy), ReadState(Chain_Name));
        log.clear();
        const bool cancelled = false;
        state.ResumeTiming();
        RunRowImport(run, cancelled, &log, &bar);
        if (run.failures() != 0) {
            state.SkipWithError(log.toPlainText().section(u'\n', 0, 2).toStdString().c_str());
            return;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The same goods on raw SQLite: one INSERT and one durable COMMIT a row.
void insertRaw(benchmark::State &state, const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    BenchRaw::exec(db, "PRAGMA journal_mode=WAL");
    BenchRaw::exec(db, "PRAGMA synchronous=FULL");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Goods (G_id, G_Name, G_Unit, G_Sort, P_Price, S_Price, S_Amount, G_TM) "
                           "VALUES (?, ?, ?, ?, 1, 2, 5, ?)", -1, &st, nullptr);
    int batch = 0;
    for (auto _ : state) {
        for (const QStringList &row : goodsRows(1 + Rows * batch++)) {
            BenchRaw::exec(db, "BEGIN");
            for (int c : {0, 1, 2, 3}) {
                const QByteArray text = row[c].toUtf8();
                sqlite3_bind_text(st, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            const QByteArray barcode = row[8].toUtf8();
            sqlite3_bind_text(st, 5, barcode.constData(), int(barcode.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_DONE) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
            sqlite3_reset(st);
            BenchRaw::exec(db, "COMMIT");
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["rows/s"] = benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Both databases are new ones side by side on the build's disk (a temporary folder may be
    // in memory, where a commit costs nothing).
    const QString benchData = QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
    QDir().mkpath(benchData);
    QTemporaryDir dir(benchData + QStringLiteral("/import-XXXXXX"));
    const QString served = dir.filePath(QStringLiteral("served.db")), raw = dir.filePath(QStringLiteral("raw.db"));
    for (const QString &path : {served, raw}) {
        Store s(path);
        s.ensureSchema(Password::hash(QString()));
    }

    ServerProcess server;
    if (!BenchRaw::startSession(server, served))
        return 1;
    LoadOperators();
    if (LogIn(QStringLiteral("admin"), QString()) != LoginStep::SignedOn) {
        std::fprintf(stderr, "admin cannot sign on\n");
        return 1;
    }

    using benchmark::kMillisecond;
    benchmark::RegisterBenchmark("a_import/session", importThroughSession)->Unit(kMillisecond)->Iterations(2)->UseRealTime();
    benchmark::RegisterBenchmark("a_import/raw", insertRaw, raw)->Unit(kMillisecond)->Iterations(2)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    BenchRaw::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto t = [&](const std::string &n) { return reporter.time(n); };
    const double session = t("a_import/session"), direct = t("a_import/raw");
    std::printf("\nthe goods import of %d rows, a durable commit each:\n", Rows);
    std::printf("  session %8.0f ms (%6.0f rows/s)  raw SQLite %8.0f ms (%6.0f rows/s)  ratio %5.2fx\n", session,
                session > 0 ? Rows * 1000.0 / session : 0, direct, direct > 0 ? Rows * 1000.0 / direct : 0,
                direct > 0 ? session / direct : 0);
    benchmark::Shutdown();
    server.stop();
    return 0;
}
