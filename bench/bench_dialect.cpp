// The rewrite of the till's SQL text into SQLite's, which the server makes for every text a
// till sends: the cashier's member lookup (a few conditions), the same lookup with fifty times
// the conditions, and the binding of its literals as the server runs it; with the database's
// full schema at hand.

#include "server/methods/Password.h"
#include "server/store/Dialect.h"
#include "server/store/Store.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString Head = QStringLiteral(
    " select M_id,Use_ID,M_Name,Add_Data,C_R_Name,M_Integral,M_Money,M_Degree,M_Tel from Member where ");
const QString Condition = QStringLiteral(
    "M_id like '%13800%' or M_Name like '%13800%' or M_Shorthand like '%13800%' "
    "or left(Add_Data,10)='2024-05-20' or '公历'+M_Birthday='公历05-27'");

QString lookup(int conditions)
{
    QStringList all;
    for (int i = 0; i < conditions; ++i)
        all << Condition;
    return Head + all.join(QStringLiteral(" or "));
}

const SchemaInfo *g_schema = nullptr;

void rewrite(benchmark::State &state, int conditions, Dialect::Literals literals)
{
    const QString text = lookup(conditions);
    for (auto _ : state) {
        const Dialect::Result r = Dialect::rewrite(text, *g_schema, literals);
        if (!r.ok()) {
            state.SkipWithError(r.error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(r.sql.size());
    }
    state.counters["chars"] = double(text.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Store store(dir.filePath(QStringLiteral("schema.db")));
    store.ensureSchema(Password::hash(QString()));
    g_schema = &store.schema();

    using benchmark::kMicrosecond;
    benchmark::RegisterBenchmark("lookup", rewrite, 1, Dialect::Literals::Keep)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("lookup/bound", rewrite, 1, Dialect::Literals::Bind)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("lookup_x50", rewrite, 50, Dialect::Literals::Keep)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("lookup_x50/bound", rewrite, 50, Dialect::Literals::Bind)->Unit(kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
