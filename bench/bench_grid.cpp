// The house grid over a large result: 100,000 rows loaded into a dataset shown by a
// HouseGrid, the footer sums after a change, a title-click sort, walking every record, and
// painting a screenful.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"
#include "platform/widgets/HouseGrid.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int Rows = 100000;

const std::vector<FieldDef> &fields()
{
    static const std::vector<FieldDef> f = {
        {"M_id", FieldType::String, 20},     {"M_Name", FieldType::String, 20},
        {"M_Money", FieldType::Currency, 0}, {"M_Integral", FieldType::Integer, 0},
        {"Rebate", FieldType::Float, 0},     {"Add_Data", FieldType::DateTime, 0},
    };
    return f;
}

const QByteArray &packet()
{
    static const QByteArray p = [] {
        const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
        PacketBuilder b;
        char buf[32];
        for (int i = 0; i < Rows; ++i) {
            b.beginRow();
            std::snprintf(buf, sizeof buf, "M%06d", (i * 7919) % Rows);
            b.addText(buf, qsizetype(std::strlen(buf)));
            b.addText(surnames.at(i % surnames.size()) + QStringLiteral("会员") + QString::number(i % 977));
            b.addCurrencyRaw(int64_t(i) * 12345 % 100000000);
            b.addInt(i % 5000);
            b.addDouble(0.85 + (i % 10) / 100.0);
            std::snprintf(buf, sizeof buf, "20%02d-%02d-%02d 10:00:00", 10 + i % 15, 1 + i % 12, 1 + i % 28);
            b.addText(buf, qsizetype(std::strlen(buf)));
            b.endRow();
        }
        return b.finish(fields());
    }();
    return p;
}

void defineColumns(HouseGrid &g)
{
    g.addColumn({"M_id", "卡号", FooterKind::Text, "记录数：", true, 80});
    g.addColumn({"M_Name", "姓名", FooterKind::Count, {}, true, 90});
    g.addColumn({"M_Money", "余额", FooterKind::Sum, {}, true, 80});
    g.addColumn({"M_Integral", "积分", FooterKind::Sum, {}, true, 60});
    g.addColumn({"Rebate", "折扣", FooterKind::Sum, {}, true, 60});
    g.addColumn({"Add_Data", "入会日期", FooterKind::None, {}, true, 130});
}

// A grid on a loaded dataset, styled as every window's grid.
struct Shown
{
    Shown()
    {
        ds.SetData(packet());
        defineColumns(grid);
        grid.setDataSet(&ds);
        grid.applyHouseStyle();
        grid.resize(900, 600);
    }
    TClientDataSet ds;
    HouseGrid grid;
};

void BM_LoadIntoDataSetAndGrid(benchmark::State &state)
{
    packet();
    TClientDataSet ds;
    HouseGrid grid;
    defineColumns(grid);
    grid.setDataSet(&ds);
    grid.applyHouseStyle();
    for (auto _ : state) {
        ds.SetData(packet());
        benchmark::DoNotOptimize(grid.footerValue(2));   // the footer as the first paint asks
    }
    state.counters["rows"] = ds.RecordCount();
}
BENCHMARK(BM_LoadIntoDataSetAndGrid)->Unit(benchmark::kMillisecond);

// One edited row invalidates the footers; the next paint computes all of them once.
void BM_FooterSumsAfterAnEdit(benchmark::State &state)
{
    Shown s;
    int n = 0;
    for (auto _ : state) {
        s.ds.SetRecNo(1 + n++ % Rows);
        s.ds.Edit();
        s.ds.FieldByName("M_Integral").SetAsInteger(n % 100);
        s.ds.Post();
        benchmark::DoNotOptimize(s.grid.footerValue(2));
    }
}
BENCHMARK(BM_FooterSumsAfterAnEdit)->Unit(benchmark::kMillisecond);

// Cached footers cost nothing per paint.
void BM_FooterReadCached(benchmark::State &state)
{
    Shown s;
    s.grid.footerValue(0);
    for (auto _ : state)
        for (int i = 0; i < s.grid.gridColumnCount(); ++i)
            benchmark::DoNotOptimize(s.grid.footerValue(i));
}
BENCHMARK(BM_FooterReadCached);

void BM_TitleClickSort(benchmark::State &state)
{
    Shown s;
    const int column = int(state.range(0));
    for (auto _ : state) {
        s.grid.titleClicked(column);   // ascending, then descending, alternately
        benchmark::DoNotOptimize(s.ds.TextAt(0, 0));
    }
}
BENCHMARK(BM_TitleClickSort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Code walking every record of a shown grid's dataset (a bulk SMS over the member list):
// the highlighted row follows each step.
void BM_WalkEveryRecord(benchmark::State &state)
{
    Shown s;
    s.grid.show();
    for (auto _ : state)
        for (s.ds.First(); !s.ds.Eof(); s.ds.Next())
            benchmark::DoNotOptimize(s.ds.RecNo());
    state.counters["rows"] = s.ds.RecordCount();
}
BENCHMARK(BM_WalkEveryRecord)->Unit(benchmark::kMillisecond);

void BM_PaintOneScreen(benchmark::State &state)
{
    Shown s;
    s.grid.scrollTo(s.grid.model()->index(Rows / 2, 0));
    QPixmap pm(s.grid.size());
    for (auto _ : state)
        s.grid.render(&pm);
}
BENCHMARK(BM_PaintOneScreen)->Unit(benchmark::kMillisecond);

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
