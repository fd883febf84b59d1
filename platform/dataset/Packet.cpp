// The data packet in CBOR, written and read by hand: the rows of a large result are the
// hot path, and reading them straight into typed columns (texts as slices of the packet
// itself) costs a fraction of building a QCborValue per cell.

#include "platform/dataset/Packet.h"
#include "platform/dataset/DataTable.h"
#include "platform/check/Check.h"

#include <QStringEncoder>
#include <QtEndian>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

using namespace DataTable;

namespace {

// CBOR major types, held in the top three bits of an item's first byte. Simple covers false, true,
// null, undefined, the floats and the break.
enum Major : uint8_t { UInt = 0, NegInt = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6, Simple = 7 };
constexpr uint8_t CborFalse = 0xf4, CborTrue = 0xf5, CborNull = 0xf6, CborFloat64 = 0xfb;
constexpr uint8_t InfoIndefinite = 31;
constexpr uint64_t DecimalFractionTag = 4;
// Bounds the recursion of Reader::skip, so deeply nested input fails with DataSetError before the
// stack runs out.
constexpr int MaxDepth = 64;

// Gives the bytes an item head takes for argument v: the initial byte alone below 24, then 1, 2, 4
// or 8 more bytes. For example 23 → 1, 24 → 2, 256 → 3, 70000 → 5 and 2^32 → 9.
int headLen(uint64_t v)
{
    return v < 24 ? 1 : v <= 0xff ? 2 : v <= 0xffff ? 3 : v <= 0xffffffffu ? 5 : 9;
}

// Writes exactly headLen(v) bytes. Inlined: the rows of a large result take one per cell.
[[gnu::always_inline]] inline char *writeHead(char *p, uint8_t major, uint64_t v)
{
    // The major type goes in the top three bits. For example Text (3) with v=5 gives 0x65, and
    // v=300 gives 0x79 0x01 0x2c (info 25, then 300 in two big-endian bytes).
    const char m = char(major << 5);
    if (v < 24) {
        *p = char(m | char(v));
        return p + 1;
    }
    if (v <= 0xff) {
        p[0] = char(m | 24);
        p[1] = char(v);
        return p + 2;
    }
    if (v <= 0xffff) {
        p[0] = char(m | 25);
        qToBigEndian<quint16>(quint16(v), p + 1);
        return p + 3;
    }
    if (v <= 0xffffffffu) {
        p[0] = char(m | 26);
        qToBigEndian<quint32>(quint32(v), p + 1);
        return p + 5;
    }
    p[0] = char(m | 27);
    qToBigEndian<quint64>(v, p + 1);
    return p + 9;
}

void appendHead(QByteArray &out, uint8_t major, uint64_t v)
{
    char buf[9];
    out.append(buf, writeHead(buf, major, v) - buf);
}

void appendText(QByteArray &out, const QByteArray &utf8)
{
    // A definite-length text is a head with the byte count, then the bytes unchanged. They are not
    // checked as UTF-8 here.
    appendHead(out, Text, uint64_t(utf8.size()));
    out.append(utf8);
}

// The packet's map head, its fields and the key of its rows: what comes before the rows.
QByteArray fieldsHead(const std::vector<FieldDef> &fields)
{
    QByteArray head;
    // The map has exactly two keys, "fields" then "rows". The caller appends the rows array head,
    // or a plain count for a tail, right after the returned bytes.
    appendHead(head, Map, 2);
    appendText(head, QByteArrayLiteral("fields"));
    appendHead(head, Array, fields.size());
    for (const FieldDef &f : fields) {
        // Each field is [name, type code, size]. A negative size is written as 0, since UInt
        // cannot carry it.
        appendHead(head, Array, 3);
        appendText(head, f.name.toUtf8());
        appendHead(head, UInt, uint8_t(f.type));
        appendHead(head, UInt, uint64_t(std::max(0, f.size)));
    }
    appendText(head, QByteArrayLiteral("rows"));
    return head;
}

} // namespace

// --- PacketBuilder ---

PacketBuilder::PacketBuilder() = default;

void PacketBuilder::enlarge(qsizetype n)
{
    // Grows to at least double, and to at least 64 KiB beyond what is needed, so a stream of small
    // cells reallocates rarely. m_data and m_capacity are refreshed because resize may move the
    // buffer.
    m_body.resize(std::max<qsizetype>(m_body.size() * 2, m_len + n + 65536));
    m_data = m_body.data();
    m_capacity = m_body.size();
}

void PacketBuilder::putHead(uint8_t major, uint64_t value)
{
    writeHead(grow(headLen(value)), major, value);
}

void PacketBuilder::beginRow()
{
    // A nonzero m_cellsInRow outside a row means a cell was added before beginRow. Either case is
    // refused.
    if (m_inRow || m_cellsInRow)
        throw DataSetError(QStringLiteral("PacketBuilder: a cell or row was added outside beginRow/endRow"));
    m_inRow = true;
    m_rowStart = m_len;
    // Keeps m_rowHeadLen bytes free for the array head. That length starts at 1, which is enough
    // for up to 23 cells.
    grow(m_rowHeadLen);   // the head is written by endRow, once the cells are counted
}

void PacketBuilder::endRow()
{
    if (!m_inRow)
        throw DataSetError(QStringLiteral("PacketBuilder: endRow without beginRow"));
    const int n = m_cellsInRow;
    if (m_width < 0)
        m_width = n;
    else if (n != m_width)
        throw DataSetError(QStringLiteral("PacketBuilder: row %1 has %2 cells, the first row had %3")
                               .arg(m_rows + 1).arg(n).arg(m_width));
    // For example, 30 cells need a 2-byte head (0x98 0x1e) but only 1 byte was kept free. The
    // cells already written move one byte right, and every later row keeps 2 bytes up front, so
    // only the first row pays for the move.
    const int need = headLen(uint64_t(n));
    if (need != m_rowHeadLen) {
        const qsizetype cells = m_len - m_rowStart - m_rowHeadLen;
        if (need > m_rowHeadLen)
            grow(need - m_rowHeadLen);
        else
            m_len -= m_rowHeadLen - need;
        char *row = m_data + m_rowStart;
        std::memmove(row + need, row + m_rowHeadLen, size_t(cells));
        m_rowHeadLen = need;   // later rows have the same width
    }
    writeHead(m_data + m_rowStart, Array, uint64_t(n));
    m_inRow = false;
    m_cellsInRow = 0;
    ++m_rows;
}

void PacketBuilder::addNull()
{
    *grow(1) = char(CborNull);
    ++m_cellsInRow;
}

void PacketBuilder::addInt(int64_t v)
{
    // CBOR stores a negative n as NegInt with argument -1 - n, which ~n gives for any int64. For
    // example -1 → argument 0 (byte 0x20), and INT64_MIN → INT64_MAX.
    if (v >= 0)
        putHead(UInt, uint64_t(v));
    else
        putHead(NegInt, ~uint64_t(v));   // -1 - v without overflow
    ++m_cellsInRow;
}

void PacketBuilder::addDouble(double v)
{
    // Always uses the 9-byte float64 form, never a shorter float, so the value comes back bit for
    // bit.
    char *p = grow(9);
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    p[0] = char(CborFloat64);
    qToBigEndian<quint64>(bits, p + 1);
    ++m_cellsInRow;
}

void PacketBuilder::addBool(bool v)
{
    *grow(1) = char(v ? CborTrue : CborFalse);
    ++m_cellsInRow;
}

void PacketBuilder::addCurrencyRaw(int64_t tenThousandths)
{
    // Room for the longest form at once, the unused end given back.
    char *p = grow(3 + 9);
    // This is a tag 4 decimal fraction [-4, tenThousandths]: the tag byte 0xc4, an array of two
    // (0x82), the exponent -4 as NegInt 3 (0x23), then the mantissa.
    p[0] = char(0xc0 | DecimalFractionTag);
    p[1] = char(0x82);        // [exponent, mantissa]
    p[2] = char(0x20 | 3);    // -4
    const char *end = tenThousandths >= 0 ? writeHead(p + 3, UInt, uint64_t(tenThousandths))
                                          : writeHead(p + 3, NegInt, ~uint64_t(tenThousandths));
    // For example 12345 (1.2345) takes a 3-byte mantissa head ending at p+6, so six of the twelve
    // grown bytes are given back.
    m_len -= (p + 12) - end;
    ++m_cellsInRow;
}

void PacketBuilder::addText(const char *utf8, qsizetype len)
{
    char *p = grow(headLen(uint64_t(len)) + len);
    p = writeHead(p, Text, uint64_t(len));
    std::memcpy(p, utf8, size_t(len));
    ++m_cellsInRow;
}

void PacketBuilder::addText(const QString &v)
{
    // Encode straight into the body: room for the longest UTF-8 form, then close the gap
    // when the head turns out shorter.
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // UTF-8 takes at most 3 bytes per UTF-16 unit (a surrogate pair is 4 bytes for 2 units), so
    // size()*3 bounds the encoded length. For example 10 units reserve 30 bytes behind a 2-byte
    // head; if they encode to 10 bytes, the head needs only 1, so the text moves one byte left.
    const qsizetype maxLen = v.size() * 3;
    const int reserved = headLen(uint64_t(maxLen));
    const qsizetype start = m_len;
    char *p = grow(reserved + maxLen);
    char *end = encoder.appendToBuffer(p + reserved, v);
    const qsizetype n = end - (p + reserved);
    const int need = headLen(uint64_t(n));
    if (need != reserved)
        std::memmove(p + need, p + reserved, size_t(n));
    writeHead(p, Text, uint64_t(n));
    // m_len is set rather than adjusted. This also drops the unused end of the reservation: in the
    // example above, m_len = start + 11.
    m_len = start + need + n;
    ++m_cellsInRow;
}

void PacketBuilder::addBytes(const char *data, qsizetype len)
{
    char *p = grow(headLen(uint64_t(len)) + len);
    p = writeHead(p, Bytes, uint64_t(len));
    std::memcpy(p, data, size_t(len));
    ++m_cellsInRow;
}

void PacketBuilder::clearRows()
{
    if (m_inRow || m_cellsInRow)
        throw DataSetError(QStringLiteral("PacketBuilder: clearRows inside a row"));
    // The rows go but m_width and m_rowHeadLen stay, so rows added later must match the width of
    // the first row ever built. The first HeadRoom bytes stay free for finish's head.
    m_len = HeadRoom;
    m_rows = 0;
}

QByteArray PacketBuilder::finish(const std::vector<FieldDef> &fields)
{
    if (m_inRow || m_cellsInRow)
        throw DataSetError(QStringLiteral("PacketBuilder: finish inside a row"));
    // With no rows the width is unknown and any field list is accepted. Packet::empty depends on
    // that.
    if (m_rows > 0 && m_width != int(fields.size()))
        throw DataSetError(QStringLiteral("PacketBuilder: rows of %1 cells for %2 fields")
                               .arg(m_width).arg(fields.size()));
    QByteArray head = fieldsHead(fields);
    appendHead(head, Array, uint64_t(m_rows));

    QByteArray out;
    // The first HeadRoom bytes of the body were never written. When the head fits there, it is
    // copied right in front of the rows, so the rows themselves are not copied. An empty m_body
    // takes the second path, which then copies only the head.
    if (head.size() <= HeadRoom && !m_body.isEmpty()) {
        // The head goes just before the rows; dropping the unused front moves Qt's data
        // pointer only, and the shrink is a realloc in place.
        m_body.resize(m_len);
        m_body.squeeze();
        std::memcpy(m_body.data() + HeadRoom - head.size(), head.constData(), size_t(head.size()));
        m_body.remove(0, HeadRoom - head.size());
        out = std::move(m_body);
    } else {
        out.reserve(head.size() + m_len - HeadRoom);
        out.append(head);
        if (m_len > HeadRoom)
            out.append(m_body.constData() + HeadRoom, m_len - HeadRoom);
    }
    // Puts the builder back in its starting state, so it can build another packet. The body has by
    // now been moved out or copied.
    m_body = QByteArray();
    m_data = nullptr;
    m_capacity = 0;
    m_len = HeadRoom;
    m_rowHeadLen = 1;
    m_width = -1;
    m_rows = 0;
    return out;
}

// --- reading ---

namespace {

class Reader
{
public:
    struct Head
    {
        uint8_t major = 0;
        uint8_t info = 0;
        // For floats the arg holds the raw big-endian bits, which floatValue reinterprets. For
        // info 31 it stays 0.
        uint64_t arg = 0;   // value, length, count or tag; the raw bits of a float
    };

    // m_p borrows the bytes of buf. buf must outlive the Reader and must not change while it
    // reads.
    explicit Reader(const QByteArray &buf, qsizetype pos = 0)
        : m_p(reinterpret_cast<const uchar *>(buf.constData())), m_n(buf.size()), m_pos(pos)
    {
        QZ_CHECK(pos >= 0 && pos <= m_n);
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw DataSetError(QStringLiteral("Invalid data packet: %1 (at byte %2)").arg(what).arg(m_pos));
    }

    qsizetype pos() const { return m_pos; }
    qsizetype left() const { return m_n - m_pos; }

    // Reads one item head and moves past it. The argument sits in the low five bits below 24, or
    // else in the next 1, 2, 4 or 8 big-endian bytes; e.g. 0x19 0x01 0x2c is UInt, info 25, arg
    // 300. Info 28 to 30 are reserved. Info 31 is only allowed for strings, containers and the
    // break.
    Head head()
    {
        if (m_pos >= m_n)
            fail(QStringLiteral("the packet ends too early"));
        const uint8_t ib = m_p[m_pos++];
        Head h{uint8_t(ib >> 5), uint8_t(ib & 31), 0};
        if (h.info < 24) {
            h.arg = h.info;
        } else if (h.info <= 27) {
            const int k = 1 << (h.info - 24);
            if (left() < k)
                fail(QStringLiteral("the packet ends too early"));
            for (int i = 0; i < k; ++i)
                h.arg = (h.arg << 8) | m_p[m_pos + i];
            m_pos += k;
        } else if (h.info == InfoIndefinite) {
            if (h.major == UInt || h.major == NegInt || h.major == Tag)
                fail(QStringLiteral("an indefinite length where none is allowed"));
        } else {
            fail(QStringLiteral("a reserved item head"));
        }
        return h;
    }

    bool atBreak()
    {
        // 0xff is the break that ends an indefinite string, array or map. It is consumed only when
        // it is there.
        if (m_pos < m_n && m_p[m_pos] == 0xff) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Items of an array or map; -1 when indefinite (ended by a break). A claimed count
    // is bounded by the bytes left, so a lying head cannot make us reserve memory.
    int64_t count(const Head &h, int minBytesPerItem)
    {
        if (h.info == InfoIndefinite)
            return -1;
        // For example, a map claiming 1000 pairs with 100 bytes left allows at most 100 / 2 = 50,
        // so it fails before anything is reserved.
        if (h.arg > uint64_t(left() / minBytesPerItem))
            fail(QStringLiteral("%1 items claimed, more than the packet holds").arg(h.arg));
        return int64_t(h.arg);
    }

    // One more item in a container whose count() gave n.
    bool more(int64_t &n)
    {
        // With n = 2 this gives true, true, then false. After false, n has dropped to -1, which
        // would read as indefinite, so callers stop at the first false.
        if (n >= 0)
            return n-- > 0;
        return !atBreak();
    }

    const char *take(uint64_t len)
    {
        // The check is against the bytes left, so a head claiming more than remains fails before
        // any read. The returned pointer points into the buffer.
        if (len > uint64_t(left()))
            fail(QStringLiteral("a length of %1 bytes runs past the end of the packet").arg(len));
        const char *p = reinterpret_cast<const char *>(m_p + m_pos);
        m_pos += qsizetype(len);
        QZ_CHECK(m_pos <= m_n);
        return p;
    }

    // A text or byte string's bytes; the chunks of an indefinite one are joined in *joined.
    QByteArrayView string(const Head &h, QByteArray *joined)
    {
        // A definite string is a view into the buffer itself, with no copy. An indefinite one is
        // joined into *joined, so its view is valid only until *joined is next used.
        if (h.info != InfoIndefinite)
            return QByteArrayView(take(h.arg), qsizetype(h.arg));
        joined->clear();
        while (!atBreak()) {
            const Head c = head();
            // Each chunk must be a definite string of the same major type. Nested indefinite
            // chunks are refused.
            if (c.major != h.major || c.info == InfoIndefinite)
                fail(QStringLiteral("a chunk of an indefinite string is not a string of its kind"));
            joined->append(take(c.arg), qsizetype(c.arg));
        }
        return QByteArrayView(*joined);
    }

    QByteArrayView text(const Head &h, QByteArray *joined)
    {
        const QByteArrayView v = string(h, joined);
        if (!v.isValidUtf8())
            fail(QStringLiteral("a text is not valid UTF-8"));
        return v;
    }

    void skip(int depth = 0)
    {
        // Moves past one whole item and checks its structure on the way. A map's count is doubled
        // because each entry is a key and a value. A tag skips its one content item.
        if (depth > MaxDepth)
            fail(QStringLiteral("items nested too deeply"));
        const Head h = head();
        switch (h.major) {
        case Bytes:
        case Text: {
            QByteArray joined;
            string(h, &joined);
            return;
        }
        case Array:
        case Map: {
            int64_t n = count(h, h.major == Map ? 2 : 1);
            if (n > 0 && h.major == Map)
                n *= 2;
            while (more(n))
                skip(depth + 1);
            return;
        }
        case Tag:
            skip(depth + 1);
            return;
        case Simple:
            // Simple info 31 is a stray break. Other simple values and floats were taken whole by
            // head().
            if (h.info == InfoIndefinite)
                fail(QStringLiteral("a break outside an indefinite item"));
            return;
        default:
            return;
        }
    }

private:
    const uchar *m_p;
    qsizetype m_n;
    qsizetype m_pos;
};

using Head = Reader::Head;

// Simple info 25, 26 and 27 are half, single and double precision floats, with their bits already
// in arg.
bool isFloat(const Head &h) { return h.major == Simple && h.info >= 25 && h.info <= 27; }
bool isInt(const Head &h) { return h.major == UInt || h.major == NegInt; }

double halfToDouble(uint16_t h)
{
    // A half float has a 5-bit exponent biased by 15 and a 10-bit mantissa. For example 0x3c00 has
    // exp 15 and mant 0, giving ldexp(1024, -10) = 1.0. exp 0 is subnormal, so 0x0001 gives 2^-24.
    // exp 31 is infinity or NaN.
    const int exp = (h >> 10) & 0x1f, mant = h & 0x3ff;
    double v = exp == 0 ? std::ldexp(mant, -24)
             : exp == 31 ? (mant ? NAN : INFINITY)
                         : std::ldexp(mant + 1024, exp - 25);
    return (h & 0x8000) ? -v : v;
}

double floatValue(const Head &h)
{
    if (h.info == 25)
        return halfToDouble(uint16_t(h.arg));
    if (h.info == 26) {
        const uint32_t bits = uint32_t(h.arg);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, &h.arg, sizeof d);
    return d;
}

// A CBOR integer as int64; false when it does not fit.
bool intValue(const Head &h, int64_t *out)
{
    // NegInt n stands for -1 - n, so NegInt with arg INT64_MAX gives exactly INT64_MIN. An arg
    // above INT64_MAX fits neither sign.
    if (h.arg > uint64_t(INT64_MAX))
        return false;
    *out = h.major == UInt ? int64_t(h.arg) : -1 - int64_t(h.arg);
    return true;
}

// Names the kind of item found where a cell expected another kind, for the message of badCell.
QString describe(const Head &h)
{
    switch (h.major) {
    case UInt: case NegInt: return QStringLiteral("an integer");
    case Bytes: return QStringLiteral("bytes");
    case Text: return QStringLiteral("text");
    case Array: return QStringLiteral("an array");
    case Map: return QStringLiteral("a map");
    case Tag: return QStringLiteral("a tag %1").arg(h.arg);
    default:
        // Simple info 20 and 21 are false and true.
        if (h.info == 20 || h.info == 21)
            return QStringLiteral("true/false");
        if (isFloat(h))
            return QStringLiteral("a floating point number");
        if (h.info == InfoIndefinite)
            return QStringLiteral("a break");
        return QStringLiteral("a simple value");
    }
}

class PacketReader
{
public:
    explicit PacketReader(Table &t) : m_t(t), m_r(t.packet) {}

    // Rows are read only after the fields, because the fields fix the columns. If "rows" comes
    // first, its position is kept and it is skipped, then read again from there once the whole map
    // is checked. With withRows false the rows are checked in structure but none are stored.
    void read(bool withRows)
    {
        Head h = m_r.head();
        if (h.major != Map)
            m_r.fail(QStringLiteral("the packet is not a map"));
        int64_t n = m_r.count(h, 2);
        bool haveFields = false, haveRows = false;
        qsizetype rowsAt = -1;
        while (m_r.more(n)) {
            const Head k = m_r.head();
            if (k.major != Text)
                m_r.fail(QStringLiteral("a key of the packet is not text"));
            // m_joined is reused for every text, so the key must be compared before the next text
            // is read.
            const QByteArrayView key = m_r.text(k, &m_joined);
            if (key == QByteArrayView("fields")) {
                if (haveFields)
                    m_r.fail(QStringLiteral("fields given twice"));
                readFields();
                haveFields = true;
            } else if (key == QByteArrayView("rows")) {
                if (haveRows)
                    m_r.fail(QStringLiteral("rows given twice"));
                haveRows = true;
                if (haveFields && withRows) {
                    readRows(m_r);
                } else {
                    rowsAt = m_r.pos();
                    m_r.skip();
                }
            } else {
                m_r.skip();   // room for additions
            }
        }
        if (m_r.left() > 0)
            m_r.fail(QStringLiteral("bytes after the end of the packet"));
        if (!haveFields)
            m_r.fail(QStringLiteral("the packet has no fields"));
        if (rowsAt >= 0 && withRows) {
            Reader r(m_t.packet, rowsAt);
            readRows(r);
        }
    }

    // The tail of a packet sent in parts: its fields (the table takes them) and its count of
    // rows. False when the packet holds rows or no count where the rows belong.
    bool readTail(qint64 *rows)
    {
        Head h = m_r.head();
        if (h.major != Map)
            return false;
        int64_t n = m_r.count(h, 2);
        bool haveFields = false, haveRows = false;
        while (m_r.more(n)) {
            const Head k = m_r.head();
            if (k.major != Text)
                return false;
            const QByteArrayView key = m_r.text(k, &m_joined);
            // Unlike read(), a repeated key is skipped here, not refused.
            if (key == QByteArrayView("fields") && !haveFields) {
                readFields();
                haveFields = true;
            } else if (key == QByteArrayView("rows") && !haveRows) {
                // In a tail the value of "rows" is a count, not an array. An array, or a count
                // above INT_MAX, makes the packet no tail.
                const Head c = m_r.head();
                if (c.major != UInt || c.arg > uint64_t(INT_MAX))
                    return false;
                *rows = qint64(c.arg);
                haveRows = true;
            } else {
                m_r.skip();
            }
        }
        return haveFields && haveRows && m_r.left() == 0;
    }

    // `count` whole rows of the fields' width, from byte `at` of the table's packet to its
    // end. Their cells are decoded while *decoding holds; a cell the fields do not take turns
    // it off, and the rows are only checked from then on.
    void readPart(qsizetype at, int64_t count, bool *decoding)
    {
        Reader r(m_t.packet, at);
        const int ncols = int(m_t.cols.size());
        for (int64_t i = 0; i < count; ++i) {
            const int row = m_t.rows;
            if (r.left() == 0)
                r.fail(QStringLiteral("a part holds %1 rows, fewer than the %2 it announced").arg(i).arg(count));
            if (row == INT_MAX)
                r.fail(QStringLiteral("too many rows"));
            // The row's start is kept so that a row whose cells stop decoding can be read again
            // from its head, only to be skipped.
            const qsizetype start = r.pos();
            const Head a = r.head();
            if (a.major != Array || a.info == InfoIndefinite)
                r.fail(QStringLiteral("row %1 is not an array").arg(row + 1));
            if (a.arg != uint64_t(ncols))
                r.fail(QStringLiteral("row %1 has %2 cells, the packet has %3 fields").arg(row + 1).arg(a.arg).arg(ncols));
            // After a failing cell, the earlier cells of this row remain pushed. The reader goes
            // back to the row's start and rereads its array head, so the loop below skips every
            // cell of the row while still checking its structure. A structural error there still
            // throws.
            if (*decoding) {
                try {
                    for (int c = 0; c < ncols; ++c)
                        readCell(r, c, row);
                } catch (const DataSetError &) {
                    *decoding = false;
                    r = Reader(m_t.packet, start);
                    r.head();
                }
            }
            if (!*decoding)
                for (int c = 0; c < ncols; ++c)
                    r.skip();
            ++m_t.rows;
        }
        // A part must hold exactly the rows it announced. Leftover bytes fail.
        if (r.left() > 0)
            r.fail(QStringLiteral("a part runs %1 bytes past the %2 rows it announced").arg(r.left()).arg(count));
    }

private:
    void readFields()
    {
        // Each field needs a name and a type. The size is optional. The type code must lie between
        // those of String and Blob. setFields at the end replaces the columns, so the table has no
        // rows afterwards.
        const Head h = m_r.head();
        if (h.major != Array)
            m_r.fail(QStringLiteral("the fields are not an array"));
        int64_t n = m_r.count(h, 3);
        std::vector<FieldDef> defs;
        while (m_r.more(n)) {
            const Head a = m_r.head();
            if (a.major != Array)
                m_r.fail(QStringLiteral("a field definition is not an array"));
            int64_t items = m_r.count(a, 1);
            FieldDef f;
            if (!m_r.more(items))
                m_r.fail(QStringLiteral("a field definition has no name"));
            const Head nh = m_r.head();
            if (nh.major != Text)
                m_r.fail(QStringLiteral("a field name is not text"));
            f.name = QString::fromUtf8(m_r.text(nh, &m_joined));
            if (!m_r.more(items))
                m_r.fail(QStringLiteral("field '%1' has no type").arg(f.name));
            const Head th = m_r.head();
            if (th.major != UInt)
                m_r.fail(QStringLiteral("the type of field '%1' is not a number").arg(f.name));
            if (th.arg < uint8_t(FieldType::String) || th.arg > uint8_t(FieldType::Blob))
                m_r.fail(QStringLiteral("field '%1' has the unknown type code %2").arg(f.name).arg(th.arg));
            f.type = FieldType(th.arg);
            if (m_r.more(items)) {
                const Head sh = m_r.head();
                if (sh.major != UInt || sh.arg > uint64_t(INT_MAX))
                    m_r.fail(QStringLiteral("field '%1' has an invalid size").arg(f.name));
                f.size = int(sh.arg);
                if (m_r.more(items))
                    m_r.fail(QStringLiteral("the definition of field '%1' has more than three items").arg(f.name));
            }
            defs.push_back(std::move(f));
        }
        m_t.setFields(std::move(defs));
    }

    void readRows(Reader &r)
    {
        const Head h = r.head();
        if (h.major != Array)
            r.fail(QStringLiteral("the rows are not an array"));
        const int ncols = int(m_t.cols.size());
        // Each row needs its array head and at least one byte per cell, so the bytes left bound
        // the count. For example, with 5 columns and 600 bytes left there can be at most 100 rows,
        // which also bounds the reserve below.
        int64_t n = r.count(h, 1 + ncols);   // a row takes its head and a byte per cell at least
        if (n > INT_MAX)
            r.fail(QStringLiteral("too many rows"));
        // An indefinite rows array (n = -1) reserves nothing.
        if (n > 0)
            for (Column &c : m_t.cols)
                c.reserve(size_t(n));
        int row = 0;
        while (r.more(n)) {
            if (row == INT_MAX)
                r.fail(QStringLiteral("too many rows"));
            const Head a = r.head();
            if (a.major != Array)
                r.fail(QStringLiteral("row %1 is not an array").arg(row + 1));
            // An indefinite row is accepted when it holds exactly ncols cells. This is checked by
            // looking for a break before each cell and after the last.
            const bool indefinite = a.info == InfoIndefinite;
            if (!indefinite && a.arg != uint64_t(ncols))
                r.fail(QStringLiteral("row %1 has %2 cells, the packet has %3 fields")
                           .arg(row + 1).arg(a.arg).arg(ncols));
            for (int c = 0; c < ncols; ++c) {
                if (indefinite && r.atBreak())
                    r.fail(QStringLiteral("row %1 has %2 cells, the packet has %3 fields")
                               .arg(row + 1).arg(c).arg(ncols));
                readCell(r, c, row);
            }
            if (indefinite && !r.atBreak())
                r.fail(QStringLiteral("row %1 has more cells than the packet has fields").arg(row + 1));
            ++row;
        }
        m_t.rows = row;
    }

    [[noreturn]] void badCell(const Reader &r, int c, int row, const QString &what) const
    {
        // Throws through Reader::fail, so the message also carries the byte offset just past the
        // cell's head.
        const FieldDef &f = m_t.fields[size_t(c)];
        r.fail(QStringLiteral("row %1, field '%2' (%3) holds %4")
                   .arg(row + 1).arg(f.name, QLatin1String(Packet::typeName(f.type)), what));
    }

    // at: where the cell's head sits in the packet.
    Ref stringRef(Reader &r, const Head &h, bool utf8, qsizetype at, QByteArrayView *bytes)
    {
        // A definite string's Ref is the offset of its own head in the packet; Table::bytes reads
        // the length again from there, so no bytes are copied. An indefinite string has no single
        // head, so its joined bytes go to the heap under a HeapBit Ref.
        const QByteArrayView v = utf8 ? r.text(h, &m_joined) : r.string(h, &m_joined);
        *bytes = v;
        if (h.info == InfoIndefinite)
            return m_t.store(v.data(), v.size());
        return Ref(at);
    }

    // Tag 4 content: [exponent, mantissa], both plain integers.
    void decimal(Reader &r, int c, int row, int64_t *exponent, int64_t *mantissa)
    {
        const Head a = r.head();
        // Accepts only a definite array of exactly two items, each a plain integer within int64.
        // Tagged big numbers are refused.
        if (a.major != Array || a.info == InfoIndefinite || a.arg != 2)
            badCell(r, c, row, QStringLiteral("a malformed decimal fraction"));
        const Head e = r.head();
        const Head m = r.head();
        if (!isInt(e) || !isInt(m) || !intValue(e, exponent) || !intValue(m, mantissa))
            badCell(r, c, row, QStringLiteral("a decimal fraction out of range"));
    }

    void readCell(Reader &r, int c, int row)
    {
        Column &col = m_t.cols[size_t(c)];
        const FieldType type = m_t.fields[size_t(c)].type;
        const qsizetype at = r.pos();
        const Head h = r.head();
        // Null and undefined both become a null cell, whatever the field's type.
        if (h.major == Simple && (h.info == 22 || h.info == 23)) {   // null, undefined
            col.pushNull();
            return;
        }
        switch (type) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Blob: {
            const bool text = type != FieldType::Blob;
            if (h.major != (text ? Text : Bytes))
                badCell(r, c, row, describe(h));
            QByteArrayView v;
            const Ref ref = stringRef(r, h, text, at, &v);
            col.pushRef(ref, v, m_t);
            return;
        }
        case FieldType::DateTime: {
            if (h.major != Text)
                badCell(r, c, row, describe(h));
            const QByteArrayView v = r.text(h, &m_joined);
            // An empty text is taken as a null DateTime.
            if (v.isEmpty()) {
                col.pushNull();
                return;
            }
            int64_t cell;
            if (!parseDateTimeCell(v.data(), v.size(), &cell))
                badCell(r, c, row, QStringLiteral("'%1', not a date and time").arg(QString::fromUtf8(v)));
            push(col, cell);
            return;
        }
        case FieldType::Integer:
        case FieldType::SmallInt: {
            int64_t v;
            if (isInt(h)) {
                if (!intValue(h, &v))
                    badCell(r, c, row, QStringLiteral("an integer out of range"));
            } else if (isFloat(h)) {
                const double d = floatValue(h);
                // 9.2233720368547758e18 is 2^63, so whole values in [-2^63, 2^63) convert without
                // overflow. NaN fails the == test, and infinities fail the range test.
                if (!(d == std::trunc(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
                    badCell(r, c, row, QStringLiteral("%1, not a whole number").arg(d));
                v = int64_t(d);
            } else {
                badCell(r, c, row, describe(h));
            }
            if (type == FieldType::SmallInt && (v < -32768 || v > 32767))
                badCell(r, c, row, QStringLiteral("%1, out of the range -32768 to 32767").arg(v));
            push(col, v);
            return;
        }
        case FieldType::Boolean:
            // A boolean is true/false or an integer: 0 is false, while any other UInt and every
            // NegInt (all of them at most -1) are true.
            if (h.major == Simple && (h.info == 20 || h.info == 21))
                push(col, h.info == 21);
            else if (isInt(h))
                push(col, h.arg != 0 || h.major == NegInt);
            else
                badCell(r, c, row, describe(h));
            return;
        case FieldType::Float: {
            double d;
            if (isFloat(h)) {
                d = floatValue(h);
            } else if (isInt(h)) {
                // NegInt n stands for -1 - n. The double may round for magnitudes above 2^53.
                d = h.major == UInt ? double(h.arg) : -1.0 - double(h.arg);
            } else if (h.major == Tag && h.arg == DecimalFractionTag) {
                int64_t e, m;
                decimal(r, c, row, &e, &m);
                // For example [-2, 12345] gives 12345 / 100 = 123.45. Dividing by a positive power
                // avoids the inexact 10^-2.
                d = e >= 0 ? double(m) * std::pow(10.0, double(e)) : double(m) / std::pow(10.0, double(-e));
            } else {
                badCell(r, c, row, describe(h));
            }
            col.pushReal(d);
            return;
        }
        case FieldType::Currency:
            push(col, currencyRaw(r, c, row, h));
            return;
        }
    }

    int64_t currencyRaw(Reader &r, int c, int row, const Head &h)
    {
        const QString outOfRange = QStringLiteral("an amount out of range");
        // Integer amounts are whole units, scaled by Currency::Scale with an overflow check.
        // Floats must satisfy |d| < 9.2e14, so that at 10^4 ten-thousandths a unit the result
        // stays under 9.2e18.
        if (isInt(h)) {
            int64_t v, raw;
            if (!intValue(h, &v) || __builtin_mul_overflow(v, Currency::Scale, &raw))
                badCell(r, c, row, outOfRange);
            return raw;
        }
        if (isFloat(h)) {
            const double d = floatValue(h);
            if (!(std::fabs(d) < 9.2e14))
                badCell(r, c, row, outOfRange);
            return Currency::fromDouble(d).raw();
        }
        if (h.major != Tag || h.arg != DecimalFractionTag)
            badCell(r, c, row, describe(h));
        int64_t e, m;
        decimal(r, c, row, &e, &m);
        // mantissa x 10^(e + 4) ten-thousandths, exactly, or rounded half-to-even
        __int128 v = m;
        const int64_t shift = e + 4;
        // For example [-2, 12345] gives shift 2, and 12345 * 100 = 1234500 ten-thousandths
        // (123.45). A zero mantissa ends the loop at once, so a huge exponent with mantissa 0
        // still gives 0.
        if (shift >= 0) {
            for (int64_t i = 0; i < shift && v != 0; ++i) {
                v *= 10;
                if (v > INT64_MAX || v < INT64_MIN)
                    badCell(r, c, row, outOfRange);
            }
            return int64_t(v);
        }
        // Past 38 digits, 10^n would overflow __int128. In any case an int64 mantissa divided by
        // 10^38 rounds to 0.
        if (shift < -38)
            return 0;
        __int128 div = 1;
        for (int64_t i = 0; i < -shift; ++i)
            div *= 10;
        // Rounds half to even. For example [-6, 125] gives shift -2, div 100, q 1 and remainder
        // 25; twice is 50 < 100, so the result is 1. [-6, 150] has remainder 50, twice equals div
        // and q is odd, so the result is 2. Division truncates toward zero, hence the sign-aware
        // step.
        __int128 q = v / div, rem = v % div;
        const __int128 twice = (rem < 0 ? -rem : rem) * 2;
        if (twice > div || (twice == div && (q % 2) != 0))
            q += v < 0 ? -1 : 1;
        return int64_t(q);
    }

    static void push(Column &col, int64_t v) { col.pushInt(v); }

    Table &m_t;
    Reader m_r;
    QByteArray m_joined;
};

// The packet itself backs the texts, so it must own its bytes: one wrapping foreign memory
// (QByteArray::fromRawData) is copied.
QByteArray ownedPacket(const QByteArray &packet)
{
    QByteArray p = packet;
    // An array that owns its bytes is kept as it is, sharing them without a copy.
    if (!p.isEmpty() && !p.data_ptr().isMutable())
        return QByteArray(packet.constData(), packet.size());
    return p;
}

} // namespace

namespace DataTable {

namespace {
// The rows of the packet last put together from parts on this thread, decoded already.
thread_local std::unique_ptr<Table> t_offered;
}

void offer(Table table)
{
    // Replaces any table offered earlier on this thread.
    t_offered = std::make_unique<Table>(std::move(table));
}

void dropOffered()
{
    t_offered.reset();
}

Table decode(const QByteArray &packet)
{
    // The same bytes: a QByteArray that shares them cannot have changed them.
    if (t_offered && t_offered->packet.constData() == packet.constData() && t_offered->packet.size() == packet.size()) {
        // The match goes by data pointer and size, and the offered table's own packet shares those
        // bytes, so its Refs stay valid. It is handed over once; a second decode of the same
        // packet parses it again.
        Table t = std::move(*t_offered);
        t_offered.reset();
        return t;
    }
    // Refs keep their offsets below HeapBit, so a packet of 2^31 bytes or more could not be
    // addressed.
    if (packet.size() >= qsizetype(HeapBit))
        throw DataSetError(QStringLiteral("Invalid data packet: larger than 2 GiB"));
    Table t;
    t.packet = ownedPacket(packet);
    PacketReader(t).read(true);
    return t;
}

std::vector<FieldDef> decodeFields(const QByteArray &packet)
{
    Table t;
    // There is no owning copy even for raw-data packets: only the field definitions are kept, and
    // their names are already turned into QString.
    t.packet = packet;
    PacketReader(t).read(false);
    return t.fields;
}

QByteArray encode(const Table &t)
{
    PacketBuilder b;
    const int ncols = int(t.cols.size());
    // formatDateTimeCell writes at most 23 bytes.
    char dt[32];
    for (int r = 0; r < t.rows; ++r) {
        b.beginRow();
        for (int c = 0; c < ncols; ++c) {
            const Column &col = t.cols[size_t(c)];
            // Nulls are tested first, so a null cell's stored value is never read.
            if (col.nulls[size_t(r)]) {
                b.addNull();
                continue;
            }
            switch (t.fields[size_t(c)].type) {
            case FieldType::String:
            case FieldType::Memo: {
                const QByteArrayView s = t.bytesAt(col, r);
                b.addText(s.data(), s.size());
                break;
            }
            case FieldType::Blob: {
                const QByteArrayView s = t.bytesAt(col, r);
                b.addBytes(s.data(), s.size());
                break;
            }
            case FieldType::Integer:
            case FieldType::SmallInt: b.addInt(col.intAt(size_t(r))); break;
            case FieldType::Boolean: b.addBool(col.intAt(size_t(r)) != 0); break;
            case FieldType::Float: b.addDouble(col.realAt(size_t(r))); break;
            // Currency goes out as its raw ten-thousandths in a tag 4 fraction, so nothing is
            // rounded.
            case FieldType::Currency: b.addCurrencyRaw(col.intAt(size_t(r))); break;
            case FieldType::DateTime:
                // The time is always written, never the date alone, so the text stays in one form.
                b.addText(dt, formatDateTimeCell(col.intAt(size_t(r)), dt, false));
                break;
            }
        }
        b.endRow();
    }
    // finish checks the row width against the fields.
    return b.finish(t.fields);
}

} // namespace DataTable

namespace Packet {

QByteArray empty(const std::vector<FieldDef> &fields)
{
    // With no rows, finish accepts any fields. The packet is then the fields and an empty rows
    // array.
    return PacketBuilder().finish(fields);
}

std::vector<FieldDef> fieldsOf(const QByteArray &packet)
{
    return DataTable::decodeFields(packet);
}

QByteArray tail(const std::vector<FieldDef> &fields, qint64 rows)
{
    // A tail is the packet's head with a row count where the rows array belongs; a negative count
    // is written as 0. PacketAssembler::finish reads it back through readTail.
    QByteArray out = fieldsHead(fields);
    appendHead(out, UInt, uint64_t(std::max<qint64>(0, rows)));
    return out;
}

bool isTail(const QByteArray &packet)
{
    // Any malformed input counts as no tail instead of throwing.
    try {
        Table t;
        t.packet = packet;
        qint64 rows = 0;
        return PacketReader(t).readTail(&rows);
    } catch (const DataSetError &) {
        return false;
    }
}

namespace {
thread_local PacketParts *t_parts = nullptr;
}

// Parts nest: each one installs taker as this thread's PacketParts, and the destructor restores
// the one before it. Scopes must therefore end in reverse order.
Parts::Parts(PacketParts *taker) : m_previous(t_parts)
{
    t_parts = taker;
}

Parts::~Parts()
{
    t_parts = m_previous;
}

PacketParts *claimParts()
{
    // Hands the current taker to a single caller and clears it, so a second claim in the same
    // scope gets nullptr.
    return std::exchange(t_parts, nullptr);
}

const char *typeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return "String";
    case FieldType::Integer: return "Integer";
    case FieldType::SmallInt: return "SmallInt";
    case FieldType::Boolean: return "Boolean";
    case FieldType::Float: return "Float";
    case FieldType::Currency: return "Currency";
    case FieldType::DateTime: return "DateTime";
    case FieldType::Memo: return "Memo";
    case FieldType::Blob: return "Blob";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

} // namespace Packet

// --- PacketAssembler ---

namespace {
// Room before the rows for the head the tail brings, so that the rows are never copied.
constexpr qsizetype AssemblyRoom = 4096;
// What a packet in parts reserves at its start. A block this large is mapped by the allocator
// on its own (glibc takes no threshold above it), so the rows fill it without being copied as
// they grow, growing past it remaps rather than copies, and the room never written costs no
// memory; finish() hands back what is left over. Growing a smaller block instead copied the
// rows again at every doubling, and tills fetching at once spent more time copying than reading.
constexpr qsizetype AssemblyReserve = 32 * 1024 * 1024;
}

struct PacketAssembler::Impl
{
    // The limit for all parts together, the fields packet included.
    qint64 maxBytes;
    qint64 taken = 0;   // every part so far, a start over included
    bool started = false;
    // Turns false once a cell fails to decode. From then on, rows are only checked and counted.
    bool decoding = true;
    // The fields of begin(), kept so that empty columns can be rebuilt when decoding stops.
    std::vector<FieldDef> announced;
    Table t;

    [[noreturn]] static void fail(const QString &what)
    {
        throw DataSetError(QStringLiteral("Invalid data packet in parts: %1").arg(what));
    }
    void take(qsizetype n)
    {
        // Counted before the bytes are appended, so a part that goes over the limit fails before
        // it is copied.
        taken += n;
        if (taken > maxBytes)
            fail(QStringLiteral("its parts hold more than %1 bytes").arg(maxBytes));
    }
};

PacketAssembler::PacketAssembler(qint64 maxBytes) : d(std::make_unique<Impl>())
{
    // Clamped so that the room plus all the parts stays below HeapBit, which lets every packet
    // offset be a Ref.
    d->maxBytes = std::min<qint64>(maxBytes, qint64(HeapBit) - AssemblyRoom);
}

PacketAssembler::~PacketAssembler() = default;

bool PacketAssembler::started() const
{
    return d->started;
}

void PacketAssembler::begin(const QByteArray &fieldsPacket)
{
    try {
        d->take(fieldsPacket.size());
        // The fields packet must decode as a whole packet with zero rows.
        Table fields = decode(fieldsPacket);
        if (fields.rows != 0)
            Impl::fail(QStringLiteral("the fields announced come with rows"));
        d->announced = fields.fields;
        d->t = Table();
        d->t.setFields(std::move(fields.fields));
        // AssemblyRoom zero bytes lie before the first row, ready for finish's head. The rows
        // start at offset 4096, and every Ref into them counts from there.
        d->t.packet = QByteArray(AssemblyRoom, '\0');
        // The reserve is capped by maxBytes plus the room, so a small limit reserves no more than
        // it could use.
        d->t.packet.reserve(qsizetype(std::min<qint64>(AssemblyReserve, d->maxBytes + AssemblyRoom)));
        d->decoding = true;
        d->started = true;
    } catch (...) {
        d->started = false;   // nothing of it is kept
        d->t = Table();
        throw;
    }
}

void PacketAssembler::addRows(qint64 count, QByteArrayView bytes)
{
    try {
        if (!d->started)
            Impl::fail(QStringLiteral("rows before their fields"));
        // A count must be positive. readPart then checks that the part holds exactly that many
        // rows.
        if (count <= 0)
            Impl::fail(QStringLiteral("a part announces %1 rows").arg(count));
        d->take(bytes.size());
        const qsizetype at = d->t.packet.size();
        // Appending may move the packet's data, but Refs are offsets rather than pointers, so rows
        // already read stay valid.
        d->t.packet.append(bytes.data(), bytes.size());
        PacketReader(d->t).readPart(at, count, &d->decoding);
    } catch (...) {
        // Any failure drops the whole assembly. With started false, later addRows calls fail until
        // begin is called again.
        d->started = false;
        d->t = Table();
        throw;
    }
    // The first part after decoding stops still holds the cells of earlier rows, plus a partial
    // row. They are replaced by empty columns once, and the row count is kept. Later parts add no
    // cells, so the test then finds count 0.
    if (!d->decoding && !d->t.cols.empty() && d->t.cols.front().count() > 0) {
        const int rows = d->t.rows;
        d->t.setFields(std::vector<FieldDef>(d->announced));   // its cells are no use now
        d->t.heap.clear();
        d->t.rows = rows;
    }
}

QByteArray PacketAssembler::finish(const QByteArray &tail)
{
    if (!d->started)
        Impl::fail(QStringLiteral("an end with no rows begun"));
    // The assembly ends whether or not the tail turns out to be good.
    d->started = false;
    Table end;
    end.packet = tail;
    qint64 rows = -1;
    if (!PacketReader(end).readTail(&rows))
        Impl::fail(QStringLiteral("its end is not fields and a count of rows"));
    Table t = std::move(d->t);
    d->t = Table();
    // The tail's count must equal the number of rows the parts held.
    if (rows != t.rows)
        Impl::fail(QStringLiteral("its end counts %1 rows, its parts held %2").arg(rows).arg(t.rows));
    // Only the number of fields is compared here. The names and sizes come from the tail.
    if (end.fields.size() != t.fields.size())
        Impl::fail(QStringLiteral("its end has %1 fields, its rows %2 cells").arg(end.fields.size()).arg(t.fields.size()));

    QByteArray head = fieldsHead(end.fields);
    appendHead(head, Array, uint64_t(rows));
    QByteArray packet = std::move(t.packet);
    packet.squeeze();   // while nothing lies before the data, so that it shrinks in place
    qsizetype shift;
    // For example, a 60-byte head goes to bytes 4036 to 4095, the first 4036 bytes are dropped,
    // and shift is -4036. The first row's array head, at 4096, now sits at 60, and its first cell,
    // at 4097, at 61.
    if (head.size() <= AssemblyRoom) {
        std::memcpy(packet.data() + AssemblyRoom - head.size(), head.constData(), size_t(head.size()));
        packet.remove(0, AssemblyRoom - head.size());   // moves the data pointer only
        shift = head.size() - AssemblyRoom;
    } else {
        // A head longer than the room is joined with a copy of the rows. The offsets change by the
        // same formula.
        QByteArray joined = head;
        joined.append(packet.constData() + AssemblyRoom, packet.size() - AssemblyRoom);
        packet = std::move(joined);
        shift = head.size() - AssemblyRoom;
    }
    // The decoded table is offered only when every cell was decoded and the tail's types match the
    // columns it was decoded for. Otherwise a decode of the result parses it again.
    bool same = d->decoding;
    for (size_t c = 0; same && c < end.fields.size(); ++c)
        same = end.fields[c].type == t.fields[c].type;
    if (same) {
        // Packet Refs move with the data by shift. Heap Refs, from indefinite strings, do not.
        for (Column &col : t.cols)
            if (col.kind == Kind::Bytes)
                for (Ref &r : col.refs)
                    if (!(r & HeapBit))
                        r = Ref(qsizetype(r) + shift);
        t.fields = end.fields;
        // t.packet shares the bytes of the returned packet, so decode(packet) on this thread finds
        // them by pointer and takes the table without parsing.
        t.packet = packet;
        offer(std::move(t));
    }
    return packet;
}
