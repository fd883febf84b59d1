/*
 * Converts between the RPC layer's CBOR values and application types (text, integers, doubles,
 * booleans, Currency, date-times, packets, bytes), throwing Rpc::RpcError that names the expected
 * and the received kind on a mismatch. While a PacketShelf is installed on the thread with
 * PacketShelf::Use, fromPacket puts large packets on it and returns a small tagged [key, index]
 * reference. toPacket and the Encoder resolve that reference through a process-wide map under a
 * mutex. The Encoder writes CBOR heads into a pending buffer and adds each shelved packet as a
 * separate part, so Encoded keeps a list of byte arrays and their total size. A reference resolves
 * only while its shelf lives.
 */
#include "platform/rpc/Values.h"
#include "platform/rpc/Rpc.h"

#include <QCborMap>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <limits>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace RpcValue {

namespace {

const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Currency travels as a CBOR decimal fraction with this exponent, so the mantissa counts
// ten-thousandths: mantissa 12345 means 1.2345.
constexpr int CurrencyExponent = -4;

bool isTagged(const QCborValue &v, QCborKnownTags tag)
{
    return v.isTag() && v.tag() == QCborTag(tag);
}

bool isReference(const QCborValue &v)
{
    // A shelf reference is ShelfTag around [key, index]. It is told apart from other tags only by
    // the tag number.
    return v.isTag() && v.tag() == ShelfTag;
}

// Every shelf of the process by its key. A shelf is filled and read on its owner's thread;
// the lock keeps the map whole when shelves of other threads come and go.
struct Shelves
{
    std::mutex mutex;
    std::unordered_map<quint64, std::vector<QByteArray>> byKey;
};

// Never destroyed: a client held by a static object lets its shelf go after static destruction.
Shelves &shelves()
{
    static Shelves *const s = new Shelves;
    return *s;
}

// The shelf fromPacket uses on this thread, set and restored by PacketShelf::Use. While it is
// null, every packet is embedded in the value.
thread_local PacketShelf *t_shelf = nullptr;

// Resolves [key, index] under the lock, because another thread may destroy its shelf at the same
// moment. A malformed reference, an unknown key or an out-of-range index all end in the same
// error.
QByteArray shelved(const QCborValue &ref)
{
    const QCborArray a = ref.taggedValue().toArray();
    if (a.size() == 2 && a.at(0).isInteger() && a.at(1).isInteger()) {
        Shelves &s = shelves();
        std::lock_guard lock(s.mutex);
        const auto it = s.byKey.find(quint64(a.at(0).toInteger()));
        const qint64 i = a.at(1).toInteger();
        if (it != s.byKey.end() && i >= 0 && i < qint64(it->second.size()))
            return it->second[size_t(i)];
    }
    throw Rpc::RpcError(QStringLiteral("数据包已不可用：它所属的应答已经释放（请在下一次调用之前读取结果）"));
}

// Names a value's kind for error messages. Plain kinds are tested first; Decimal reports as
// Currency, and EncodedCbor or a shelf reference reports as Packet.
QString kindOf(const QCborValue &v)
{
    if (v.isString()) return QStringLiteral("Text");
    if (v.isInteger()) return QStringLiteral("Int");
    if (v.isDouble()) return QStringLiteral("Double");
    if (v.isBool()) return QStringLiteral("Bool");
    if (v.isNull()) return QStringLiteral("null");
    if (v.isUndefined()) return QStringLiteral("无值（缺少参数？）");
    if (v.isByteArray()) return QStringLiteral("Bytes");
    if (v.isArray()) return QStringLiteral("数组");
    if (v.isMap()) return QStringLiteral("映射");
    if (isTagged(v, QCborKnownTags::Decimal)) return QStringLiteral("Currency");
    if (isTagged(v, QCborKnownTags::EncodedCbor) || isReference(v)) return QStringLiteral("Packet");
    if (v.isTag()) return QStringLiteral("标签 %1").arg(quint64(v.tag()));
    return QStringLiteral("类型 %1").arg(int(v.type()));
}

[[noreturn]] void wrongKind(const QString &expected, const QCborValue &v)
{
    throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 %1，收到 %2").arg(expected, kindOf(v)));
}

// __int128 holds up to about 1.7e38, and decimalToRaw never asks for more than 10^30.
__int128 pow10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// mantissa * 10^exponent in ten-thousandths, the last place rounded half to even.
std::optional<int64_t> decimalToRaw(int64_t exponent, int64_t mantissa)
{
    // Example: exponent -2 with mantissa 12345 (123.45) gives shift 2, so the result is 1234500.
    const int64_t shift = exponent - CurrencyExponent;
    // A 64-bit mantissa scaled down by more than 10^30 rounds to zero anyway. Returning 0 here
    // keeps pow10 within __int128.
    if (mantissa == 0 || shift < -30)
        return 0;
    // With a nonzero mantissa and shift 19 or more, the result is at least 10^19, beyond int64.
    // Stopping at 18 also keeps the product below about 9.2e36.
    if (shift > 18)
        return std::nullopt;
    __int128 v = mantissa;
    if (shift >= 0) {
        v *= pow10(int(shift));
    } else {
        const __int128 p = pow10(int(-shift));
        // Division truncates toward zero and r takes v's sign, so rounding steps one away from
        // zero. Exponent -6 with mantissa 350 gives q=3 and r=50; twice equals p and q is odd, so
        // the result is 4. Mantissa 250 stays 2.
        __int128 q = v / p;
        const __int128 r = v % p;
        const __int128 twice = (r < 0 ? -r : r) * 2;
        if (twice > p || (twice == p && q % 2 != 0))
            q += r < 0 ? -1 : 1;
        v = q;
    }
    // The check comes after rounding, because scaling up can leave the int64 range.
    if (v > INT64_MAX || v < INT64_MIN)
        return std::nullopt;
    return int64_t(v);
}

} // namespace

QCborValue fromCurrency(Currency c)
{
    return QCborValue(QCborKnownTags::Decimal, QCborArray{CurrencyExponent, qint64(c.raw())});
}

QCborValue fromDateTime(const QDateTime &dt)
{
    // An invalid date-time travels as null, which toDateTime turns back into an invalid QDateTime.
    if (!dt.isValid())
        return QCborValue(QCborValue::Null);
    // The text carries no time zone and no milliseconds.
    return dt.toString(DateTimeFormat);
}

QCborValue fromPacket(const QByteArray &packet)
{
    // An empty packet is null, and toPacket returns null as an empty array.
    if (packet.isEmpty())
        return QCborValue(QCborValue::Null);
    // Packets of at least ShelvedBytes go on the shelf. Smaller ones, or any packet when no shelf
    // is in use, travel as a byte string inside tag EncodedCbor.
    if (t_shelf && packet.size() >= ShelvedBytes)
        return t_shelf->put(packet);
    return QCborValue(QCborKnownTags::EncodedCbor, QCborValue(packet));
}

QCborValue fromBytes(const QByteArray &bytes)
{
    return QCborValue(bytes);
}

QString toText(const QCborValue &v)
{
    if (!v.isString())
        wrongKind(QStringLiteral("Text"), v);
    return v.toString();
}

int64_t toInt(const QCborValue &v)
{
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A double is accepted only if it is integral and within ±9.2e18, inside int64, so the
        // cast cannot overflow. NaN fails the trunc test, and infinity fails the range test.
        if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18)
            return int64_t(d);
    }
    wrongKind(QStringLiteral("Int"), v);
}

double toDouble(const QCborValue &v)
{
    if (v.isDouble() || v.isInteger())
        return v.toDouble();
    // A decimal fraction goes through toCurrency, so it is rounded to four places before it
    // becomes a double.
    if (isTagged(v, QCborKnownTags::Decimal))
        return toCurrency(v).toDouble();
    wrongKind(QStringLiteral("Double"), v);
}

bool toBool(const QCborValue &v)
{
    if (!v.isBool())
        wrongKind(QStringLiteral("Bool"), v);
    return v.toBool();
}

Currency toCurrency(const QCborValue &v)
{
    if (isTagged(v, QCborKnownTags::Decimal)) {
        const QCborArray a = v.taggedValue().toArray();
        if (a.size() == 2 && a.at(0).isInteger() && a.at(1).isInteger()) {
            if (const auto raw = decimalToRaw(a.at(0).toInteger(), a.at(1).toInteger()))
                return Currency::fromRaw(*raw);
            throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 Currency，数值超出范围"));
        }
        throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 Currency，十进制小数的格式不正确"));
    } else if (v.isInteger()) {
        const int64_t yuan = v.toInteger();
        // The bounds are divided by Currency::Scale so that fromInt's scaling cannot leave int64.
        if (yuan <= INT64_MAX / Currency::Scale && yuan >= INT64_MIN / Currency::Scale)
            return Currency::fromInt(yuan);
        throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 Currency，数值超出范围"));
    } else if (v.isDouble()) {
        // The overflow from fromDouble is reported as the same out-of-range RpcError as the other
        // branches.
        try {
            return Currency::fromDouble(v.toDouble());
        } catch (const std::overflow_error &) {
            throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 Currency，数值超出范围"));
        }
    }
    wrongKind(QStringLiteral("Currency"), v);
}

QDateTime toDateTime(const QCborValue &v)
{
    if (v.isNull())
        return {};
    // Native CBOR date-times are taken as they are. Text is tried with the full format, then as a
    // bare date at midnight. The error quotes at most 40 characters of the text.
    if (v.isDateTime())
        return v.toDateTime();
    if (!v.isString())
        wrongKind(QStringLiteral("DateTime"), v);
    const QString text = v.toString();
    QDateTime dt = QDateTime::fromString(text, DateTimeFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!dt.isValid())
        throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 DateTime（yyyy-MM-dd HH:mm:ss），收到“%1”")
                                .arg(text.left(40)));
    return dt;
}

QByteArray toPacket(const QCborValue &v)
{
    if (v.isNull())
        return {};
    // Accepts an EncodedCbor tag holding bytes, a shelf reference, or a plain byte string.
    if (isTagged(v, QCborKnownTags::EncodedCbor) && v.taggedValue().isByteArray())
        return v.taggedValue().toByteArray();
    if (isReference(v))
        return shelved(v);
    if (v.isByteArray())
        return v.toByteArray();
    wrongKind(QStringLiteral("Packet"), v);
}

// --- shelves ---

// A shelf takes its key at its first packet: every call has one, and most put nothing on it,
// so they never touch the lock all connections share. Key 0 is never given.
PacketShelf::PacketShelf() : m_key(0) {}

// A key of 0 means nothing was put, so the lock is never taken. Otherwise the shelf's entry is
// removed, and any reference into it then fails in shelved.
PacketShelf::~PacketShelf()
{
    if (m_key == 0)
        return;
    std::vector<QByteArray> packets;   // freed outside the lock
    Shelves &s = shelves();
    std::lock_guard lock(s.mutex);
    const auto it = s.byKey.find(m_key);
    packets.swap(it->second);
    s.byKey.erase(it);
}

QCborValue PacketShelf::put(const QByteArray &packet)
{
    if (packet.isEmpty())
        return QCborValue(QCborValue::Null);
    Shelves &s = shelves();
    std::lock_guard lock(s.mutex);
    // A random 64-bit key is retried when it is zero or already taken. try_emplace reserves the
    // entry in the same step.
    while (m_key == 0) {
        const quint64 key = QRandomGenerator::global()->generate64();
        if (key != 0 && s.byKey.try_emplace(key).second)
            m_key = key;
    }
    std::vector<QByteArray> &packets = s.byKey[m_key];
    packets.push_back(packet);
    // The index is the packet's position, so a shelf's third packet becomes [key, 2]. A key with
    // its top bit set is stored as a negative integer, and shelved casts it back to quint64.
    return QCborValue(ShelfTag, QCborArray{qint64(m_key), qint64(packets.size() - 1)});
}

// The previous shelf is saved so that nested Uses restore the outer one. Uses must therefore end
// in reverse order on the same thread.
PacketShelf::Use::Use(PacketShelf &shelf) : m_previous(t_shelf)
{
    t_shelf = &shelf;
}

PacketShelf::Use::~Use()
{
    t_shelf = m_previous;
}

// --- the encoder ---

Encoder::Encoder()
{
    m_pending.reserve(256);   // a call or a small reply whole, without growing
}

// Writes a CBOR initial byte (major type in the top three bits). Values below 24 go inline; larger
// ones take codes 24 to 27 followed by 1, 2, 4 or 8 big-endian bytes. Example: head(3, 300) writes
// 0x79 0x01 0x2C.
void Encoder::head(uint8_t major, quint64 n)
{
    char b[9];
    const char m = char(major << 5);
    int len = 1;
    if (n < 24) {
        b[0] = char(m | char(n));
    } else if (n <= 0xff) {
        b[0] = char(m | 24);
        b[1] = char(n);
        len = 2;
    } else if (n <= 0xffff) {
        b[0] = char(m | 25);
        qToBigEndian<quint16>(quint16(n), b + 1);
        len = 3;
    } else if (n <= 0xffffffffu) {
        b[0] = char(m | 26);
        qToBigEndian<quint32>(quint32(n), b + 1);
        len = 5;
    } else {
        b[0] = char(m | 27);
        qToBigEndian<quint64>(n, b + 1);
        len = 9;
    }
    m_pending.append(b, len);
}

void Encoder::beginArray(quint64 items)
{
    head(4, items);
}

void Encoder::beginMap(quint64 pairs)
{
    head(5, pairs);
}

// Major type 1 stores -1-v: -1 becomes 0 and -500 becomes 499. For INT64_MIN the result is
// INT64_MAX, so nothing overflows.
void Encoder::integer(qint64 v)
{
    if (v >= 0)
        head(0, quint64(v));
    else
        head(1, quint64(-1 - v));
}

void Encoder::boolean(bool v)
{
    m_pending.append(char(v ? 0xf5 : 0xf4));
}

namespace {

// The UTF-8 length of s, or -1 when it holds a lone surrogate (which Qt's own conversion
// replaces; that rare text is left to it).
qsizetype utf8Length(QStringView s)
{
    // Counts one byte below 0x80, two below 0x800, four for a surrogate pair and three otherwise.
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            n += 1;
        } else if (c < 0x800) {
            n += 2;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode()))
                return -1;
            n += 4;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return -1;
        } else {
            n += 3;
        }
    }
    return n;
}

} // namespace

void Encoder::utf8(QStringView s)
{
    const qsizetype at = m_pending.size();
    // The buffer grows by the exact count first, then is filled in place. Callers must already
    // have seen a non-negative utf8Length, as text does.
    m_pending.resize(at + utf8Length(s));
    auto *out = reinterpret_cast<uchar *>(m_pending.data()) + at;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char32_t c = s[i].unicode();
        if (c < 0x80) {
            *out++ = uchar(c);
        } else if (c < 0x800) {
            *out++ = uchar(0xc0 | (c >> 6));
            *out++ = uchar(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c)) {
            // ++i takes the low surrogate, whose presence the length check has already ensured.
            const char32_t u = QChar::surrogateToUcs4(char16_t(c), s[++i].unicode());
            *out++ = uchar(0xf0 | (u >> 18));
            *out++ = uchar(0x80 | ((u >> 12) & 0x3f));
            *out++ = uchar(0x80 | ((u >> 6) & 0x3f));
            *out++ = uchar(0x80 | (u & 0x3f));
        } else {
            *out++ = uchar(0xe0 | (c >> 12));
            *out++ = uchar(0x80 | ((c >> 6) & 0x3f));
            *out++ = uchar(0x80 | (c & 0x3f));
        }
    }
}

void Encoder::text(QStringView head_, QStringView tail)
{
    // Writes head_ and tail as one CBOR string without joining them. A lone surrogate in either
    // falls back to Qt's conversion of the joined text, so the length header matches the bytes
    // written.
    const qsizetype a = utf8Length(head_), b = utf8Length(tail);
    if (a < 0 || b < 0) {
        const QByteArray u = (head_.toString() + tail.toString()).toUtf8();
        head(3, quint64(u.size()));
        m_pending.append(u);
        return;
    }
    head(3, quint64(a + b));
    utf8(head_);
    utf8(tail);
}

void Encoder::value(const QCborArray &a)
{
    head(4, quint64(a.size()));
    for (qsizetype i = 0; i < a.size(); ++i)
        value(a.at(i));
}

void Encoder::value(const QCborValue &v)
{
    const QCborValue::Type type = v.type();
    switch (type) {
    case QCborValue::Integer:
        return integer(v.toInteger());
    case QCborValue::String: {
        const QString s = v.toString();
        return text(s);
    }
    case QCborValue::ByteArray: {
        const QByteArray bytes = v.toByteArray();
        head(2, quint64(bytes.size()));
        m_pending.append(bytes);
        return;
    }
    case QCborValue::Double: {
        // Qt writes every NaN as the quiet one, everything else as it is.
        const double d = std::isnan(v.toDouble()) ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
        char b[9];
        b[0] = char(0xfb);
        qToBigEndian<quint64>(std::bit_cast<quint64>(d), b + 1);
        m_pending.append(b, 9);
        return;
    }
    case QCborValue::Array:
        return value(v.toArray());
    case QCborValue::Map: {
        const QCborMap m = v.toMap();
        head(5, quint64(m.size()));
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            value(it.key());
            value(it.value());
        }
        return;
    }
    case QCborValue::Tag:
        // The reference goes out as tag EncodedCbor with a byte-string head. Pending bytes are
        // flushed first, so the packet follows them as its own part instead of being appended to
        // the pending buffer.
        if (isReference(v)) {
            const QByteArray packet = shelved(v);
            head(6, quint64(QCborKnownTags::EncodedCbor));
            head(2, quint64(packet.size()));
            flush();
            m_out.parts.push_back(packet);
            m_out.size += packet.size();
            return;
        }
        // Any other tag writes its number, then its content recursively.
        head(6, quint64(v.tag()));
        return value(v.taggedValue());
    default:
        break;
    }
    // Simple values 0 to 23 take one byte (0xe0|n), so null (22) becomes 0xf6. Others take 0xf8
    // followed by n.
    if (type >= QCborValue::SimpleType && type < QCborValue::SimpleType + 0x100) {   // false, true, null, undefined among them
        const quint64 n = quint64(type - QCborValue::SimpleType);
        if (n < 24) {
            m_pending.append(char(0xe0 | n));
        } else {
            m_pending.append(char(0xf8));
            m_pending.append(char(n));
        }
        return;
    }
    // The extended kinds (a date, a URL, a UUID, a pattern) and an invalid value, which no
    // call carries: as Qt writes them.
    m_pending.append(v.toCbor());
}

// Moves the pending bytes into parts, leaving the pending buffer empty. It is called before each
// shelved packet and by finish.
void Encoder::flush()
{
    if (!m_pending.isEmpty()) {
        m_out.size += m_pending.size();
        m_out.parts.push_back(std::exchange(m_pending, QByteArray()));
    }
}

Encoded Encoder::finish()
{
    flush();
    // The result is moved out, so one encoder yields one Encoded.
    return std::move(m_out);
}

QByteArray Encoded::joined() const
{
    // A single part is returned as it is. Otherwise the total size is reserved once, and no parts
    // at all give an empty array.
    if (parts.size() == 1)
        return parts.front();
    QByteArray all;
    all.reserve(size);
    for (const QByteArray &p : parts)
        all.append(p);
    return all;
}

Encoded encode(const QCborValue &v)
{
    Encoder e;
    e.value(v);
    return e.finish();
}

QByteArray toCbor(const QCborValue &v)
{
    return encode(v).joined();
}

QByteArray toBytes(const QCborValue &v)
{
    // Only null (as empty) and plain byte strings are accepted; packet tags and shelf references
    // are rejected here.
    if (v.isNull())
        return {};
    if (v.isByteArray())
        return v.toByteArray();
    wrongKind(QStringLiteral("Bytes"), v);
}

} // namespace RpcValue
