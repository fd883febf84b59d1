#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/Packet.h"
#include "platform/text/TextFormat.h"

#include <QAbstractItemModelTester>
#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>

namespace {

using State = TClientDataSet::State;

QString messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const DataSetError &e) {
        return e.message();
    }
    return QStringLiteral("<no DataSetError>");
}

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QZORIN_TEST_DATA "/packets/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return f.readAll();
}

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Every field type, in the order the tables below use.
void defineAllTypes(TClientDataSet &ds)
{
    ds.AddFieldDef("S", FieldType::String, 10);
    ds.AddFieldDef("N", FieldType::Integer);
    ds.AddFieldDef("SI", FieldType::SmallInt);
    ds.AddFieldDef("B", FieldType::Boolean);
    ds.AddFieldDef("F", FieldType::Float);
    ds.AddFieldDef("C", FieldType::Currency);
    ds.AddFieldDef("D", FieldType::DateTime);
    ds.AddFieldDef("M", FieldType::Memo);
    ds.AddFieldDef("BL", FieldType::Blob);
    ds.CreateDataSet();
}

void appendAllTypes(TClientDataSet &ds, const QString &s, int64_t n, int si, bool b, double f,
                    int64_t currencyRaw, const QDateTime &d, const QString &m, const QByteArray &bl)
{
    ds.Append();
    ds.FieldByName("S").SetAsString(s);
    ds.FieldByName("N").SetAsInteger(n);
    ds.FieldByName("SI").SetAsInteger(si);
    ds.FieldByName("B").SetAsBoolean(b);
    ds.FieldByName("F").SetAsFloat(f);
    ds.FieldByName("C").SetAsCurrency(Currency::fromRaw(currencyRaw));
    ds.FieldByName("D").SetAsDateTime(d);
    ds.FieldByName("M").SetAsString(m);
    ds.FieldByName("BL").SetAsBytes(bl);
    ds.Post();
}

void fillAllTypes(TClientDataSet &ds)
{
    defineAllTypes(ds);
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    appendAllTypes(ds, "张三丰ab", INT64_MAX, 32767, true, 0.1, INT64_MAX,
                   at(2024, 2, 29, 23, 59, 59, 123), QString(70000, QChar(0x4F1A)), everyByte);
    appendAllTypes(ds, "", INT64_MIN, -32768, false, -1e300, INT64_MIN, at(1900, 1, 1), "", QByteArray());
    ds.Append();   // a row of nulls
    ds.FieldByName("S").Clear();
    ds.Post();
    appendAllTypes(ds, "x", 0, 0, false, -0.0, 1, at(2024, 3, 1), "备注\n第二行", QByteArray(1, '\0'));
}

// Cells, as one text per row, for comparing datasets.
QStringList dump(const TClientDataSet &ds)
{
    QStringList rows;
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds.FieldCount(); ++c)
            cells << (ds.IsNullAt(r, c) ? QStringLiteral("<null>") : ds.TextAt(r, c));
        rows << cells.join('|');
    }
    return rows;
}

// ---------------------------------------------------------------------------------------
// Packets

TEST(PacketRoundTrip, EveryTypeAndNullSurvivesDataAndSetData)
{
    TClientDataSet ds;
    fillAllTypes(ds);
    const QByteArray packet = ds.Data();

    TClientDataSet copy;
    copy.SetData(packet);
    ASSERT_EQ(copy.RecordCount(), 4);
    ASSERT_EQ(copy.FieldCount(), ds.FieldCount());
    for (int c = 0; c < ds.FieldCount(); ++c) {
        EXPECT_EQ(copy.FieldDefAt(c).name, ds.FieldDefAt(c).name);
        EXPECT_EQ(copy.FieldDefAt(c).type, ds.FieldDefAt(c).type);
        EXPECT_EQ(copy.FieldDefAt(c).size, ds.FieldDefAt(c).size);
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < ds.FieldCount(); ++c) {
            EXPECT_EQ(copy.IsNullAt(r, c), ds.IsNullAt(r, c)) << r << "," << c;
            EXPECT_EQ(copy.ValueAt(r, c), ds.ValueAt(r, c)) << r << "," << c;
        }
        EXPECT_EQ(copy.CurrencyAt(r, 5).raw(), ds.CurrencyAt(r, 5).raw());
    }
    EXPECT_EQ(copy.CurrencyAt(0, 5).raw(), INT64_MAX);
    EXPECT_EQ(copy.CurrencyAt(1, 5).raw(), INT64_MIN);
    EXPECT_FALSE(copy.IsNullAt(1, 0)) << "an empty text is not a null";
    EXPECT_TRUE(copy.IsNullAt(2, 0));
    EXPECT_EQ(copy.ValueAt(0, 6).toDateTime(), at(2024, 2, 29, 23, 59, 59, 123));
    EXPECT_EQ(copy.ValueAt(0, 8).toByteArray().size(), 256);
    EXPECT_EQ(copy.ValueAt(0, 7).toString().size(), 70000);
    EXPECT_TRUE(std::signbit(copy.ValueAt(3, 4).toDouble()));
    // and out again byte for byte
    EXPECT_EQ(copy.Data(), packet);
}

TEST(PacketRoundTrip, BuilderWritesCanonicalCborThatQtReadsTheSame)
{
    const std::vector<FieldDef> fields = {{"id", FieldType::Integer, 0}, {"name", FieldType::String, 10},
                                          {"amount", FieldType::Currency, 0}};
    PacketBuilder b;
    b.beginRow();
    b.addInt(1);
    b.addText(QStringLiteral("张三"));
    b.addCurrencyRaw(125000);
    b.endRow();
    b.beginRow();
    b.addInt(2);
    b.addNull();
    b.addCurrencyRaw(0);
    b.endRow();
    EXPECT_EQ(b.rowCount(), 2);
    const QByteArray packet = b.finish(fields);

    auto cur = [](int64_t raw) { return QCborValue(QCborKnownTags::Decimal, QCborArray{-4, qint64(raw)}); };
    QCborMap expected;
    expected.insert(QStringLiteral("fields"), QCborArray{QCborArray{"id", 2, 0}, QCborArray{"name", 1, 10},
                                                       QCborArray{"amount", 6, 0}});
    expected.insert(QStringLiteral("rows"), QCborArray{QCborArray{1, QStringLiteral("张三"), cur(125000)},
                                                     QCborArray{2, QCborValue(nullptr), cur(0)}});
    EXPECT_EQ(packet.toHex(), QCborValue(expected).toCbor().toHex());
    EXPECT_EQ(packet, fixture("good.cbor"));
    EXPECT_EQ(b.rowCount(), 0) << "finish empties the builder";
}

TEST(PacketRoundTrip, LengthHeadsOfEverySizeMatchQt)
{
    // Texts around each head size, through both addText forms, in rows wider than 23 cells.
    const int widths[] = {0, 23, 24, 255, 256, 65535, 65536};
    std::vector<FieldDef> fields;
    for (int i = 0; i < 30; ++i)
        fields.push_back({QStringLiteral("f%1").arg(i), FieldType::Memo, 0});
    PacketBuilder b;
    QCborArray rows;
    for (int w : widths) {
        for (QChar ch : {QChar('a'), QChar(0x4F1A)}) {
            const QString text(w, ch);
            const QByteArray utf8 = text.toUtf8();
            b.beginRow();
            QCborArray row;
            for (int i = 0; i < 30; ++i) {
                if (i % 2)
                    b.addText(text);
                else
                    b.addText(utf8.constData(), utf8.size());
                row.append(text);
            }
            b.endRow();
            rows.append(row);
        }
    }
    const QByteArray packet = b.finish(fields);
    QCborArray qtFields;
    for (const FieldDef &f : fields)
        qtFields.append(QCborArray{f.name, 8, 0});
    QCborMap expected;
    expected.insert(QStringLiteral("fields"), qtFields);
    expected.insert(QStringLiteral("rows"), rows);
    EXPECT_TRUE(packet == QCborValue(expected).toCbor());

    TClientDataSet ds;
    ds.SetData(packet);
    ASSERT_EQ(ds.RecordCount(), int(std::size(widths)) * 2);
    EXPECT_EQ(ds.TextAt(13, 29), QString(65536, QChar(0x4F1A)));
}

// Numbers are kept narrow until one needs all 64 bits, and texts written on the till sit
// behind heads of their own: both must read back exactly, whatever was there before.
TEST(PacketRoundTrip, CellsKeepTheirValuesAcrossStorageWidths)
{
    std::vector<FieldDef> fields{{QStringLiteral("n"), FieldType::Integer, 0},
                                 {QStringLiteral("c"), FieldType::Currency, 0},
                                 {QStringLiteral("d"), FieldType::DateTime, 0},
                                 {QStringLiteral("m"), FieldType::Memo, 0}};
    const int rows = 3000;
    auto small = [](int r) { return int64_t(r % 7) - 3; };
    PacketBuilder b;
    for (int r = 0; r < rows; ++r) {
        b.beginRow();
        b.addInt(r == rows - 1 ? INT64_MIN + 1 : small(r));   // the last row widens the column
        b.addCurrencyRaw(small(r) * 10000);
        b.addText(QStringLiteral("2024-0%1-02 03:04:05").arg(r % 9 + 1));
        b.addText(QStringLiteral("会员%1").arg(r));
        b.endRow();
    }
    TClientDataSet ds;
    ds.SetData(b.finish(fields));
    ASSERT_EQ(ds.RecordCount(), rows);
    EXPECT_EQ(ds.Fields(0).AsLargeInt(), small(0));
    ds.Last();
    EXPECT_EQ(ds.Fields(0).AsLargeInt(), INT64_MIN + 1);
    EXPECT_EQ(ds.TextAt(rows - 2, 0), QString::number(small(rows - 2)));

    // Edits: a currency past 32 bits into a narrow column, texts of every head size over
    // texts that came in the packet.
    const int widths[] = {0, 1, 23, 24, 255, 256, 65535, 65536};
    for (int i = 0; i < int(std::size(widths)); ++i) {
        ds.SetRecNo(1 + i * 100);
        ds.Edit();
        ds.Fields(1).SetAsCurrency(Currency::fromRaw(int64_t(5) << 40 | i));
        ds.Fields(3).SetAsString(QString(widths[i], QChar(0x4F1A)));
        ds.Post();
    }
    TClientDataSet copy;
    copy.SetData(ds.Data());
    for (const TClientDataSet *d : {&ds, &copy}) {
        for (int i = 0; i < int(std::size(widths)); ++i) {
            EXPECT_EQ(d->CurrencyAt(i * 100, 1).raw(), int64_t(5) << 40 | i) << i;
            EXPECT_EQ(d->TextAt(i * 100, 3), QString(widths[i], QChar(0x4F1A))) << widths[i];
            EXPECT_EQ(d->TextAt(i * 100 + 1, 3), QStringLiteral("会员%1").arg(i * 100 + 1));
        }
        EXPECT_EQ(d->CurrencyAt(1, 1).raw(), small(1) * 10000);
        EXPECT_EQ(d->TextAt(rows - 1, 2), QStringLiteral("2024-0%1-02 03:04:05").arg((rows - 1) % 9 + 1));
    }
}

// Columns alike in every row are kept once; the first different value, read or written,
// must leave every other row as it was.
TEST(PacketRoundTrip, ColumnsAlikeInEveryRowSpreadOnTheFirstDifference)
{
    std::vector<FieldDef> fields{{QStringLiteral("u"), FieldType::String, 10}, {QStringLiteral("k"), FieldType::Integer, 0},
                                 {QStringLiteral("f"), FieldType::Float, 0},   {QStringLiteral("z"), FieldType::Memo, 0},
                                 {QStringLiteral("n"), FieldType::Integer, 0}};
    const int rows = 50;
    PacketBuilder b;
    for (int r = 0; r < rows; ++r) {
        b.beginRow();
        b.addText(QStringLiteral("金卡"));
        b.addInt(0);
        b.addDouble(-0.0);
        b.addText(r == rows - 1 ? QStringLiteral("末") : QString());   // alike up to the last row
        if (r % 3)
            b.addInt(7);
        else
            b.addNull();   // nulls between alike values
        b.endRow();
    }
    TClientDataSet ds;
    ds.SetData(b.finish(fields));
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << (ds.IsNullAt(r, c) ? QStringLiteral("null") : ds.TextAt(r, c));
        return cells.join(u'|');
    };
    EXPECT_EQ(row(0), "金卡|0|0||null");
    EXPECT_EQ(row(1), "金卡|0|0||7");
    EXPECT_TRUE(std::signbit(ds.NumberAt(1, 2)));
    EXPECT_EQ(row(rows - 1), "金卡|0|0|末|7");

    ds.SetRecNo(6);
    ds.Edit();
    ds.Fields(0).SetAsString(QStringLiteral("银卡"));
    ds.Fields(1).SetAsInteger(int64_t(1) << 40);   // spread and widened at once
    ds.Fields(2).SetAsFloat(2.5);
    ds.Fields(4).SetAsInteger(7);                    // the same value: nothing to spread
    ds.Post();
    ds.Append();
    ds.Fields(0).SetAsString(QStringLiteral("金卡"));
    ds.Fields(4).SetAsInteger(8);
    ds.Post();
    ds.First();
    ds.Delete();
    // one row fewer in front: the edited sixth row is the fifth now
    EXPECT_EQ(row(3), "金卡|0|0||7");
    EXPECT_EQ(row(4), "银卡|1099511627776|2.5||7");
    EXPECT_EQ(row(5), "金卡|0|0||null");
    EXPECT_EQ(row(rows - 1), "金卡|null|null|null|8");
    TClientDataSet copy;
    copy.SetData(ds.Data());
    ASSERT_EQ(copy.RecordCount(), rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 5; ++c)
            ASSERT_EQ(copy.IsNullAt(r, c) ? QStringLiteral("null") : copy.TextAt(r, c),
                      ds.IsNullAt(r, c) ? QStringLiteral("null") : ds.TextAt(r, c)) << r << ' ' << c;
}

TEST(PacketRoundTrip, ReadsTheNeighbouringKindsQtWrites)
{
    // Indefinite arrays, half and single floats, and the lenient pairs between numbers.
    QByteArray packet;
    QCborStreamWriter w(&packet);
    w.startMap();
    w.append(QLatin1String("fields"));
    w.startArray();
    const std::pair<const char *, int> defs[] = {{"i", 2}, {"f", 5}, {"c", 6}, {"b", 4}, {"d", 7}};
    for (const auto &d : defs) {
        w.startArray(2);   // name and type; a missing size is 0
        w.append(QLatin1String(d.first));
        w.append(d.second);
        w.endArray();
    }
    w.endArray();
    w.append(QLatin1String("rows"));
    w.startArray();
    w.startArray();
    w.append(3.0);                   // integral double in an Integer field
    w.append(qfloat16(1.5));         // half float
    w.append(QCborKnownTags::Decimal);
    w.startArray(2);
    w.append(-2);
    w.append(1234);                  // 12.34
    w.endArray();
    w.append(1);                     // integer in a Boolean field
    w.append(QLatin1String("2024-03-01T08:05"));
    w.endArray();
    w.startArray(5);
    w.append(-7);
    w.append(2.5f);                  // single float
    w.append(5);                     // whole yuan in a Currency field
    w.append(false);
    w.append(QLatin1String(""));     // an empty date is null
    w.endArray();
    w.endArray();
    w.endMap();

    TClientDataSet ds;
    ds.SetData(packet);
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.ValueAt(0, 0), QVariant(qint64(3)));
    EXPECT_EQ(ds.ValueAt(0, 1).toDouble(), 1.5);
    EXPECT_EQ(ds.CurrencyAt(0, 2).raw(), 123400);
    EXPECT_EQ(ds.ValueAt(0, 3), QVariant(true));
    EXPECT_EQ(ds.TextAt(0, 4), QStringLiteral("2024-03-01 08:05:00"));
    EXPECT_EQ(ds.ValueAt(1, 0), QVariant(qint64(-7)));
    EXPECT_EQ(ds.ValueAt(1, 1).toDouble(), 2.5);
    EXPECT_EQ(ds.CurrencyAt(1, 2).raw(), 50000);
    EXPECT_TRUE(ds.IsNullAt(1, 4));
    EXPECT_EQ(ds.FieldDefAt(0).size, 0);
}

TEST(PacketRoundTrip, DecimalFractionsAndChunkedTexts)
{
    // {"fields": [["c", 6, 0], ["s", 1, 0]], "rows": [[4([e, m]), "..."], ...]}
    auto packet = [](const QList<QPair<int, int>> &decimals) {
        QByteArray p = QByteArray::fromHex("a2666669656c6473828361630600836173010064726f7773");
        p += char(0x80 + decimals.size());
        for (const auto &d : decimals) {
            p += QByteArray::fromHex("82c482");
            p += QCborValue(d.first).toCbor();
            p += QCborValue(d.second).toCbor();
            p += QByteArray::fromHex("7f6161626263ff");   // "a" "bc" in two chunks
        }
        return p;
    };
    TClientDataSet ds;
    ds.SetData(packet({{-6, 125}, {-6, 150}, {-6, -250}, {-5, 5}, {0, 7}, {2, -3}}));
    ASSERT_EQ(ds.RecordCount(), 6);
    const int64_t raws[] = {1, 2, -2, 0, 70000, -3000000};   // halves go to the even neighbour
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(ds.CurrencyAt(r, 0).raw(), raws[r]) << r;
        EXPECT_EQ(ds.TextAt(r, 1), QStringLiteral("abc"));
    }
    ds.SetData(ds.Data());
    EXPECT_EQ(ds.TextAt(5, 1), QStringLiteral("abc"));
}

TEST(PacketRoundTrip, EmptyPacketsAndFieldsOnly)
{
    const std::vector<FieldDef> fields = {{"M_id", FieldType::String, 20}, {"M_Money", FieldType::Currency, 0}};
    const QByteArray empty = Packet::empty(fields);
    TClientDataSet ds;
    ds.SetData(empty);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    ASSERT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.FieldDefAt(0).size, 20);
    EXPECT_EQ(ds.Data(), empty);

    TClientDataSet rich;
    fillAllTypes(rich);
    const std::vector<FieldDef> read = Packet::fieldsOf(rich.Data());
    ASSERT_EQ(read.size(), rich.FieldDefs().size());
    EXPECT_EQ(read[0].name, QStringLiteral("S"));
    EXPECT_EQ(read[8].type, FieldType::Blob);
    EXPECT_EQ(QString(Packet::typeName(FieldType::Currency)), QStringLiteral("Currency"));

    ds.SetData(QByteArray());   // no packet at all closes, as assigning Null
    EXPECT_FALSE(ds.Active());
}

TEST(PacketBuilderTest, RefusesRowsThatDoNotFitTheFields)
{
    PacketBuilder b;
    b.beginRow();
    b.addInt(1);
    b.addInt(2);
    b.endRow();
    b.beginRow();
    b.addInt(1);
    EXPECT_THROW(b.endRow(), DataSetError);

    PacketBuilder c;
    c.beginRow();
    c.addInt(1);
    c.endRow();
    EXPECT_THROW(c.finish({{"a", FieldType::Integer, 0}, {"b", FieldType::Integer, 0}}), DataSetError);
    PacketBuilder e;
    e.addInt(1);
    EXPECT_THROW(e.beginRow(), DataSetError);
}

// A dataset in a state worth preserving: rows, an active index, a current row.
class PacketMalformed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fillAllTypes(ds);
        ds.AddIndex("px", "N", "N");
        ds.SetIndexName("px");
        ds.SetRecNo(2);
        before = ds.Data();
        beforeRows = dump(ds);
    }
    void expectUnchanged(const QString &context)
    {
        EXPECT_EQ(ds.Data(), before) << context.toStdString();
        EXPECT_EQ(dump(ds), beforeRows) << context.toStdString();
        EXPECT_EQ(ds.RecNo(), 2) << context.toStdString();
        EXPECT_EQ(ds.IndexName(), QStringLiteral("px")) << context.toStdString();
        EXPECT_EQ(ds.state(), State::Browse);
    }
    // True when refused with a DataSetError; any other exception fails the test.
    bool refused(const QByteArray &packet)
    {
        try {
            TClientDataSet probe;
            probe.SetData(packet);
        } catch (const DataSetError &) {
            try {
                ds.SetData(packet);
            } catch (const DataSetError &) {
                return true;
            }
            ADD_FAILURE() << "refused once, accepted once";
        }
        return false;
    }
    TClientDataSet ds;
    QByteArray before;
    QStringList beforeRows;
};

TEST_F(PacketMalformed, FixturesAreRefusedWithAReasonAndChangeNothing)
{
    struct Case { const char *file; const char *reason; } cases[] = {
        {"truncated.cbor", "ends too early"},
        {"trailing_bytes.cbor", "bytes after the end"},
        {"not_a_map.cbor", "not a map"},
        {"no_fields.cbor", "no fields"},
        {"wrong_type_code.cbor", "field 'name' has the unknown type code 12"},
        {"wrong_cell_count.cbor", "row 2 has 2 cells, the packet has 3 fields"},
        {"text_in_integer.cbor", "row 2, field 'id' (Integer) holds text"},
        {"fraction_in_integer.cbor", "row 2, field 'id' (Integer) holds 1.5, not a whole number"},
        {"huge_text_length.cbor", "runs past the end"},
        {"huge_row_count.cbor", "more than the packet holds"},
        {"invalid_utf8.cbor", "not valid UTF-8"},
        {"deep_nesting.cbor", "nested too deeply"},
    };
    for (const Case &c : cases) {
        const QString msg = messageOf([&] { ds.SetData(fixture(c.file)); });
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Invalid data packet: "))) << c.file << ": " << msg.toStdString();
        EXPECT_TRUE(msg.contains(QLatin1String(c.reason))) << c.file << ": " << msg.toStdString();
        expectUnchanged(QLatin1String(c.file));
    }
    // the fixtures differ from a good packet only by their fault
    ds.SetData(fixture("good.cbor"));
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("amount").AsString(), QStringLiteral("12.5"));
    EXPECT_EQ(ds.IndexName(), QString());
}

TEST_F(PacketMalformed, CellsThatDoNotFitTheirFields)
{
    // one-field packets: {"fields": [["x", type, 0]], "rows": [[cell]]}
    auto packet = [](int type, const QCborValue &cell) {
        QCborMap m;
        m.insert(QStringLiteral("fields"), QCborArray{QCborArray{"x", type, 0}});
        m.insert(QStringLiteral("rows"), QCborArray{QCborArray{cell}});
        return QCborValue(m).toCbor();
    };
    struct Case { int type; QCborValue cell; const char *reason; } cases[] = {
        {3, 40000, "out of the range -32768 to 32767"},
        {2, QCborValue(QCborSimpleType(99)), "a simple value"},
        {2, true, "true/false"},
        {1, 12, "holds an integer"},
        {4, QStringLiteral("true"), "holds text"},
        {6, QStringLiteral("1.5"), "holds text"},
        {6, 1e300, "an amount out of range"},
        {6, QCborValue(QCborKnownTags::Decimal, QCborArray{30, 1}), "an amount out of range"},
        {7, QStringLiteral("2024-13-01"), "'2024-13-01', not a date and time"},
        {7, 20240101, "holds an integer"},
        {9, QStringLiteral("text"), "holds text"},
        {5, QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("x")), "a tag 0"},
    };
    for (const Case &c : cases) {
        const QString msg = messageOf([&] { ds.SetData(packet(c.type, c.cell)); });
        EXPECT_TRUE(msg.contains(QLatin1String(c.reason))) << c.reason << ": " << msg.toStdString();
        expectUnchanged(QLatin1String(c.reason));
    }
}

TEST_F(PacketMalformed, EveryTruncationIsRefused)
{
    for (qsizetype n = 1; n < before.size(); n += (n < 2000 ? 1 : 997)) {
        ASSERT_TRUE(refused(before.left(n))) << n;
    }
    expectUnchanged(QStringLiteral("truncations"));
}

TEST_F(PacketMalformed, RandomBytesAndMutationsNeverGetPast)
{
    std::mt19937 rng(20240301);
    for (int i = 0; i < 3000; ++i) {
        QByteArray junk(1 + int(rng() % 64), Qt::Uninitialized);
        for (char &ch : junk)
            ch = char(rng());
        refused(junk);   // must not crash; either answer is allowed
    }
    // One to three bytes of a valid packet changed: accepted as a packet, or refused.
    TClientDataSet small;
    defineAllTypes(small);
    appendAllTypes(small, "张三", 1, 2, true, 1.5, 125000, at(2024, 1, 2, 3, 4, 5), "m", "b");
    const QByteArray valid = small.Data();
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray p = valid;
        for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k)
            p[int(rng() % p.size())] = char(rng());
        if (!refused(p))
            ++accepted;
        else
            ASSERT_EQ(ds.RecordCount(), 4);
        if (HasFailure())
            return;
    }
    EXPECT_GT(accepted, 0);
    expectUnchanged(QStringLiteral("mutations"));
}

// ---------------------------------------------------------------------------------------
// Navigation

void threeRows(TClientDataSet &ds)
{
    ds.AddFieldDef("id", FieldType::Integer);
    ds.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        ds.Append();
        ds.FieldByName("id").SetAsInteger(i);
        ds.Post();
    }
    ds.First();
}

TEST(DataSetNavigation, EmptyAndSingleRowEdges)
{
    TClientDataSet ds;
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    EXPECT_EQ(messageOf([&] { ds.First(); }), QStringLiteral("Cannot perform this operation on a closed dataset"));

    ds.AddFieldDef("id", FieldType::Integer);
    ds.CreateDataSet();
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    EXPECT_EQ(ds.RecNo(), 0);
    ds.Next();
    ds.Prior();
    ds.Last();
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    EXPECT_TRUE(ds.FieldByName("id").IsNull());

    ds.Append();
    ds.FieldByName("id").SetAsInteger(7);
    ds.Post();
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 7);
    ds.First();
    EXPECT_FALSE(ds.Eof());
}

TEST(DataSetNavigation, LoopsVisitEveryRowOnce)
{
    TClientDataSet ds;
    threeRows(ds);
    QList<int> seen;
    while (!ds.Eof()) {
        seen << ds.FieldByName("id").AsInteger();
        ds.Next();
    }
    EXPECT_EQ(seen, QList<int>({1, 2, 3}));
    EXPECT_EQ(ds.RecNo(), 3) << "Next on the last row stays there";

    seen.clear();
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    while (!ds.Bof()) {
        seen << ds.FieldByName("id").AsInteger();
        ds.Prior();
    }
    EXPECT_EQ(seen, QList<int>({3, 2, 1}));
    EXPECT_EQ(ds.RecNo(), 1);

    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 2);
    EXPECT_FALSE(ds.Eof() || ds.Bof());
    ds.SetRecNo(99);
    EXPECT_EQ(ds.RecNo(), 3);
}

// ---------------------------------------------------------------------------------------
// Editing

TEST(DataSetEdit, WritesNeedEditOrInsertState)
{
    TClientDataSet ds;
    fillAllTypes(ds);
    ds.First();
    const QString expected = QStringLiteral("Dataset not in edit or insert mode");
    TField s = ds.FieldByName("S");
    const std::function<void()> writes[] = {
        [&] { s.SetAsString("a"); }, [&] { s.SetAsInteger(1); }, [&] { s.SetAsFloat(1); },
        [&] { s.SetAsCurrency(Currency::fromInt(1)); }, [&] { s.SetAsBoolean(true); },
        [&] { s.SetAsDateTime(at(2024, 1, 1)); }, [&] { s.SetAsBytes("a"); },
        [&] { s.SetValue(1); }, [&] { s.Clear(); }, [&] { ds.Post(); },
        [&] { ds.FieldByName("N").SetAsString("not even a number"); },
    };
    for (const auto &w : writes)
        EXPECT_EQ(messageOf(w), expected);
    EXPECT_EQ(s.AsString(), QStringLiteral("张三丰ab"));
}

TEST(DataSetEdit, AppendPostCancelEditDelete)
{
    TClientDataSet ds;
    threeRows(ds);
    TField id = ds.FieldByName("id");

    ds.SetRecNo(2);
    ds.Append();
    EXPECT_EQ(ds.state(), State::Insert);
    EXPECT_TRUE(id.IsNull()) << "a new row starts empty";
    id.SetAsInteger(4);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(Packet::fieldsOf(ds.Data()).size(), 1u);
    TClientDataSet seen;
    seen.SetData(ds.Data());
    EXPECT_EQ(seen.RecordCount(), 3) << "a pending insert is not in the packet";
    ds.Post();
    EXPECT_EQ(ds.state(), State::Browse);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(id.AsInteger(), 4);

    ds.SetRecNo(2);
    ds.Append();
    id.SetAsInteger(5);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(id.AsInteger(), 2);

    ds.Edit();
    id.SetAsInteger(20);
    EXPECT_EQ(id.AsInteger(), 20) << "the field shows the edit";
    EXPECT_EQ(ds.TextAt(1, 0), QStringLiteral("2")) << "the row keeps its value until Post";
    ds.Cancel();
    EXPECT_EQ(id.AsInteger(), 2);
    ds.Edit();
    id.SetAsInteger(20);
    ds.Next();   // leaving the row posts it
    EXPECT_EQ(ds.state(), State::Browse);
    EXPECT_EQ(ds.TextAt(1, 0), QStringLiteral("20"));

    ds.SetRecNo(2);
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(id.AsInteger(), 3) << "the next row moves up";
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(id.AsInteger(), 3);
    ds.Delete();
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(messageOf([&] { ds.Delete(); }), QStringLiteral("Cannot perform this operation on an empty dataset"));

    ds.Edit();   // on an empty dataset Edit starts a new row
    EXPECT_EQ(ds.state(), State::Insert);
    id.SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.Append();
    ds.First();   // an insert nothing was written into is dropped
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(DataSetEdit, StringWidthCountsGbkBytes)
{
    TClientDataSet ds;
    ds.AddFieldDef("M_Name", FieldType::String, 4);
    ds.AddFieldDef("M_Bz", FieldType::Memo);
    ds.CreateDataSet();
    ds.Append();
    TField name = ds.FieldByName("M_Name");
    name.SetAsString(QStringLiteral("张三"));
    EXPECT_EQ(messageOf([&] { name.SetAsString(QStringLiteral("张三丰")); }),
              QStringLiteral("字段“M_Name”的内容超过4个字节"));
    EXPECT_EQ(name.AsString(), QStringLiteral("张三")) << "a refused text is not cut in";
    EXPECT_THROW(name.SetAsString(QStringLiteral("abcde")), DataSetError);
    EXPECT_THROW(name.SetValue(QStringLiteral("张a三")), DataSetError);
    name.SetAsString(QStringLiteral("ab张"));
    ds.FieldByName("M_Bz").SetAsString(QString(5000, QChar(0x4F1A)));
    ds.Post();
    EXPECT_EQ(ds.TextAt(0, 0), QStringLiteral("ab张"));
}

TEST(DataSetEdit, FieldsAreFoundCaseInsensitively)
{
    TClientDataSet ds;
    threeRows(ds);
    EXPECT_EQ(ds.FieldIndex("ID"), 0);
    EXPECT_EQ(ds.FindField("nope").Index(), -1);
    EXPECT_EQ(messageOf([&] { ds.FieldByName("nope"); }), QStringLiteral("Field 'nope' not found"));
    EXPECT_THROW(ds.AddFieldDef("Id", FieldType::String, 5), DataSetError);
}

// ---------------------------------------------------------------------------------------
// Reading and writing as each type

TEST(DataSetConversions, AsStringAndNullsPerType)
{
    TClientDataSet ds;
    defineAllTypes(ds);
    appendAllTypes(ds, "张三", 42, -5, true, 0.1, 125000, at(2024, 3, 1, 8, 5, 9), "memo", "bytes");
    appendAllTypes(ds, "", 0, 0, false, 1e20, -1, at(2024, 3, 1), "", "");
    ds.First();
    const char *first[] = {"张三", "42", "-5", "True", "0.1", "12.5", "2024-03-01 08:05:09", "memo", "bytes"};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(ds.TextAt(0, c), QString::fromUtf8(first[c])) << c;
        EXPECT_EQ(ds.Fields(c).AsString(), QString::fromUtf8(first[c])) << c;
    }
    EXPECT_EQ(ds.TextAt(1, 3), QStringLiteral("False"));
    EXPECT_EQ(ds.TextAt(1, 4), TextFormat::floatToStr(1e20));
    EXPECT_EQ(ds.TextAt(1, 5), QStringLiteral("-0.0001"));
    EXPECT_EQ(ds.TextAt(1, 6), QStringLiteral("2024-03-01")) << "midnight shows the date only";

    ds.Append();
    ds.Post();
    ds.Last();
    for (int c = 0; c < 9; ++c) {
        TField f = ds.Fields(c);
        EXPECT_TRUE(f.IsNull());
        EXPECT_EQ(f.AsString(), QString());
        EXPECT_EQ(f.AsInteger(), 0);
        EXPECT_EQ(f.AsFloat(), 0);
        EXPECT_FALSE(f.AsBoolean());
        EXPECT_FALSE(f.Value().isValid());
    }
}

TEST(DataSetConversions, ReadingAndWritingAcrossTypes)
{
    TClientDataSet ds;
    ds.AddFieldDef("s", FieldType::String, 20);
    ds.AddFieldDef("n", FieldType::Integer);
    ds.AddFieldDef("si", FieldType::SmallInt);
    ds.AddFieldDef("c", FieldType::Currency);
    ds.AddFieldDef("b", FieldType::Boolean);
    ds.AddFieldDef("d", FieldType::DateTime);
    ds.AddFieldDef("f", FieldType::Float);
    ds.CreateDataSet();
    ds.Append();
    TField s = ds.Fields(0), n = ds.Fields(1), si = ds.Fields(2), c = ds.Fields(3), b = ds.Fields(4),
           d = ds.Fields(5), f = ds.Fields(6);

    s.SetAsString("abc");
    EXPECT_EQ(messageOf([&] { s.AsInteger(); }), QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_EQ(messageOf([&] { s.AsFloat(); }), QStringLiteral("'abc' is not a valid floating point value"));
    s.SetAsString(" 12 ");
    EXPECT_EQ(s.AsInteger(), 12);
    EXPECT_EQ(s.AsCurrency().raw(), 120000);
    s.SetAsInteger(7);
    EXPECT_EQ(s.AsString(), QStringLiteral("7"));
    s.SetAsDateTime(at(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(d.AsDateTime(), QDateTime()) << "untouched";
    EXPECT_EQ(s.AsDateTime(), at(2024, 5, 6, 7, 8, 9));

    n.SetAsString("");
    EXPECT_TRUE(n.IsNull());
    EXPECT_EQ(messageOf([&] { n.SetAsString("abc"); }), QStringLiteral("'abc' is not a valid integer value"));
    n.SetAsFloat(2.5);   // Delphi's Round: halves to even
    EXPECT_EQ(n.AsInteger(), 2);
    n.SetValue(QVariant(3.5));
    EXPECT_EQ(n.AsInteger(), 4);
    n.SetAsInteger(2);
    EXPECT_TRUE(n.AsBoolean());
    EXPECT_EQ(n.AsLargeInt(), 2);
    EXPECT_EQ(messageOf([&] { si.SetAsInteger(40000); }),
              QStringLiteral("40000 is not a valid value for field 'si'. The allowed range is -32768 to 32767"));

    c.SetValue(QStringLiteral("12.34"));
    EXPECT_EQ(c.AsCurrency().raw(), 123400);
    EXPECT_EQ(c.Value().toDouble(), 12.34);
    c.SetValue(QVariant::fromValue(Currency::fromRaw(5)));
    EXPECT_EQ(c.AsString(), QStringLiteral("0.0005"));
    c.SetAsFloat(0.1 + 0.2);
    EXPECT_EQ(c.AsCurrency().raw(), 3000);

    b.SetAsString("t");
    EXPECT_TRUE(b.AsBoolean());
    b.SetAsString("FALSE");
    EXPECT_FALSE(b.AsBoolean());
    EXPECT_THROW(b.SetAsString("maybe"), DataSetError);
    b.SetValue(true);
    EXPECT_EQ(b.AsInteger(), 1);

    d.SetAsString("2024-03-01 08:05:09");
    EXPECT_EQ(d.AsDateTime(), at(2024, 3, 1, 8, 5, 9));
    EXPECT_EQ(d.AsFloat(), 45352.0 + (8 * 3600 + 5 * 60 + 9) / 86400.0) << "Delphi's TDateTime";
    d.SetValue(QDate(2024, 3, 2));
    EXPECT_EQ(d.AsString(), QStringLiteral("2024-03-02"));
    EXPECT_EQ(messageOf([&] { d.SetAsString("2024-02-30"); }), QStringLiteral("'2024-02-30' is not a valid date and time"));
    d.SetValue(QVariant());
    EXPECT_TRUE(d.IsNull());

    f.SetAsString("1.5");
    EXPECT_EQ(f.AsFloat(), 1.5);
    EXPECT_EQ(f.AsInteger(), 2);
    ds.Post();
    EXPECT_EQ(ds.NumberAt(0, 6), 1.5);
    EXPECT_EQ(ds.NumberAt(0, 0), 0) << "texts count as 0";
}

// A value that a 32-bit reading cannot hold (points past the range the tills read) is
// refused with the field named, never wrapped into another number; the 64-bit reading and
// the text still give it.
TEST(DataSetConversions, AnIntegerReadingRefusesWhatDoesNotFit)
{
    TClientDataSet ds;
    ds.AddFieldDef("M_Integral", FieldType::Integer);
    ds.AddFieldDef("f", FieldType::Float);
    ds.AddFieldDef("s", FieldType::String, 20);
    ds.CreateDataSet();
    ds.Append();
    TField n = ds.Fields(0), f = ds.Fields(1), s = ds.Fields(2);
    const struct
    {
        TField &field;
        QVariant value;
        const char *refused;   // nullptr: reads as the value
    } cases[] = {
        {n, QVariant(qint64(3000000050)),
         "3000000050 is not a valid value for field 'M_Integral'. The allowed range is -2147483648 to 2147483647"},
        {n, QVariant(qint64(-2147483649)), "-2147483649 is not a valid value for field 'M_Integral'"},
        {n, QVariant(qint64(2147483647)), nullptr},
        {n, QVariant(qint64(-2147483648)), nullptr},
        {f, QVariant(3e9), "3000000000 is not a valid value for field 'f'"},
        {s, QVariant(QStringLiteral("3000000050")), "3000000050 is not a valid value for field 's'"},
    };
    for (const auto &c : cases) {
        c.field.SetValue(c.value);
        if (c.refused) {
            EXPECT_TRUE(messageOf([&] { (void)c.field.AsInteger(); }).startsWith(QString::fromUtf8(c.refused)))
                << messageOf([&] { (void)c.field.AsInteger(); }).toStdString();
        } else {
            EXPECT_EQ(c.field.AsInteger(), c.value.toLongLong());
        }
        EXPECT_EQ(c.field.AsLargeInt(), c.value.toLongLong());
    }
    EXPECT_EQ(n.AsString(), QStringLiteral("-2147483648"));
}

// ---------------------------------------------------------------------------------------
// Locate

class DataSetLocate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.AddFieldDef("id", FieldType::String, 10);
        ds.AddFieldDef("name", FieldType::String, 20);
        ds.AddFieldDef("amount", FieldType::Currency);
        ds.AddFieldDef("n", FieldType::Integer);
        ds.AddFieldDef("rate", FieldType::Float);
        ds.CreateDataSet();
        struct Row { const char *id, *name; double amount; int n; double rate; } rows[] = {
            {"A01", "Zhang", 10.5, 3, 0.5},
            {"a01", "zhang san", 20, 4, 0.25},
            {"B02", "李四", 10.5, 5, 1},
            {"C03", nullptr, 0, 6, 2},
        };
        for (const Row &r : rows) {
            ds.Append();
            ds.FieldByName("id").SetAsString(r.id);
            if (r.name)
                ds.FieldByName("name").SetAsString(QString::fromUtf8(r.name));
            ds.FieldByName("amount").SetAsFloat(r.amount);
            ds.FieldByName("n").SetAsInteger(r.n);
            ds.FieldByName("rate").SetAsFloat(r.rate);
            ds.Post();
        }
        ds.SetRecNo(4);
    }
    TClientDataSet ds;
};

TEST_F(DataSetLocate, OptionsAndKinds)
{
    const int ci = TClientDataSet::CaseInsensitive, pk = TClientDataSet::PartialKey;
    struct Case { const char *fields; QVariantList values; int options; int recNo; } cases[] = {
        {"id", {"a01"}, 0, 2},
        {"id", {"A01"}, 0, 1},
        {"ID", {"a01"}, ci, 1},
        {"name", {"zhang"}, pk, 2},
        {"name", {"ZHANG"}, ci | pk, 1},
        {"name", {"zhang"}, 0, 0},
        {"name", {"李"}, pk, 3},
        {"name", {"李四"}, 0, 3},
        {"name", {QVariant()}, 0, 4},
        {"amount", {"10.50"}, 0, 1},
        {"amount", {20}, 0, 2},
        {"n", {4.0}, 0, 2},
        {"n", {"5"}, 0, 3},
        {"rate", {0.25}, 0, 2},
        {"id;n", {"B02", 5}, 0, 3},
        {"id;n", {"B02", 4}, 0, 0},
        {"n", {"x"}, 0, 0},
    };
    for (const Case &c : cases) {
        ds.SetRecNo(4);
        const bool found = ds.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.recNo > 0) << c.fields << " " << c.values.value(0).toString().toStdString();
        EXPECT_EQ(ds.RecNo(), c.recNo > 0 ? c.recNo : 4) << c.fields;
    }
    EXPECT_THROW(ds.Locate("nope", {1}), DataSetError);
    EXPECT_THROW(ds.Locate("id;n", {"A01"}), DataSetError);
}

TEST_F(DataSetLocate, FindsTheFirstMatchInIndexOrder)
{
    ds.AddIndex("px", "n", "n");
    ds.SetIndexName("px");
    ASSERT_TRUE(ds.Locate("amount", {10.5}));
    EXPECT_EQ(ds.FieldByName("id").AsString(), QStringLiteral("B02"));
    EXPECT_EQ(ds.RecNo(), 2);
}

// ---------------------------------------------------------------------------------------
// Indexes

QStringList column(const TClientDataSet &ds, int col)
{
    QStringList out;
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << (ds.IsNullAt(r, col) ? QStringLiteral("-") : ds.TextAt(r, col));
    return out;
}

TEST(DataSetIndex, SortsByTypeWithNullsFirstAndStableTies)
{
    TClientDataSet ds;
    ds.AddFieldDef("tag", FieldType::String, 10);
    ds.AddFieldDef("n", FieldType::Integer);
    ds.AddFieldDef("name", FieldType::String, 10);
    ds.CreateDataSet();
    struct Row { const char *tag; int n; const char *name; } rows[] = {
        {"a", 10, "王"}, {"b", 9, "abc"}, {"c", -1, nullptr}, {"d", 9, "Abc"}, {"e", 100, "abc"}, {"f", 9, "abd"},
    };
    for (const Row &r : rows) {
        ds.Append();
        ds.Fields(0).SetAsString(r.tag);
        ds.Fields(1).SetAsInteger(r.n);
        if (r.name)
            ds.Fields(2).SetAsString(QString::fromUtf8(r.name));
        ds.Post();
    }
    ds.AddIndex("byN", "n");
    ds.AddIndex("byNDesc", "n", "n");
    ds.AddIndex("byName", "name");
    ds.AddIndex("byNameDesc", "name", "name");
    ds.AddIndex("byNThenNameDesc", "n;name", "name");
    struct Case { const char *index; const char *tags; } cases[] = {
        {"byN", "c,b,d,f,a,e"},              // numerically, equal keys in physical order
        {"byNDesc", "e,a,b,d,f,c"},
        {"byName", "c,d,b,e,f,a"},           // null first, then by code point
        {"byNameDesc", "a,f,b,e,d,c"},
        {"byNThenNameDesc", "c,f,b,d,a,e"},
    };
    for (const Case &c : cases) {
        ds.SetIndexName(c.index);
        EXPECT_EQ(column(ds, 0).join(','), QLatin1String(c.tags)) << c.index;
    }
    ds.SetIndexName("");
    EXPECT_EQ(column(ds, 0).join(','), QStringLiteral("a,b,c,d,e,f"));
    EXPECT_EQ(messageOf([&] { ds.SetIndexName("nope"); }), QStringLiteral("Index 'nope' not found"));
    EXPECT_THROW(ds.AddIndex("bad", "nope"), DataSetError);
}

TEST(DataSetIndex, FloatsSortByValueWithBothZerosEqual)
{
    TClientDataSet ds;
    ds.AddFieldDef("tag", FieldType::String, 10);
    ds.AddFieldDef("f", FieldType::Float);
    ds.CreateDataSet();
    const double nul = std::numeric_limits<double>::quiet_NaN();   // stands for null below
    const std::pair<const char *, double> rows[] = {
        {"a", 1.5}, {"b", 0.0}, {"c", nul}, {"d", -2}, {"e", -0.0}, {"f", 1e300}, {"g", -1e-300}, {"h", 0.0},
    };
    for (const auto &r : rows) {
        ds.Append();
        ds.Fields(0).SetAsString(r.first);
        if (!std::isnan(r.second))
            ds.Fields(1).SetAsFloat(r.second);
        ds.Post();
    }
    ds.AddIndex("up", "f");
    ds.SetIndexName("up");
    EXPECT_EQ(column(ds, 0).join(','), QStringLiteral("c,d,g,b,e,h,a,f"));
    ds.AddIndex("down", "f", "f");
    ds.SetIndexName("down");
    EXPECT_EQ(column(ds, 0).join(','), QStringLiteral("f,a,b,e,h,g,d,c"));
}

// Texts that share their first 8 or 16 bytes or end there, in ASCII letters of both cases,
// in many copies: the order an index or a load order gives is the stable sort of the rows
// by their bytes (ASCII letters case aside when folded), nulls first.
struct TextRows
{
    std::vector<std::optional<QByteArray>> texts;   // row by row; nullopt for null
    TClientDataSet ds;   // "tag" (the row's number) and "t"

    TextRows()
    {
        const QByteArray stems[] = {"", "a", "A", "ab", "2024-01-0", "2024-01-01", "2024-01-01 10:00",
                                    "2024-01-01 10:00:00", "2024-01-01 10:00:01", "2024-01-01 10:0", "ABCDEFGHabcdefgh",
                                    "abcdefghABCDEFGH", "abcdefghabcdefgh", "abcdefghabcdefghx", "abcdefghABCDEFGHx", "abcdefghabcdefghw", "王"};
        std::mt19937 rng(11);
        ds.AddFieldDef("tag", FieldType::Integer);
        ds.AddFieldDef("t", FieldType::String, 40);
        ds.CreateDataSet();
        for (int r = 0; r < 300; ++r) {
            const size_t pick = rng() % (std::size(stems) + 1);
            texts.push_back(pick == std::size(stems) ? std::nullopt : std::optional<QByteArray>(stems[pick]));
            ds.Append();
            ds.Fields(0).SetAsInteger(r);
            if (texts.back())
                ds.Fields(1).SetAsString(QString::fromUtf8(*texts.back()));
            ds.Post();
        }
    }

    // The row numbers as a stable sort orders them.
    QStringList expected(bool down, bool fold) const
    {
        auto key = [fold](QByteArray b) {
            if (fold)
                for (char &c : b)
                    c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
            return b;
        };
        std::vector<int> rows(texts.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const auto &x = texts[size_t(a)], &y = texts[size_t(b)];
            if (!x || !y)
                return down ? (x && !y) : (!x && y);
            const int r = key(*x).compare(key(*y));   // bytes, a prefix first
            return down ? r > 0 : r < 0;
        });
        QStringList out;
        for (int r : rows)
            out << QString::number(r);
        return out;
    }
};

TEST(DataSetIndex, TextsSortByTheirWholeBytesWhereTheyShareTheirStart)
{
    TextRows rows;
    for (const bool down : {false, true}) {
        rows.ds.AddIndex("px", "t", down ? "t" : "");
        rows.ds.SetIndexName("px");
        EXPECT_EQ(column(rows.ds, 0), rows.expected(down, false)) << down;
        rows.ds.SetIndexName("");
    }
}

// A load order puts each result's rows in order before anyone hears of it, as the physical
// order (what Data() sends on); a result without its field, or one that came in order, stays.
TEST(DataSetLoadOrder, PutsEachResultInOrderBeforeItIsTold)
{
    TextRows rows;
    const QByteArray packet = rows.ds.Data();
    for (const bool fold : {false, true}) {
        TClientDataSet ds;
        ds.SetLoadOrder("T", "t", fold);
        QStringList told;
        ds.AddListener([&](TClientDataSet::Change c) {
            if (c == TClientDataSet::Change::Reset)
                told = column(ds, 0);
        });
        ds.SetData(packet);
        EXPECT_EQ(ds.IndexName(), QString());
        EXPECT_EQ(told, rows.expected(true, fold)) << fold;
        EXPECT_EQ(ds.RecNo(), 1);
        ASSERT_TRUE(ds.Active());
        EXPECT_EQ(ds.FieldByName("tag").AsString(), told.value(0));
        TClientDataSet copy;
        copy.SetData(ds.Data());
        EXPECT_EQ(column(copy, 0), told) << "the order is the physical one";
        ds.SetData(ds.Data());   // in order already
        EXPECT_EQ(column(ds, 0), told);
    }

    TClientDataSet ds;
    ds.SetLoadOrder("missing", "missing");
    ds.SetData(packet);
    QStringList asSent;
    for (size_t r = 0; r < rows.texts.size(); ++r)
        asSent << QString::number(r);
    EXPECT_EQ(column(ds, 0), asSent);
    ds.SetLoadOrder(QString());
    ds.SetData(packet);
    EXPECT_EQ(column(ds, 0), asSent);
}

// Every kind of column moves with its rows: numbers of both widths, reals, texts, nulls,
// and a column alike in every row.
TEST(DataSetLoadOrder, EveryColumnMovesWithItsRow)
{
    TClientDataSet ds;
    ds.AddFieldDef("k", FieldType::Integer);
    ds.AddFieldDef("wide", FieldType::Integer);
    ds.AddFieldDef("f", FieldType::Float);
    ds.AddFieldDef("s", FieldType::String, 10);
    ds.AddFieldDef("same", FieldType::String, 10);
    ds.CreateDataSet();
    for (int r = 0; r < 6; ++r) {
        ds.Append();
        ds.Fields(0).SetAsInteger((r * 5) % 6);
        ds.Fields(1).SetAsInteger(int64_t(r) << 40);
        if (r != 2)
            ds.Fields(2).SetAsFloat(r + 0.5);
        ds.Fields(3).SetAsString(QStringLiteral("s%1").arg(r));
        ds.Fields(4).SetAsString(QStringLiteral("x"));
        ds.Post();
    }
    TClientDataSet sorted;
    sorted.SetLoadOrder("k");
    sorted.SetData(ds.Data());
    ASSERT_EQ(sorted.RecordCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const int r = (i * 5) % 6;   // the row whose k is i
        EXPECT_EQ(sorted.TextAt(i, 0), QString::number(i));
        EXPECT_EQ(sorted.ValueAt(i, 1).toLongLong(), int64_t(r) << 40) << i;
        EXPECT_EQ(sorted.IsNullAt(i, 2), r == 2) << i;
        EXPECT_EQ(sorted.NumberAt(i, 2), r == 2 ? 0 : r + 0.5) << i;
        EXPECT_EQ(sorted.TextAt(i, 3), QStringLiteral("s%1").arg(r)) << i;
        EXPECT_EQ(sorted.TextAt(i, 4), QStringLiteral("x"));
    }
}

TEST(DataSetIndex, SwitchingKeepsTheCurrentRecordAndSetDataDropsIt)
{
    TClientDataSet ds;
    threeRows(ds);
    ds.AddIndex("px", "id", "id");
    ds.SetRecNo(1);   // id 1
    ds.SetIndexName("px");
    EXPECT_EQ(ds.IndexName(), QStringLiteral("px"));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 1);

    ds.Edit();
    ds.FieldByName("id").SetAsInteger(10);
    ds.Post();   // re-sorted to the top, still current
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(column(ds, 0).join(','), QStringLiteral("10,3,2"));
    ds.Append();
    ds.FieldByName("id").SetAsInteger(5);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(column(ds, 0).join(','), QStringLiteral("10,5,3,2"));
    ds.Delete();
    EXPECT_EQ(column(ds, 0).join(','), QStringLiteral("10,3,2"));
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 3);

    ds.DeleteIndex("px");
    EXPECT_EQ(ds.IndexName(), QString());
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 3);
    ds.AddIndex("px", "id");
    ds.SetIndexName("px");
    ds.SetData(ds.Data());
    EXPECT_EQ(ds.IndexName(), QString());
    EXPECT_FALSE(ds.HasIndex("px"));
    EXPECT_EQ(column(ds, 0).join(','), QStringLiteral("10,2,3"));
}

// Random edits against a reference order: a stable sort of the physical rows.
TEST(DataSetIndex, StaysSortedThroughRandomEdits)
{
    std::mt19937 rng(7);
    TClientDataSet ds;
    ds.AddFieldDef("id", FieldType::Integer);
    ds.AddFieldDef("g", FieldType::Integer);
    ds.AddFieldDef("s", FieldType::String, 4);
    ds.CreateDataSet();
    int nextId = 0;
    const QStringList texts = {"a", "b", "ab", "张", "B", ""};
    auto setRandom = [&] {
        if (rng() % 8 == 0)
            ds.Fields(1).Clear();
        else
            ds.Fields(1).SetAsInteger(int(rng() % 5));
        ds.Fields(2).SetAsString(texts[int(rng() % texts.size())]);
    };
    for (int i = 0; i < 200; ++i) {
        ds.Append();
        ds.Fields(0).SetAsInteger(nextId++);
        setRandom();
        ds.Post();
    }
    ds.AddIndex("ix", "g;s", "s");
    ds.SetIndexName("ix");
    for (int step = 0; step < 300; ++step) {
        const int op = int(rng() % 3);
        if (op == 0) {
            ds.Append();
            ds.Fields(0).SetAsInteger(nextId++);
            setRandom();
            ds.Post();
        } else if (op == 1 && !ds.IsEmpty()) {
            ds.SetRecNo(1 + int(rng() % ds.RecordCount()));
            const int id = ds.Fields(0).AsInteger();
            ds.Edit();
            setRandom();
            ds.Post();
            ASSERT_EQ(ds.Fields(0).AsInteger(), id) << "the edited row stays current";
        } else if (!ds.IsEmpty()) {
            ds.SetRecNo(1 + int(rng() % ds.RecordCount()));
            ds.Delete();
        }
        TClientDataSet physical;
        physical.SetData(ds.Data());
        std::vector<int> rows(size_t(physical.RecordCount()));
        std::iota(rows.begin(), rows.end(), 0);
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const bool na = physical.IsNullAt(a, 1), nb = physical.IsNullAt(b, 1);
            if (na != nb)
                return na;
            if (!na && physical.NumberAt(a, 1) != physical.NumberAt(b, 1))
                return physical.NumberAt(a, 1) < physical.NumberAt(b, 1);
            return physical.TextAt(a, 2).toUcs4() > physical.TextAt(b, 2).toUcs4();
        });
        QStringList expected;
        for (int r : rows)
            expected << physical.TextAt(r, 0);
        ASSERT_EQ(column(ds, 0), expected) << "step " << step;
    }
}

// ---------------------------------------------------------------------------------------
// Notifications

TEST(DataSetListeners, EachChangeIsAnnounced)
{
    TClientDataSet ds;
    QList<TClientDataSet::Change> seen;
    const int id = ds.AddListener([&](TClientDataSet::Change c) { seen << c; });
    using C = TClientDataSet::Change;
    threeRows(ds);   // CreateDataSet, 3 x (Post), First
    EXPECT_EQ(seen.first(), C::Reset);
    EXPECT_EQ(seen.count(C::RowsChanged), 3);
    seen.clear();
    ds.Next();
    EXPECT_EQ(seen, QList<C>({C::Cursor}));
    seen.clear();
    ds.Delete();
    EXPECT_EQ(seen, QList<C>({C::RowsChanged, C::Cursor}));
    EXPECT_EQ(ds.lastRowsChange().kind, TClientDataSet::RowsChange::Removed);
    EXPECT_EQ(ds.lastRowsChange().from, 1);
    seen.clear();
    ds.AddIndex("px", "id", "id");
    ds.SetIndexName("px");
    ds.SetData(ds.Data());
    ds.EmptyDataSet();
    ds.Close();
    EXPECT_EQ(seen, QList<C>({C::Reset, C::Reset, C::Reset, C::Reset}));

    // a listener that removes another one during a notice: the removed one is not called
    int second = -1, calls = 0;
    ds.AddListener([&](C) { ds.RemoveListener(second); });
    second = ds.AddListener([&](C) { ++calls; });
    ds.RemoveListener(id);
    ds.CreateDataSet();
    EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------------------------------
// Model

class DataSetModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_problems.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
            if (type != QtDebugMsg && QLatin1String(ctx.category) == QLatin1String("qt.modeltest"))
                s_problems << msg;
        });
        ds.AddFieldDef("M_id", FieldType::String, 10);
        ds.AddFieldDef("M_Integral", FieldType::Integer);
        ds.AddFieldDef("AutoUp", FieldType::Boolean);
        ds.AddFieldDef("M_Money", FieldType::Currency);
        ds.CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            add(QStringLiteral("M%1").arg(i), i * 10, i % 2, i * 1.5);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(s_problems.isEmpty()) << s_problems.join('\n').toStdString();
    }
    void add(const QString &id, int points, bool autoUp, double money)
    {
        ds.Append();
        ds.Fields(0).SetAsString(id);
        ds.Fields(1).SetAsInteger(points);
        ds.Fields(2).SetAsBoolean(autoUp);
        ds.Fields(3).SetAsFloat(money);
        ds.Post();
    }
    TClientDataSet ds;
    static inline QStringList s_problems;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(DataSetModelTest, ShowsCellsAsTheFieldsDo)
{
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("M2"));
    EXPECT_EQ(model.data(model.index(1, 3)).toString(), QStringLiteral("3.00")) << "an amount";
    EXPECT_EQ(model.data(model.index(1, 3), Qt::EditRole).toString(), QStringLiteral("3")) << "edited as it is";
    EXPECT_EQ(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::TextAlignmentRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid()) << "Booleans are a check box, not a text";
    EXPECT_EQ(model.data(model.index(0, 2), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model.data(model.index(1, 2), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("M_Integral"));
    model.setTitle(1, QStringLiteral("积分"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("积分"));
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toInt(), 3);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x")));
}

TEST_F(DataSetModelTest, FollowsTheDataSet)
{
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    ds.AddIndex("px", "M_Integral", "M_Integral");
    ds.SetIndexName("px");
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("M3"));

    add(QStringLiteral("M4"), 25, false, 0);   // sorts in at row 1
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("M4"));

    ds.SetRecNo(4);   // M1, 10 points
    ds.Edit();
    ds.Fields(1).SetAsInteger(99);
    ds.Post();
    ASSERT_EQ(moved.count(), 1);   // re-sorted from the last row to the first
    EXPECT_EQ(moved.at(0).at(1).toInt(), 3);
    EXPECT_EQ(moved.at(0).at(4).toInt(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("M1"));
    ds.Edit();
    ds.Fields(0).SetAsString(QStringLiteral("M1b"));
    ds.Post();   // same place
    EXPECT_EQ(moved.count(), 1);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 0);

    ds.Delete();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);

    ds.SetData(Packet::empty(ds.FieldDefs()));
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DataSetModelTest, EditsWriteThroughOrReportTheRefusal)
{
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setEditable(true);
    QSignalSpy failed(&model, &DataSetModel::editFailed);
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.flags(model.index(0, 2)).testFlag(Qt::ItemIsUserCheckable));

    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("77")));
    EXPECT_EQ(ds.TextAt(1, 1), QStringLiteral("77"));
    EXPECT_TRUE(model.setData(model.index(1, 2), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(ds.ValueAt(1, 2), QVariant(true));

    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("会员编号太长了")));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("字段“M_id”的内容超过10个字节"));
    EXPECT_EQ(ds.TextAt(0, 0), QStringLiteral("M1"));
    EXPECT_EQ(ds.state(), State::Browse);
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("abc")));
    EXPECT_EQ(failed.count(), 2);
}

TEST_F(DataSetModelTest, OutlivesItsDataSet)
{
    auto owned = std::make_unique<TClientDataSet>();
    owned->SetData(ds.Data());
    DataSetModel model(owned.get());
    EXPECT_EQ(model.rowCount(), 3);
    owned.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    model.setDataSet(&ds);
    EXPECT_EQ(model.rowCount(), 3);
}

} // namespace
