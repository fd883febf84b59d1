// Excel export of a report-sized grid: 100,000 rows of twenty columns (texts, money,
// integers, dates) written as one .xlsx workbook, as "导出" writes it from a report window.

#include "WideGrid.h"

#include "platform/widgets/GridExport.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 100000;

void BM_ExportHundredThousandRows(benchmark::State &state)
{
    TClientDataSet ds;
    ds.SetData(WideGrid::packet(Rows));
    HouseGrid grid;
    WideGrid::defineColumns(grid);
    grid.setDataSet(&ds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    for (auto _ : state) {
        QString error;
        if (!exportGridToXlsx(grid, path, &error))
            state.SkipWithError(error.toStdString().c_str());
    }
    state.counters["rows"] = ds.RecordCount();
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_ExportHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
