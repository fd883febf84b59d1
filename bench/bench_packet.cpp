// A large query result through the data packet: 100,000 rows x 10 columns of member-list
// kind (ids, Chinese names, amounts, dates), encoded row by row as the server streams it,
// loaded into a dataset, read cell by cell as a grid or report does, and sorted.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Rows = 100000;

const std::vector<FieldDef> &fields()
{
    static const std::vector<FieldDef> f = {
        {"M_id", FieldType::String, 20},      {"M_Name", FieldType::String, 20},
        {"M_Tel", FieldType::String, 20},     {"Add_Data", FieldType::DateTime, 0},
        {"M_Money", FieldType::Currency, 0},  {"M_Integral", FieldType::Integer, 0},
        {"M_Degree", FieldType::Integer, 0},  {"AutoUp", FieldType::Boolean, 0},
        {"Rebate", FieldType::Float, 0},      {"M_Bz", FieldType::Memo, 0},
    };
    return f;
}

// Texts as SQLite hands them over: UTF-8.
struct Source
{
    std::vector<QByteArray> ids, names, tels, dates, notes;
    std::vector<QString> qnames;
};

const Source &source()
{
    static const Source s = [] {
        const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
        const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英");
        const QString notes[] = {QStringLiteral("老客户"), QStringLiteral("生日当天双倍积分"),
                                 QStringLiteral("VIP 会员，注意优惠"), QString()};
        Source out;
        char buf[32];
        for (int i = 0; i < Rows; ++i) {
            std::snprintf(buf, sizeof buf, "M%06d", i);
            out.ids.emplace_back(buf);
            QString name = surnames.at(i % surnames.size());
            name += given.at((i / 7) % given.size());
            if (i % 3)
                name += given.at((i / 11) % given.size());
            out.qnames.push_back(name);
            out.names.push_back(name.toUtf8());
            std::snprintf(buf, sizeof buf, "138%08d", (i * 7919) % 100000000);
            out.tels.emplace_back(buf);
            std::snprintf(buf, sizeof buf, "20%02d-%02d-%02d %02d:%02d:%02d", 10 + i % 15, 1 + i % 12,
                          1 + i % 28, i % 24, i % 60, (i * 7) % 60);
            out.dates.emplace_back(buf);
            out.notes.push_back(notes[i % 4].toUtf8());
        }
        return out;
    }();
    return s;
}

template <bool QStringNames>
QByteArray buildPacket()
{
    const Source &s = source();
    PacketBuilder b;
    for (int i = 0; i < Rows; ++i) {
        b.beginRow();
        b.addText(s.ids[i].constData(), s.ids[i].size());
        if constexpr (QStringNames)
            b.addText(s.qnames[i]);
        else
            b.addText(s.names[i].constData(), s.names[i].size());
        b.addText(s.tels[i].constData(), s.tels[i].size());
        b.addText(s.dates[i].constData(), s.dates[i].size());
        b.addCurrencyRaw(int64_t(i) * 12345 % 100000000);
        b.addInt(i % 5000);
        b.addInt(i % 13);
        b.addBool(i % 2);
        b.addDouble(0.85 + (i % 10) / 100.0);
        if (s.notes[i].isEmpty())
            b.addNull();
        else
            b.addText(s.notes[i].constData(), s.notes[i].size());
        b.endRow();
    }
    return b.finish(fields());
}

const QByteArray &packet()
{
    static const QByteArray p = buildPacket<false>();
    return p;
}

void BM_EncodePacket(benchmark::State &state)
{
    source();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildPacket<false>());
    state.counters["MB"] = double(packet().size()) / 1e6;
}
BENCHMARK(BM_EncodePacket)->Unit(benchmark::kMillisecond);

// The till's side: names held as QString.
void BM_EncodePacketFromQString(benchmark::State &state)
{
    source();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildPacket<true>());
}
BENCHMARK(BM_EncodePacketFromQString)->Unit(benchmark::kMillisecond);

void BM_DecodePacket(benchmark::State &state)
{
    const QByteArray &p = packet();
    TClientDataSet ds;
    for (auto _ : state) {
        ds.SetData(p);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}
BENCHMARK(BM_DecodePacket)->Unit(benchmark::kMillisecond);

void BM_TextAtEveryCell(benchmark::State &state)
{
    TClientDataSet ds;
    ds.SetData(packet());
    const int cols = ds.FieldCount();
    for (auto _ : state) {
        qsizetype chars = 0;
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < cols; ++c)
                chars += ds.TextAt(r, c).size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_TextAtEveryCell)->Unit(benchmark::kMillisecond);

// Fetch and show: decode, then every cell as text.
void BM_DecodeAndReadAll(benchmark::State &state)
{
    const QByteArray &p = packet();
    for (auto _ : state) {
        TClientDataSet ds;
        ds.SetData(p);
        qsizetype chars = 0;
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < ds.FieldCount(); ++c)
                chars += ds.TextAt(r, c).size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_DecodeAndReadAll)->Unit(benchmark::kMillisecond);

void BM_DataOut(benchmark::State &state)
{
    TClientDataSet ds;
    ds.SetData(packet());
    for (auto _ : state)
        benchmark::DoNotOptimize(ds.Data());
}
BENCHMARK(BM_DataOut)->Unit(benchmark::kMillisecond);

// A grid title click: the "px" index on a text column.
void BM_SortByName(benchmark::State &state)
{
    TClientDataSet ds;
    ds.SetData(packet());
    for (auto _ : state) {
        ds.AddIndex("px", "M_Name", "M_Name");
        benchmark::DoNotOptimize(ds.HasIndex("px"));
    }
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
