/*
 * Keeps a table in memory with a cursor, a one-row edit buffer, named orderings and change
 * listeners. SetData decodes a packet into column storage, may reorder the rows physically by the
 * load order, and resets to Browse on the first row. Reads go through View into the converters,
 * taking cells from the columns, or from the edit buffer while editing. TField setters convert a
 * value into a Cell in that buffer, and Post stores it, keeps every index's row list in order and
 * tells the rows listeners before and after. Cursor moves and Locate first post a changed edit or
 * drop an unchanged one.
 */
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataTable.h"
#include "platform/dataset/Packet.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace DataTable;

namespace {

// Texts of DataSetError for a write outside Edit or Insert, an operation on a closed dataset and a
// delete with no rows.
const QString NotEditing = QStringLiteral("Dataset not in edit or insert mode");
const QString Closed = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString Empty = QStringLiteral("Cannot perform this operation on an empty dataset");

// One cell as read: from the columns or from the row being edited.
struct View
{
    // A default View reads as null; current() returns one on a closed dataset or when there is no
    // current row.
    bool null = true;
    int64_t i = 0;
    double f = 0;
    // p and n borrow the bytes of the table or of a Cell, and stay valid only while that storage
    // is unchanged.
    const char *p = nullptr;
    qsizetype n = 0;
};

// A cell of the row being edited.
struct Cell
{
    bool null = true;
    // Set by write(); a Post in Edit state stores only the dirty cells.
    bool dirty = false;
    int64_t i = 0;
    double f = 0;
    QByteArray bytes;

    View view() const { return View{null, i, f, bytes.constData(), bytes.size()}; }
};

Cell nullCell() { return Cell(); }
Cell intCell(int64_t v) { Cell c; c.null = false; c.i = v; return c; }
Cell realCell(double v) { Cell c; c.null = false; c.f = v; return c; }
Cell bytesCell(QByteArray v) { Cell c; c.null = false; c.bytes = std::move(v); return c; }

// Thrown when a field's type has no reading or writing as the requested kind, for instance a Blob
// field read as Integer or a DateTime field read as Currency.
[[noreturn]] void accessError(const FieldDef &f, const char *as)
{
    throw DataSetError(QStringLiteral("Cannot access field '%1' as type %2").arg(f.name, QLatin1String(as)));
}

[[noreturn]] void notInteger(const QString &text)
{
    throw DataSetError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

[[noreturn]] void notFloat(const QString &text)
{
    throw DataSetError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

[[noreturn]] void notDateTime(const QString &text)
{
    throw DataSetError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

bool isNumeric(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Float
        || t == FieldType::Currency;
}

QString utf8(const View &v) { return QString::fromUtf8(v.p, v.n); }

// NaN fails the comparison too, so it is refused like any magnitude of 9.2e18 or more; every other
// value is rounded with Delphi::Round.
int64_t roundToInt(double d)
{
    if (!(std::fabs(d) < 9.2e18))
        notInteger(TextFormat::floatToStr(d));
    return Delphi::Round(d);
}

// As in roundToInt, NaN and magnitudes of 9.2e14 or more are refused before the conversion to
// Currency.
Currency currencyFromDouble(double d)
{
    if (!(std::fabs(d) < 9.2e14))
        notFloat(TextFormat::floatToStr(d));
    return Currency::fromDouble(d);
}

// --- reading a cell as each kind ---

QString textOf(const FieldDef &f, const View &v)
{
    // A null cell reads as an empty string whatever the field's type.
    if (v.null)
        return QString();
    switch (f.type) {
    case FieldType::String: case FieldType::Memo: case FieldType::Blob: return utf8(v);
    case FieldType::Integer: case FieldType::SmallInt: return QString::number(v.i);
    // These are the same two words that cellFromString accepts back for a Boolean field.
    case FieldType::Boolean: return v.i ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float: return TextFormat::floatToStr(v.f);
    case FieldType::Currency: return TextFormat::currToStr(Currency::fromRaw(v.i));
    case FieldType::DateTime: {
        // formatDateTimeCell writes into buf and returns the length, which is read back as
        // Latin-1.
        char buf[32];
        return QString::fromLatin1(buf, formatDateTimeCell(v.i, buf, true));
    }
    }
    return QString();
}

// A null cell reads as 0. A text is trimmed and parsed whole, so " 42 " gives 42 while "4.2" and
// "" are refused. DateTime and Blob fields cannot be read this way.
int64_t largeIntOf(const FieldDef &f, const View &v)
{
    if (v.null)
        return 0;
    switch (f.type) {
    case FieldType::Integer: case FieldType::SmallInt: case FieldType::Boolean: return v.i;
    case FieldType::Float: return roundToInt(v.f);
    case FieldType::Currency: return Delphi::Round(Currency::fromRaw(v.i));
    case FieldType::String: case FieldType::Memo: {
        const QString text = utf8(v);
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok)
            notInteger(text);
        return n;
    }
    default: accessError(f, "Integer");
    }
}

// A 32-bit reading of a cell: a value that does not fit is refused, never wrapped.
int intOf(const FieldDef &f, const View &v)
{
    const int64_t n = largeIntOf(f, v);
    // For instance, a Float cell of 3e9 rounds to 3000000000 in largeIntOf and is refused here
    // rather than cut to 32 bits.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw DataSetError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                               .arg(n).arg(f.name).arg(std::numeric_limits<int>::min()).arg(std::numeric_limits<int>::max()));
    return int(n);
}

// A null cell reads as 0, and a DateTime cell gives its value through cellToTDateTime. A text that
// tryStrToFloat cannot parse is refused, and Blob fields throw.
double floatOf(const FieldDef &f, const View &v)
{
    if (v.null)
        return 0;
    switch (f.type) {
    case FieldType::Integer: case FieldType::SmallInt: case FieldType::Boolean: return double(v.i);
    case FieldType::Float: return v.f;
    case FieldType::Currency: return Currency::fromRaw(v.i).toDouble();
    case FieldType::DateTime: return cellToTDateTime(v.i);
    case FieldType::String: case FieldType::Memo: {
        const QString text = utf8(v);
        double d;
        if (!TextFormat::tryStrToFloat(text, &d))
            notFloat(text);
        return d;
    }
    default: accessError(f, "Float");
    }
}

// Integer cells count as whole units, Float cells go through currencyFromDouble's range check, and
// texts are trimmed before Currency::fromString. Boolean, DateTime and Blob fields throw.
Currency currencyOf(const FieldDef &f, const View &v)
{
    if (v.null)
        return Currency();
    switch (f.type) {
    case FieldType::Integer: case FieldType::SmallInt:
        if (v.i > 922337203685477 || v.i < -922337203685477)   // whole yuan beyond the money range
            notFloat(QString::number(v.i));
        return Currency::fromInt(v.i);
    case FieldType::Float: return currencyFromDouble(v.f);
    case FieldType::Currency: return Currency::fromRaw(v.i);
    case FieldType::String: case FieldType::Memo: {
        const QString text = utf8(v);
        Currency c;
        if (!Currency::fromString(text.trimmed(), &c))
            notFloat(text);
        return c;
    }
    default: accessError(f, "Currency");
    }
}

bool boolOf(const FieldDef &f, const View &v)
{
    if (v.null)
        return false;
    switch (f.type) {
    case FieldType::Integer: case FieldType::SmallInt: case FieldType::Boolean:
    case FieldType::Currency: return v.i != 0;
    case FieldType::Float: return v.f != 0;
    case FieldType::String: case FieldType::Memo:
        // A text is true when its first byte is one of Y, y, T, t or 1. So "yes", "True" and "1"
        // read true, while "0", "no" and an empty text read false.
        return v.n > 0 && std::strchr("YyTt1", v.p[0]) != nullptr;
    default: accessError(f, "Boolean");
    }
}

// A Float cell is taken as a TDateTime value. A text's bytes are trimmed before parsing, and the
// untrimmed text is named when parsing fails.
QDateTime dateTimeOf(const FieldDef &f, const View &v)
{
    if (v.null)
        return QDateTime();
    switch (f.type) {
    case FieldType::DateTime: return cellDateTime(v.i);
    case FieldType::Float: return cellDateTime(tDateTimeToCell(v.f));
    case FieldType::String: case FieldType::Memo: {
        int64_t cell;
        const QByteArray trimmed = QByteArray(v.p, v.n).trimmed();
        if (!parseDateTimeCell(trimmed.constData(), trimmed.size(), &cell))
            notDateTime(utf8(v));
        return cellDateTime(cell);
    }
    default: accessError(f, "DateTime");
    }
}

QByteArray bytesOf(const FieldDef &f, const View &v)
{
    if (v.null)
        return QByteArray();
    // Cells of the Bytes kind come back as stored; any other cell gives its textOf form encoded as
    // UTF-8.
    if (kindOf(f.type) == Kind::Bytes)
        return QByteArray(v.p, v.n);
    return textOf(f, v).toUtf8();
}

QVariant variantOf(const FieldDef &f, const View &v)
{
    if (v.null)
        return QVariant();
    switch (f.type) {
    case FieldType::String: case FieldType::Memo: return utf8(v);
    // Integers come back as qint64 and Currency as a double, so a reader of Value() never sees the
    // Currency type.
    case FieldType::Integer: case FieldType::SmallInt: return QVariant(qint64(v.i));
    case FieldType::Boolean: return QVariant(v.i != 0);
    case FieldType::Float: return QVariant(v.f);
    case FieldType::Currency: return QVariant(Currency::fromRaw(v.i).toDouble());
    case FieldType::DateTime: return cellDateTime(v.i);
    case FieldType::Blob: return QByteArray(v.p, v.n);
    }
    return QVariant();
}

// --- a value written into a field, converted to its type ---

Cell smallIntChecked(const FieldDef &f, int64_t v)
{
    // Only SmallInt fields are range-checked here; Integer fields take any int64.
    if (f.type == FieldType::SmallInt && (v < -32768 || v > 32767))
        throw DataSetError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is -32768 to 32767")
                               .arg(v).arg(f.name));
    return intCell(v);
}

Cell cellFromString(const FieldDef &f, const QString &s)
{
    const QString t = s.trimmed();
    switch (f.type) {
    case FieldType::String:
        // The width is Gbk::width of the untrimmed text, measured against the field's size in
        // bytes, and a size of 0 sets no limit. The untrimmed text is what gets stored.
        if (f.size > 0 && Gbk::width(s) > f.size)
            throw DataSetError(QStringLiteral("字段“%1”的内容超过%2个字节").arg(f.name).arg(f.size));
        return bytesCell(s.toUtf8());
    // Memo and Blob keep the text untrimmed, and an empty text stays a non-null empty value.
    case FieldType::Memo: case FieldType::Blob: return bytesCell(s.toUtf8());
    case FieldType::Integer: case FieldType::SmallInt: {
        // For the numeric and date types, an empty or all-blank text writes null rather than zero.
        if (t.isEmpty())
            return nullCell();
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (!ok)
            notInteger(s);
        return smallIntChecked(f, n);
    }
    case FieldType::Float: {
        if (t.isEmpty())
            return nullCell();
        double d;
        if (!TextFormat::tryStrToFloat(t, &d))
            notFloat(s);
        return realCell(d);
    }
    case FieldType::Currency: {
        if (t.isEmpty())
            return nullCell();
        Currency c;
        if (!Currency::fromString(t, &c))
            notFloat(s);
        return intCell(c.raw());
    }
    case FieldType::Boolean:
        // Any start of "True" or "False", as the field's display texts.
        if (t.isEmpty())
            return nullCell();
        // For instance "t", "TR" or "true" give 1 and "f" or "FALSE" give 0, while "yes" and
        // "Truer" are refused.
        if (QStringLiteral("True").startsWith(t, Qt::CaseInsensitive))
            return intCell(1);
        if (QStringLiteral("False").startsWith(t, Qt::CaseInsensitive))
            return intCell(0);
        throw DataSetError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    case FieldType::DateTime: {
        if (t.isEmpty())
            return nullCell();
        const QByteArray b = t.toUtf8();
        int64_t cell;
        if (!parseDateTimeCell(b.constData(), b.size(), &cell))
            notDateTime(s);
        return intCell(cell);
    }
    }
    return nullCell();
}

Cell cellFromInt(const FieldDef &f, int64_t v)
{
    switch (f.type) {
    case FieldType::Integer: case FieldType::SmallInt: return smallIntChecked(f, v);
    case FieldType::Boolean: return intCell(v != 0);
    case FieldType::Float: return realCell(double(v));
    case FieldType::Currency: {
        // The whole number is scaled by Currency::Scale with an overflow check, so a value whose
        // raw form would leave int64 is refused instead of wrapping.
        int64_t raw;
        if (__builtin_mul_overflow(v, Currency::Scale, &raw))
            notFloat(QString::number(v));
        return intCell(raw);
    }
    // The decimal text goes through cellFromString, so a String field's width limit applies.
    case FieldType::String: case FieldType::Memo: return cellFromString(f, QString::number(v));
    default: accessError(f, "Integer");
    }
}

Cell cellFromFloat(const FieldDef &f, double v)
{
    switch (f.type) {
    // A double is rounded by roundToInt before the SmallInt check, so 1e20 is refused as not an
    // integer.
    case FieldType::Integer: case FieldType::SmallInt: return smallIntChecked(f, roundToInt(v));
    case FieldType::Boolean: return intCell(v != 0);
    case FieldType::Float: return realCell(v);
    case FieldType::Currency: return intCell(currencyFromDouble(v).raw());
    case FieldType::DateTime: return intCell(tDateTimeToCell(v));
    case FieldType::String: case FieldType::Memo: return cellFromString(f, TextFormat::floatToStr(v));
    default: accessError(f, "Float");
    }
}

Cell cellFromCurrency(const FieldDef &f, Currency v)
{
    switch (f.type) {
    // Currency is rounded to a whole number with Delphi::Round before the SmallInt range check.
    case FieldType::Integer: case FieldType::SmallInt: return smallIntChecked(f, Delphi::Round(v));
    case FieldType::Boolean: return intCell(v.raw() != 0);
    case FieldType::Float: return realCell(v.toDouble());
    case FieldType::Currency: return intCell(v.raw());
    case FieldType::String: case FieldType::Memo: return cellFromString(f, TextFormat::currToStr(v));
    default: accessError(f, "Currency");
    }
}

Cell cellFromBool(const FieldDef &f, bool v)
{
    switch (f.type) {
    case FieldType::Integer: case FieldType::SmallInt: case FieldType::Boolean: return intCell(v);
    case FieldType::Float: return realCell(v ? 1 : 0);
    case FieldType::String: case FieldType::Memo:
        return cellFromString(f, v ? QStringLiteral("True") : QStringLiteral("False"));
    default: accessError(f, "Boolean");
    }
}

Cell cellFromDateTime(const FieldDef &f, const QDateTime &v)
{
    // An invalid QDateTime writes null whatever the field's type.
    if (!v.isValid())
        return nullCell();
    switch (f.type) {
    case FieldType::DateTime: return intCell(dateTimeCell(v));
    case FieldType::Float: return realCell(cellToTDateTime(dateTimeCell(v)));
    case FieldType::String: case FieldType::Memo:
        // A String or Memo field gets the same text that textOf shows for a DateTime cell, made
        // through a temporary DateTime FieldDef.
        return cellFromString(f, textOf(FieldDef{f.name, FieldType::DateTime, 0}, intCell(dateTimeCell(v)).view()));
    default: accessError(f, "DateTime");
    }
}

Cell cellFromBytes(const FieldDef &f, const QByteArray &v)
{
    // Only a Blob field takes the bytes as they are; every other type reads them as UTF-8 text.
    if (f.type == FieldType::Blob)
        return bytesCell(v);
    return cellFromString(f, QString::fromUtf8(v));
}

Cell cellFromVariant(const FieldDef &f, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return nullCell();
    // Currency is tested before the switch because its type id is not one of the cases below.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return cellFromCurrency(f, v.value<Currency>());
    switch (v.typeId()) {
    case QMetaType::QString: return cellFromString(f, v.toString());
    case QMetaType::Bool: return cellFromBool(f, v.toBool());
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return cellFromInt(f, v.toLongLong());
    case QMetaType::ULongLong:
        // Values above INT64_MAX are refused instead of turning negative in toLongLong.
        if (v.toULongLong() > uint64_t(INT64_MAX))
            notInteger(v.toString());
        return cellFromInt(f, v.toLongLong());
    case QMetaType::Double: case QMetaType::Float: return cellFromFloat(f, v.toDouble());
    case QMetaType::QDateTime: return cellFromDateTime(f, v.toDateTime());
    // A bare date writes midnight of that day.
    case QMetaType::QDate: return cellFromDateTime(f, QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QByteArray: return cellFromBytes(f, v.toByteArray());
    default:
        // Any other type that converts to QString is written as its text.
        if (v.canConvert<QString>())
            return cellFromString(f, v.toString());
        throw DataSetError(QStringLiteral("Field '%1' cannot take a value of type %2")
                               .arg(f.name, QLatin1String(v.typeName())));
    }
}

// An ASCII capital as its small letter, every other byte as it is: SQLite's NOCASE.
inline uchar foldAscii(uchar b) { return b >= 'A' && b <= 'Z' ? uchar(b + ('a' - 'A')) : b; }

// --- Locate keys ---

struct LocateKey
{
    int col = -1;
    bool null = false;
    bool usable = true;   // false when the value cannot equal any cell of the field
    // The key as UTF-8 bytes, for the exact text and Blob comparisons; text holds the QString for
    // the caseless ones.
    QByteArray utf8;
    QString text;
    // number is compared for Integer, SmallInt and Float fields; i holds Currency raw values and
    // Boolean and DateTime cells.
    double number = 0;
    int64_t i = 0;
};

} // namespace

// ============================================================================

struct TClientDataSet::Impl
{
    struct Index
    {
        QString name;
        std::vector<int> cols;
        // One flag per entry of cols, true for a field listed as descending.
        std::vector<bool> desc;
        bool foldCase = false;   // texts with ASCII letters case aside
        std::vector<int> perm;   // physical rows in index order
    };

    // Rows live column by column in t; a row's physical number is its place in those columns.
    Table t;
    State state = State::Inactive;
    int cur = -1;   // position in the current order; -1 when there is no row
    // bof and eof follow the cursor calls: Next on the last row sets eof without moving, and Prior
    // on the first row sets bof.
    bool bof = true;
    bool eof = true;
    std::vector<Index> indexes;
    // The position in indexes of the order the cursor follows, or -1 for physical order.
    int active = -1;
    // The order rows are put in as they arrive: fields by name, since each result brings its own.
    QString loadFields, loadDesc;
    bool loadFoldCase = false;
    std::vector<Cell> buf;   // the row being edited or inserted
    // The physical row that Edit copied into buf, or -1 while inserting.
    int editRow = -1;
    // Set by any field write; checkBrowseMode posts when it is set and cancels otherwise.
    bool modified = false;
    std::vector<std::pair<int, Listener>> listeners;
    // Both listener lists draw their ids from this one counter, so RemoveListener can drop an id
    // from either list.
    int nextListener = 1;
    RowsChange lastChange;
    // lifetime() hands out weak pointers to this; they expire when the Impl is destroyed.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    int rows() const { return t.rows; }
    // For instance, with perm {2, 0, 1}, position 0 is physical row 2.
    int phys(int pos) const { return active < 0 ? pos : indexes[size_t(active)].perm[size_t(pos)]; }
    // A linear search: -1 stays -1, and a row the active index lacks gives the size of perm.
    int posOf(int physRow) const
    {
        if (active < 0 || physRow < 0)
            return physRow;
        const std::vector<int> &p = indexes[size_t(active)].perm;
        return int(std::find(p.begin(), p.end(), physRow) - p.begin());
    }
    bool editing() const { return state == State::Edit || state == State::Insert; }

    View view(int physRow, int col) const
    {
        const Column &c = t.cols[size_t(col)];
        View v;
        v.null = c.nulls[size_t(physRow)];
        if (v.null)
            return v;
        switch (c.kind) {
        case Kind::Int: v.i = c.intAt(size_t(physRow)); break;
        case Kind::Real: v.f = c.realAt(size_t(physRow)); break;
        case Kind::Bytes: {
            const QByteArrayView s = t.bytesAt(c, physRow);
            v.p = s.data();
            v.n = s.size();
            break;
        }
        }
        return v;
    }

    // While editing, reads come from the buffer, so a value just written is read back before Post.
    View current(int col) const
    {
        if (editing())
            return buf[size_t(col)].view();
        if (state == State::Inactive || cur < 0)
            return View();
        return view(phys(cur), col);
    }

    // row is a position in the current order, and both coordinates are checked against the table.
    View at(int row, int col) const
    {
        if (row < 0 || row >= rows() || col < 0 || col >= int(t.fields.size()))
            throw DataSetError(QStringLiteral("Cell (%1, %2) is outside the dataset").arg(row).arg(col));
        return view(phys(row), col);
    }

    const FieldDef &field(int col) const
    {
        if (col < 0 || col >= int(t.fields.size()))
            throw DataSetError(QStringLiteral("Field index %1 out of range").arg(col));
        return t.fields[size_t(col)];
    }

    void requireActive() const
    {
        if (state == State::Inactive)
            throw DataSetError(Closed);
    }

    void write(int col, Cell c)
    {
        // Called for its range check, which throws on a bad column.
        field(col);
        if (!editing())
            throw DataSetError(NotEditing);
        c.dirty = true;
        buf[size_t(col)] = std::move(c);
        modified = true;
    }

    // --- indexes ---

    int compareCells(int col, int a, int b, bool foldCase = false) const
    {
        const Column &c = t.cols[size_t(col)];
        const bool na = c.nulls[size_t(a)], nb = c.nulls[size_t(b)];
        if (na || nb)
            return int(nb) - int(na);   // nulls first
        switch (c.kind) {
        case Kind::Int: {
            const int64_t x = c.intAt(size_t(a)), y = c.intAt(size_t(b));
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case Kind::Real: {
            const double x = c.realAt(size_t(a)), y = c.realAt(size_t(b));
            if (std::isnan(x) || std::isnan(y))
                return int(std::isnan(y)) - int(std::isnan(x));
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case Kind::Bytes: {
            // UTF-8 bytes compare in code point order
            const QByteArrayView x = t.bytesAt(c, a), y = t.bytesAt(c, b);
            const size_t common = size_t(std::min(x.size(), y.size()));
            if (foldCase) {
                const auto *p = reinterpret_cast<const uchar *>(x.data()), *q = reinterpret_cast<const uchar *>(y.data());
                for (size_t i = 0; i < common; ++i)
                    if (const int r = int(foldAscii(p[i])) - int(foldAscii(q[i])))
                        return r;
            } else if (const int r = std::memcmp(x.data(), y.data(), common)) {
                return r;
            }
            return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
        }
        }
        return 0;
    }

    // A total order: the keys, then the physical order, so equal keys keep their order
    // and a single row can be put back in place by a binary search.
    bool less(const Index &ix, int a, int b, size_t fromKey = 0) const
    {
        for (size_t k = fromKey; k < ix.cols.size(); ++k) {
            int r = compareCells(ix.cols[k], a, b, ix.foldCase);
            if (r)
                return ix.desc[k] ? r > 0 : r < 0;
        }
        return a < b;
    }

    // A key per cell of a column whose order never contradicts compareCells(): a smaller
    // key (high word first) means an earlier cell. A key that is `whole` says all: two whole
    // keys that are equal, with equal lengths, are equal cells; other equal keys (nulls, NaNs
    // and texts sharing their first sixteen bytes) need the full comparison.
    struct SortKey
    {
        uint64_t high = 0, low = 0;
        uint32_t length = 0;
        bool whole = false;
    };
    SortKey sortKey(const Column &c, int row, bool foldCase) const
    {
        SortKey k;
        if (c.nulls[size_t(row)])
            return k;
        switch (c.kind) {
        case Kind::Int:
            // Flipping the sign bit maps signed order onto unsigned order: -1 becomes
            // 0x7FFFFFFFFFFFFFFF, just below 0 at 0x8000000000000000.
            k.high = uint64_t(c.intAt(size_t(row))) ^ (uint64_t(1) << 63);
            k.whole = true;
            break;
        case Kind::Real: {
            const double d = c.realAt(size_t(row)) == 0 ? 0.0 : c.realAt(size_t(row));   // -0 is 0
            if (std::isnan(d))
                return k;
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            // Negative doubles have every bit inverted and positive ones get the sign bit set, so
            // the unsigned keys follow the numbers: -1.0 maps below 0.0, which maps below 1.0.
            k.high = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
            k.whole = true;
            break;
        }
        case Kind::Bytes: {
            // A date with its time fits, and so do most names: their order needs no cell.
            const QByteArrayView sl = t.bytesAt(c, row);
            const auto *p = reinterpret_cast<const uchar *>(sl.data());
            // Up to sixteen bytes go into high and low, first byte highest. Bytes past the end
            // count as 0, so "ab" and "ab" followed by a zero byte share a key, and their lengths
            // decide.
            auto byte = [&](qsizetype i) -> uint64_t { return i < sl.size() ? (foldCase ? foldAscii(p[i]) : p[i]) : 0; };
            for (qsizetype i = 0; i < 8; ++i) {
                k.high = (k.high << 8) | byte(i);
                k.low = (k.low << 8) | byte(i + 8);
            }
            k.length = uint32_t(sl.size());
            // A text longer than sixteen bytes is not whole, so equal keys then need the full
            // comparison.
            k.whole = sl.size() <= 16;
            break;
        }
        }
        return k;
    }

    // Sorts on the first field's keys, kept side by side with the rows so that most
    // comparisons touch no cell; ties go to the full comparison.
    void build(Index &ix) const
    {
        struct Keyed { SortKey key; int row; };
        // Only the first field gets a precomputed key; later fields are compared cell by cell
        // through less().
        const Column &first = t.cols[size_t(ix.cols[0])];
        const bool desc = ix.desc[0];
        Cells<Keyed> keyed(static_cast<size_t>(rows()));   // a large sort's keys go back to the system
        for (int r = 0; r < rows(); ++r)
            keyed[size_t(r)] = Keyed{sortKey(first, r, ix.foldCase), r};
        auto before = [desc](auto x, auto y) { return desc ? x > y : x < y; };
        std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
            if (a.key.high != b.key.high)
                return before(a.key.high, b.key.high);
            if (a.key.low != b.key.low)
                return before(a.key.low, b.key.low);
            // When either key is not whole (a null, a NaN or a long text), the full comparison
            // runs from the first field.
            if (!a.key.whole || !b.key.whole)
                return less(ix, a.row, b.row);
            // Whole keys with equal words but different lengths are texts sharing their first
            // bytes: the shorter goes first, or last when descending.
            if (a.key.length != b.key.length)
                return before(a.key.length, b.key.length);
            return less(ix, a.row, b.row, 1);   // equal first cells
        });
        ix.perm.resize(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i)
            ix.perm[i] = keyed[i].row;
    }

    // Puts the rows in the load order, if the result has its fields; the rows are moved in
    // their columns, so the order is the physical one.
    void applyLoadOrder()
    {
        // With no load order, or fewer than two rows, the rows stay as they came.
        if (loadFields.isEmpty() || rows() < 2)
            return;
        Index ix;
        try {
            ix = indexOn(loadFields, loadDesc);
        } catch (const DataSetError &) {
            return;   // not a result this order is for
        }
        ix.foldCase = loadFoldCase;
        bool sorted = true;   // a result that came in order (the server sorted it) costs one pass
        for (int r = 1; r < rows() && sorted; ++r)
            sorted = !less(ix, r, r - 1);
        if (sorted)
            return;
        build(ix);
        // Every column moves by the same perm, so each row stays whole and the physical order
        // becomes the load order.
        for (Column &c : t.cols)
            permute(c, ix.perm);
    }

    // The rows of column c in the order of perm (physical rows).
    static void permute(Column &c, const std::vector<int> &perm)
    {
        auto apply = [&perm](auto &cells) {
            std::decay_t<decltype(cells)> moved;
            // moved takes the old capacity before the cells are copied in perm order.
            moved.reserve(cells.capacity());
            for (int r : perm)
                moved.push_back(cells[size_t(r)]);
            cells = std::move(moved);
        };
        if (std::find(c.nulls.begin(), c.nulls.end(), true) != c.nulls.end()) {   // most columns have none
            // Nulls are copied only when the column has one; an all-false vector stays valid under
            // any order.
            std::vector<bool> nulls(perm.size());
            for (size_t i = 0; i < perm.size(); ++i)
                nulls[i] = c.nulls[size_t(perm[i])];
            c.nulls = std::move(nulls);
        }
        if (c.mask == 0)
            return;   // one value for every row
        switch (c.kind) {
        // isWide says which of the two integer vectors holds the values.
        case Kind::Int: c.isWide ? apply(c.wide) : apply(c.narrow); break;
        case Kind::Real: apply(c.reals); break;
        case Kind::Bytes: apply(c.refs); break;
        }
    }

    // Case-insensitive; the first matching name wins, and an unknown name gives -1.
    int fieldIndex(const QString &name) const
    {
        for (size_t i = 0; i < t.fields.size(); ++i)
            if (t.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    static void dropRow(Index &ix, int physRow)
    {
        // Expects physRow to be in perm.
        ix.perm.erase(std::find(ix.perm.begin(), ix.perm.end(), physRow));
    }

    int findIndex(const QString &name) const
    {
        for (size_t i = 0; i < indexes.size(); ++i)
            if (indexes[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    // An index on fields, those in descFields going down, not built yet; throws DataSetError
    // naming a field the dataset lacks.
    Index indexOn(const QString &fields, const QString &descFields) const
    {
        Index ix;
        ix.cols = columnsOf(fields);
        const std::vector<int> desc = columnsOf(descFields);
        for (int c : ix.cols)
            ix.desc.push_back(std::find(desc.begin(), desc.end(), c) != desc.end());
        return ix;
    }

    // Names are separated by ';' and trimmed, with empty parts skipped: "Name; Tel;" gives two
    // columns and an empty text gives none.
    std::vector<int> columnsOf(const QString &names) const
    {
        std::vector<int> cols;
        for (const QString &part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            const int c = fieldIndex(name);
            if (c < 0)
                throw DataSetError(QStringLiteral("Field '%1' not found").arg(name));
            cols.push_back(c);
        }
        return cols;
    }

    // Switches the order keeping the current record current.
    void switchOrder(int newActive)
    {
        // The physical row of the current record is carried over as a position in the new order.
        const int record = cur >= 0 ? phys(cur) : -1;
        active = newActive;
        cur = posOf(record);
    }

    void clearIndexes()
    {
        indexes.clear();
        active = -1;
    }

    // --- state ---

    void resetTo(State s)
    {
        state = s;
        buf.clear();
        editRow = -1;
        modified = false;
        // Every reset puts the cursor on the first row, or on no row in an empty table.
        cur = rows() > 0 ? 0 : -1;
        bof = true;
        eof = rows() == 0;
    }

    void clearRows()
    {
        // The field definitions go back into the table through setFields. The packet, the heap and
        // each index's row list are emptied, while the indexes stay defined.
        t.setFields(std::move(t.fields));
        t.packet.clear();
        t.heap.clear();
        for (Index &ix : indexes)
            ix.perm.clear();
    }

    // A listener may remove itself or others; each is called only while registered.
    template <typename Fn, typename... Args>
    static void callEach(std::vector<std::pair<int, Fn>> &list, const Args &...args)
    {
        // Ids are snapshotted first: a listener removed during the round is skipped, and one added
        // during it waits for the next round.
        std::vector<int> ids;
        ids.reserve(list.size());
        for (const auto &l : list)
            ids.push_back(l.first);
        for (int id : ids) {
            auto it = std::find_if(list.begin(), list.end(), [id](const auto &l) { return l.first == id; });
            if (it != list.end()) {
                // The function is copied before the call, so a listener that removes itself does
                // not destroy the code that is running.
                Fn fn = it->second;
                fn(args...);
            }
        }
    }

    void notify(Change c) { callEach(listeners, c); }
    void notifyRows(const RowsChange &change, bool done) { callEach(rowsListeners, change, done); }

    // Texts of the edit buffer go to the heap before any row changes, so that nothing
    // can fail between telling the rows listeners and telling them again.
    std::vector<Ref> storeTexts(bool onlyDirty)
    {
        // In Edit state only dirty texts are stored; an insert stores every non-null text.
        std::vector<Ref> slices(buf.size());
        for (size_t c = 0; c < buf.size(); ++c) {
            const Cell &cell = buf[c];
            if (t.cols[c].kind == Kind::Bytes && !cell.null && (cell.dirty || !onlyDirty))
                slices[c] = t.store(cell.bytes.constData(), cell.bytes.size());
        }
        return slices;
    }

    void storeCell(int physRow, int col, const Cell &c, Ref text)
    {
        Column &column = t.cols[size_t(col)];
        column.nulls[size_t(physRow)] = c.null;
        switch (column.kind) {
        // A null cell stores 0, or an empty reference, beside its null flag.
        case Kind::Int: column.setInt(size_t(physRow), c.null ? 0 : c.i); break;
        case Kind::Real: column.setReal(size_t(physRow), c.null ? 0 : c.f); break;
        case Kind::Bytes:
            column.setRef(size_t(physRow), c.null ? Ref() : text, c.null ? QByteArrayView() : QByteArrayView(c.bytes), t);
            break;
        }
    }

    // Where a physical row belongs in an index that does not hold it.
    int placeFor(const Index &ix, int physRow) const
    {
        // A binary search works here because less() is a total order that each perm already
        // follows.
        return int(std::lower_bound(ix.perm.begin(), ix.perm.end(), physRow,
                                    [&](int a, int b) { return less(ix, a, b); })
                   - ix.perm.begin());
    }

    void endEdit()
    {
        state = State::Browse;
        buf.clear();
        editRow = -1;
        modified = false;
    }

    std::vector<std::pair<int, RowsListener>> rowsListeners;
};

// ============================================================================

TClientDataSet::TClientDataSet() : d(std::make_unique<Impl>()) {}
TClientDataSet::~TClientDataSet()
{
    // The byte count is taken before the storage goes and passed to releaseFreedMemory afterwards.
    const qsizetype held = d->t.packet.size() + d->t.heap.size();
    d.reset();
    releaseFreedMemory(held);
}

void TClientDataSet::AddFieldDef(const QString &name, FieldType type, int size)
{
    // Adding a definition closes an open dataset. Names clash case-insensitively, and a size is
    // kept only for String, with a negative size stored as 0.
    if (Active())
        Close();
    if (FieldIndex(name) >= 0)
        throw DataSetError(QStringLiteral("Duplicate field name '%1'").arg(name));
    if (uint8_t(type) < uint8_t(FieldType::String) || uint8_t(type) > uint8_t(FieldType::Blob))
        throw DataSetError(QStringLiteral("Field '%1' has an unknown type").arg(name));
    d->t.fields.push_back(FieldDef{name, type, type == FieldType::String ? std::max(0, size) : 0});
    Column c;
    c.kind = kindOf(type);
    d->t.cols.push_back(std::move(c));
}

void TClientDataSet::ClearFieldDefs()
{
    if (Active())
        Close();
    d->t.setFields({});
}

void TClientDataSet::CreateDataSet()
{
    if (d->t.fields.empty())
        throw DataSetError(QStringLiteral("Field definitions missing"));
    // Rows and indexes go while the field definitions stay; the cursor rests on the first row, or
    // none when empty.
    d->clearRows();
    d->clearIndexes();
    d->resetTo(State::Browse);
    d->notify(Change::Reset);
}

int TClientDataSet::FieldCount() const { return int(d->t.fields.size()); }
const FieldDef &TClientDataSet::FieldDefAt(int column) const { return d->field(column); }
const std::vector<FieldDef> &TClientDataSet::FieldDefs() const { return d->t.fields; }

int TClientDataSet::FieldIndex(const QString &name) const { return d->fieldIndex(name); }

QByteArray TClientDataSet::Data() const
{
    // A closed dataset gives an empty array.
    if (!Active())
        return QByteArray();
    return DataTable::encode(d->t);
}

void TClientDataSet::SetData(const QByteArray &packet)
{
    if (packet.isEmpty()) {   // no packet at all: as assigning Null, the dataset closes
        Close();
        return;
    }
    const qsizetype replaced = d->t.packet.size() + d->t.heap.size();
    {
        Table fresh = DataTable::decode(packet);   // throws before anything here changes
        d->t = std::move(fresh);
    }   // the old rows go with `fresh` (a moved QByteArray swaps)
    // The load order is applied and the old indexes are dropped, so every SetData leaves the
    // dataset in physical order with no index.
    d->applyLoadOrder();
    d->clearIndexes();
    d->resetTo(State::Browse);
    // The larger of the bytes replaced and the bytes received.
    releaseFreedMemory(std::max(replaced, packet.size()));
    d->notify(Change::Reset);
}

void TClientDataSet::SetLoadOrder(const QString &fields, const QString &descFields, bool foldCase)
{
    // Kept until the next SetData, which applies it.
    d->loadFields = fields;
    d->loadDesc = descFields;
    d->loadFoldCase = foldCase;
}

bool TClientDataSet::Active() const { return d->state != State::Inactive; }

void TClientDataSet::Close()
{
    if (!Active())
        return;
    const qsizetype dropped = d->t.packet.size() + d->t.heap.size();
    d->clearRows();
    releaseFreedMemory(dropped);
    d->clearIndexes();
    d->resetTo(State::Inactive);
    d->notify(Change::Reset);
}

void TClientDataSet::EmptyDataSet()
{
    // Rows go but indexes stay defined with empty row lists, and an active index stays active.
    d->requireActive();
    d->clearRows();
    d->resetTo(State::Browse);
    d->notify(Change::Reset);
}

// --- cursor ---

namespace {
// Leaving a row posts its changes, or drops an insert nothing was written into.
void checkBrowseMode(TClientDataSet *ds)
{
    if (ds->state() == TClientDataSet::State::Edit || ds->state() == TClientDataSet::State::Insert) {
        if (ds->impl()->modified)
            ds->Post();
        else
            ds->Cancel();
    }
}
} // namespace

int TClientDataSet::RecordCount() const { return Active() ? d->rows() : 0; }
// 1-based; 0 when the dataset is closed or has no current row.
int TClientDataSet::RecNo() const { return Active() && d->cur >= 0 ? d->cur + 1 : 0; }

void TClientDataSet::SetRecNo(int recNo)
{
    d->requireActive();
    checkBrowseMode(this);
    if (d->rows() == 0)
        return;
    // Clamped: 0 goes to the first row, and 99 of 5 rows goes to the fifth.
    d->cur = std::clamp(recNo, 1, d->rows()) - 1;
    d->bof = d->eof = false;
    d->notify(Change::Cursor);
}

void TClientDataSet::First()
{
    d->requireActive();
    checkBrowseMode(this);
    d->cur = d->rows() > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->rows() == 0;
    d->notify(Change::Cursor);
}

void TClientDataSet::Last()
{
    d->requireActive();
    checkBrowseMode(this);
    // On an empty table cur becomes -1, with both bof and eof set.
    d->cur = d->rows() - 1;
    d->eof = true;
    d->bof = d->rows() == 0;
    d->notify(Change::Cursor);
}

void TClientDataSet::Next()
{
    d->requireActive();
    checkBrowseMode(this);
    if (d->eof)
        return;
    d->bof = false;
    // On the last row Next sets eof without moving, so a loop that runs until Eof() visits that
    // row once.
    if (d->cur + 1 < d->rows())
        ++d->cur;
    else
        d->eof = true;
    d->notify(Change::Cursor);
}

void TClientDataSet::Prior()
{
    d->requireActive();
    checkBrowseMode(this);
    if (d->bof)
        return;
    d->eof = false;
    if (d->cur > 0)
        --d->cur;
    else
        d->bof = true;
    d->notify(Change::Cursor);
}

// A closed dataset reports both ends as reached.
bool TClientDataSet::Eof() const { return !Active() || d->eof; }
bool TClientDataSet::Bof() const { return !Active() || d->bof; }

bool TClientDataSet::Locate(const QString &keyFields, const QVariantList &values, int options)
{
    d->requireActive();
    checkBrowseMode(this);
    const std::vector<int> cols = d->columnsOf(keyFields);
    // Each field needs exactly one value, and an empty field list is refused too.
    if (cols.empty() || cols.size() != size_t(values.size()))
        throw DataSetError(QStringLiteral("Locate: %1 fields, %2 values").arg(cols.size()).arg(values.size()));
    // PartialKey affects only String and Memo fields, whose cell then need only start with the
    // key.
    const bool caseless = options & CaseInsensitive, partial = options & PartialKey;

    std::vector<LocateKey> keys(cols.size());
    for (size_t k = 0; k < cols.size(); ++k) {
        LocateKey &key = keys[k];
        key.col = cols[k];
        const QVariant &v = values[int(k)];
        key.null = !v.isValid() || v.isNull();
        if (key.null)
            continue;
        const FieldDef &f = d->t.fields[size_t(key.col)];
        switch (f.type) {
        case FieldType::String: case FieldType::Memo:
            key.text = v.toString();
            key.utf8 = key.text.toUtf8();
            break;
        case FieldType::Blob:
            key.utf8 = v.toByteArray();
            break;
        case FieldType::Integer: case FieldType::SmallInt: case FieldType::Float:
            key.number = v.toDouble(&key.usable);
            break;
        case FieldType::Currency: {
            Currency c;
            // A text is parsed as Currency exactly; other values go through a double.
            if (v.typeId() == QMetaType::QString)
                key.usable = Currency::fromString(v.toString().trimmed(), &c);
            else if (v.metaType() == QMetaType::fromType<Currency>())
                c = v.value<Currency>();
            else
                c = Currency::fromDouble(v.toDouble(&key.usable));
            key.i = c.raw();
            break;
        }
        case FieldType::Boolean:
        case FieldType::DateTime:
            // Boolean and DateTime keys convert as a write to the field would, e.g. "T" becomes 1.
            // A value that fails, or converts to null, finds nothing.
            try {
                const Cell c = cellFromVariant(f, v);
                key.usable = !c.null;
                key.i = c.i;
            } catch (const DataSetError &) {
                key.usable = false;
            }
            break;
        }
    }
    // An unusable key ends the search at once and leaves the cursor where it was.
    for (const LocateKey &key : keys)
        if (!key.usable)
            return false;

    auto matches = [&](int physRow) {
        for (const LocateKey &key : keys) {
            const View c = d->view(physRow, key.col);
            // A null key matches only null cells, and a non-null key never matches a null cell.
            if (c.null != key.null)
                return false;
            if (c.null)
                continue;
            switch (d->t.fields[size_t(key.col)].type) {
            case FieldType::String: case FieldType::Memo:
                if (caseless) {
                    const QString s = utf8(c);
                    if (partial ? !s.startsWith(key.text, Qt::CaseInsensitive)
                                : s.compare(key.text, Qt::CaseInsensitive) != 0)
                        return false;
                } else if (partial ? (c.n < key.utf8.size() || std::memcmp(c.p, key.utf8.constData(), size_t(key.utf8.size())) != 0)
                                   : QByteArrayView(c.p, c.n) != QByteArrayView(key.utf8)) {
                    return false;
                }
                break;
            case FieldType::Blob:
                if (QByteArrayView(c.p, c.n) != QByteArrayView(key.utf8))
                    return false;
                break;
            case FieldType::Integer: case FieldType::SmallInt:
                // Integers compare as doubles, so the key 12.0 finds a cell of 12 and 12.5 finds
                // none.
                if (double(c.i) != key.number)
                    return false;
                break;
            case FieldType::Float:
                if (c.f != key.number)
                    return false;
                break;
            default:   // Currency raw, Boolean, DateTime
                if (c.i != key.i)
                    return false;
                break;
            }
        }
        return true;
    };
    // Rows are searched in the current order. The first match becomes current, and with no match
    // the cursor stays.
    for (int pos = 0; pos < d->rows(); ++pos) {
        if (matches(d->phys(pos))) {
            d->cur = pos;
            d->bof = d->eof = false;
            d->notify(Change::Cursor);
            return true;
        }
    }
    return false;
}

TField TClientDataSet::FieldByName(const QString &name)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw DataSetError(QStringLiteral("Field '%1' not found").arg(name));
    return TField(this, i);
}

// An unknown name gives a TField on column -1, whose calls throw "Field index -1 out of range".
TField TClientDataSet::FindField(const QString &name) { return TField(this, FieldIndex(name)); }

// --- editing ---

TClientDataSet::State TClientDataSet::state() const { return d->state; }

void TClientDataSet::Append()
{
    d->requireActive();
    // A pending edit is posted or dropped first. No row exists until Post, and the buffer starts
    // with every cell null.
    checkBrowseMode(this);
    d->state = State::Insert;
    d->buf.assign(d->t.fields.size(), Cell());
    d->editRow = -1;
    d->modified = false;
}

// Insert also appends: Post decides the position, at the physical end or at the index's sorted
// place.
void TClientDataSet::Insert() { Append(); }

void TClientDataSet::Edit()
{
    d->requireActive();
    if (d->editing())
        return;
    if (d->rows() == 0) {   // nothing to edit: a new row instead
        Append();
        return;
    }
    d->editRow = d->phys(d->cur);
    d->buf.assign(d->t.fields.size(), Cell());
    // The current row is copied into the buffer, text bytes included, with no cell marked dirty.
    for (size_t c = 0; c < d->buf.size(); ++c) {
        const View v = d->view(d->editRow, int(c));
        Cell &cell = d->buf[c];
        cell.null = v.null;
        cell.i = v.i;
        cell.f = v.f;
        if (v.p)
            cell.bytes = QByteArray(v.p, v.n);
    }
    d->state = State::Edit;
    d->modified = false;
}

void TClientDataSet::Post()
{
    if (!d->editing())
        throw DataSetError(NotEditing);
    const int ncols = int(d->t.fields.size());
    Impl::Index *shown = d->active < 0 ? nullptr : &d->indexes[size_t(d->active)];
    RowsChange change;
    int row;
    if (d->state == State::Insert) {
        const std::vector<Ref> texts = d->storeTexts(false);
        // The new row goes into the columns first, out of sight until the count grows.
        row = d->rows();
        for (Column &c : d->t.cols)
            c.pushNull();
        for (int c = 0; c < ncols; ++c)
            d->storeCell(row, c, d->buf[size_t(c)], texts[size_t(c)]);
        // The place in the shown order is found before the row joins that index, and listeners
        // hear of it while the count is still the old one.
        const int pos = shown ? d->placeFor(*shown, row) : row;
        change = RowsChange{RowsChange::Inserted, pos, pos};
        d->notifyRows(change, false);
        ++d->t.rows;
        // Every index, the shown one included, gets the new row at its sorted place.
        for (Impl::Index &ix : d->indexes)
            ix.perm.insert(ix.perm.begin() + d->placeFor(ix, row), row);
    } else {
        const std::vector<Ref> texts = d->storeTexts(true);
        row = d->editRow;
        const int from = d->cur;
        for (int c = 0; c < ncols; ++c)
            if (d->buf[size_t(c)].dirty)
                d->storeCell(row, c, d->buf[size_t(c)], texts[size_t(c)]);
        // Other indexes simply move the row; the shown one keeps it in place until the listeners
        // have heard of the move.
        for (Impl::Index &ix : d->indexes)
            if (&ix != shown) {
                Impl::dropRow(ix, row);
                ix.perm.insert(ix.perm.begin() + d->placeFor(ix, row), row);
            }
        int to = from;
        // For example, take perm {4, 7, 2} with row 7 at from = 1, now sorting first. After the
        // erase, placeFor gives 0, listeners hear Updated from 1 to 0, and perm becomes {7, 4, 2}.
        if (shown) {
            shown->perm.erase(shown->perm.begin() + from);
            to = d->placeFor(*shown, row);
            shown->perm.insert(shown->perm.begin() + from, row);   // back until announced
        }
        change = RowsChange{RowsChange::Updated, from, to};
        d->notifyRows(change, false);
        if (to != from) {
            shown->perm.erase(shown->perm.begin() + from);
            shown->perm.insert(shown->perm.begin() + to, row);
        }
    }
    d->endEdit();
    // The cursor follows the posted row to its new position.
    d->cur = change.to;
    d->bof = d->eof = false;
    d->lastChange = change;
    d->notifyRows(change, true);
    d->notify(Change::RowsChanged);
    d->notify(Change::Cursor);
}

void TClientDataSet::Cancel()
{
    // Outside editing nothing happens; otherwise the buffer goes and the cursor stays on its row.
    if (!d->editing())
        return;
    d->endEdit();
    d->notify(Change::Cursor);
}

void TClientDataSet::Delete()
{
    d->requireActive();
    // Deleting during Insert only drops the new row; during Edit the changes are dropped and the
    // row is deleted.
    if (d->state == State::Insert) {
        Cancel();
        return;
    }
    if (d->rows() == 0)
        throw DataSetError(Empty);
    d->endEdit();

    const int pos = d->cur, row = d->phys(pos);
    const RowsChange change{RowsChange::Removed, pos, pos};
    // Listeners hear of the removal at the old position before the columns change, and again
    // after.
    d->notifyRows(change, false);
    for (Column &c : d->t.cols)
        c.erase(row);
    --d->t.rows;
    for (Impl::Index &ix : d->indexes) {
        Impl::dropRow(ix, row);
        // Physical row numbers after the erased one move down by one in every index.
        for (int &r : ix.perm)
            if (r > row)
                --r;
    }
    // The cursor keeps its position, or moves to the last row when it was on the last. Deleting
    // position 2 of 3 leaves it on 1, and deleting the only row leaves no current row.
    d->cur = std::min(pos, d->rows() - 1);
    d->bof = d->eof = d->rows() == 0;
    d->lastChange = change;
    d->notifyRows(change, true);
    d->notify(Change::RowsChanged);
    d->notify(Change::Cursor);
}

// --- indexes ---

void TClientDataSet::AddIndex(const QString &name, const QString &fields, const QString &descFields)
{
    // Built at once from the present rows. A name already in use is replaced, but the new index is
    // not made active.
    Impl::Index ix = d->indexOn(fields, descFields);
    ix.name = name;
    if (ix.cols.empty())
        throw DataSetError(QStringLiteral("Index '%1' has no fields").arg(name));
    d->build(ix);
    const int existing = d->findIndex(name);
    if (existing < 0) {
        d->indexes.push_back(std::move(ix));
        return;
    }
    const bool current = existing == d->active;
    const int record = current && d->cur >= 0 ? d->phys(d->cur) : -1;
    d->indexes[size_t(existing)] = std::move(ix);
    // Replacing the active index keeps the current record current and tells listeners to reset.
    if (current) {
        d->cur = d->posOf(record);
        d->notify(Change::Reset);
    }
}

void TClientDataSet::DeleteIndex(const QString &name)
{
    const int i = d->findIndex(name);
    if (i < 0)
        throw DataSetError(QStringLiteral("Index '%1' not found").arg(name));
    const bool current = i == d->active;
    // Dropping the active index returns to physical order on the same record.
    if (current)
        d->switchOrder(-1);
    d->indexes.erase(d->indexes.begin() + i);
    // Later indexes move down by one place, so active has to follow.
    if (d->active > i)
        --d->active;
    if (current)
        d->notify(Change::Reset);
}

bool TClientDataSet::HasIndex(const QString &name) const { return d->findIndex(name) >= 0; }

QString TClientDataSet::IndexName() const
{
    return d->active < 0 ? QString() : d->indexes[size_t(d->active)].name;
}

void TClientDataSet::SetIndexName(const QString &name)
{
    // An empty name selects physical order; an unknown name throws.
    const int i = name.isEmpty() ? -1 : d->findIndex(name);
    if (!name.isEmpty() && i < 0)
        throw DataSetError(QStringLiteral("Index '%1' not found").arg(name));
    if (i == d->active)
        return;
    // A pending edit is posted or dropped before the order changes.
    checkBrowseMode(this);
    d->switchOrder(i);
    d->notify(Change::Reset);
}

// --- direct cell access ---

bool TClientDataSet::IsNullAt(int row, int column) const { return d->at(row, column).null; }

QVariant TClientDataSet::ValueAt(int row, int column) const
{
    // row counts in the current order.
    const View v = d->at(row, column);
    return variantOf(d->t.fields[size_t(column)], v);
}

QString TClientDataSet::TextAt(int row, int column) const
{
    const View v = d->at(row, column);
    return textOf(d->t.fields[size_t(column)], v);
}

double TClientDataSet::NumberAt(int row, int column) const
{
    const View v = d->at(row, column);
    const FieldType t = d->t.fields[size_t(column)].type;
    // Nulls and non-numeric fields read as 0 rather than throwing.
    if (v.null || !(isNumeric(t) || t == FieldType::Boolean))
        return 0;
    return floatOf(d->t.fields[size_t(column)], v);
}

Currency TClientDataSet::CurrencyAt(int row, int column) const
{
    const View v = d->at(row, column);
    const FieldType t = d->t.fields[size_t(column)].type;
    // Booleans read as zero here too, unlike in NumberAt.
    if (v.null || !isNumeric(t))
        return Currency();
    return currencyOf(d->t.fields[size_t(column)], v);
}

QByteArrayView TClientDataSet::BytesAt(int row, int column) const
{
    const View v = d->at(row, column);
    if (v.null || kindOf(d->t.fields[size_t(column)].type) != Kind::Bytes)
        return {};
    // The view points into the table and holds only until the table next changes.
    return QByteArrayView(v.p, v.n);
}

// --- listeners ---

int TClientDataSet::AddListener(Listener l)
{
    const int id = d->nextListener++;
    d->listeners.emplace_back(id, std::move(l));
    return id;
}

int TClientDataSet::AddRowsListener(RowsListener l)
{
    const int id = d->nextListener++;
    d->rowsListeners.emplace_back(id, std::move(l));
    return id;
}

void TClientDataSet::RemoveListener(int id)
{
    // An unknown id removes nothing.
    auto drop = [id](auto &list) {
        list.erase(std::remove_if(list.begin(), list.end(), [id](const auto &l) { return l.first == id; }), list.end());
    };
    drop(d->listeners);
    drop(d->rowsListeners);
}

TClientDataSet::RowsChange TClientDataSet::lastRowsChange() const { return d->lastChange; }

std::weak_ptr<const void> TClientDataSet::lifetime() const { return d->alive; }

// ============================================================================
// TField

namespace {
TClientDataSet::Impl *implOf(TClientDataSet *ds)
{
    // A TField made with no dataset throws on every call.
    if (!ds)
        throw DataSetError(QStringLiteral("Field not found"));
    return ds->impl();
}
} // namespace

const QString &TField::FieldName() const { return implOf(m_ds)->field(m_col).name; }
FieldType TField::DataType() const { return implOf(m_ds)->field(m_col).type; }
int TField::Size() const { return implOf(m_ds)->field(m_col).size; }

// The column is checked first. A closed dataset, or no current row, gives a null View, so
// AsInteger reads 0 and AsString reads an empty text.
#define FIELD_READ(expr)                                        \
    TClientDataSet::Impl *d = implOf(m_ds);                     \
    const FieldDef &f = d->field(m_col);                        \
    const View v = d->current(m_col);                           \
    (void)f;                                                    \
    return expr;

bool TField::IsNull() const { FIELD_READ(v.null) }
QString TField::AsString() const { FIELD_READ(textOf(f, v)) }
int TField::AsInteger() const { FIELD_READ(intOf(f, v)) }
int64_t TField::AsLargeInt() const { FIELD_READ(largeIntOf(f, v)) }
double TField::AsFloat() const { FIELD_READ(floatOf(f, v)) }
Currency TField::AsCurrency() const { FIELD_READ(currencyOf(f, v)) }
bool TField::AsBoolean() const { FIELD_READ(boolOf(f, v)) }
QDateTime TField::AsDateTime() const { FIELD_READ(dateTimeOf(f, v)) }
QByteArray TField::AsBytes() const { FIELD_READ(bytesOf(f, v)) }
QVariant TField::Value() const { FIELD_READ(variantOf(f, v)) }

#undef FIELD_READ

// The value is converted before write() runs, so a conversion that throws leaves the buffer and
// modified as they were.
#define FIELD_WRITE(convert)                                    \
    TClientDataSet::Impl *d = implOf(m_ds);                     \
    const FieldDef &f = d->field(m_col);                        \
    (void)f;                                                    \
    if (!d->editing())                                          \
        throw DataSetError(NotEditing);                         \
    d->write(m_col, convert);

void TField::SetAsString(const QString &v) { FIELD_WRITE(cellFromString(f, v)) }
void TField::SetAsInteger(int64_t v) { FIELD_WRITE(cellFromInt(f, v)) }
void TField::SetAsFloat(double v) { FIELD_WRITE(cellFromFloat(f, v)) }
void TField::SetAsCurrency(Currency v) { FIELD_WRITE(cellFromCurrency(f, v)) }
void TField::SetAsBoolean(bool v) { FIELD_WRITE(cellFromBool(f, v)) }
void TField::SetAsDateTime(const QDateTime &v) { FIELD_WRITE(cellFromDateTime(f, v)) }
void TField::SetAsBytes(const QByteArray &v) { FIELD_WRITE(cellFromBytes(f, v)) }
void TField::SetValue(const QVariant &v) { FIELD_WRITE(cellFromVariant(f, v)) }
// Writes null and marks the cell dirty, so that Post stores it.
void TField::Clear() { FIELD_WRITE(nullCell()) }

#undef FIELD_WRITE
