/*
 * Supplies the storage under the dataset's columns. Big cell arrays get their own memory mapping,
 * and each Column keeps integers (32- or 64-bit), doubles or Refs into the table's text heap,
 * along with a per-row null list. A column in its uniform form holds one value that stands for
 * every non-null row, until a different value makes spread() copy it into one cell per row.
 * Table::store appends bytes with a CBOR head and returns a Ref flagged with HeapBit. Date-time
 * cells count milliseconds from Julian day zero, and the functions here parse and print them as
 * text and convert them to and from Delphi's TDateTime doubles.
 */
#include "platform/dataset/DataTable.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <limits>
#include <new>
#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace DataTable {

namespace {
// Blocks of at least 1 MiB are mapped directly, so unmapping hands them straight back to the
// system when a result is freed.
constexpr size_t MappedCells = size_t(1) << 20;
}

void *allocateCells(size_t bytes)
{
    if (bytes < MappedCells)
        return ::operator new(bytes);
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

// bytes must equal the size given to allocateCells, because the size alone picks delete or munmap.
void freeCells(void *p, size_t bytes) noexcept
{
    if (bytes < MappedCells)
        ::operator delete(p);
    else
        munmap(p, bytes);
}

// malloc_trim gives freed glibc heap pages back to the system, but only after at least 8 MiB has
// been released.
void releaseFreedMemory(qsizetype bytes)
{
#ifdef __GLIBC__
    // Walking the heap costs a few milliseconds: worth it only after results this large.
    if (bytes >= qsizetype(8) << 20)
        malloc_trim(0);
#else
    Q_UNUSED(bytes);
#endif
}

bool Column::holdsValue() const
{
    switch (kind) {
    case Kind::Int: return isWide ? !wide.empty() : !narrow.empty();
    case Kind::Real: return !reals.empty();
    case Kind::Bytes: return !refs.empty();
    }
    return false;
}

void Column::spread()
{
    const size_t n = count();
    // At least one spare cell is kept, so the push that follows a spread does not reallocate.
    const size_t room = std::max(m_reserved, n + 1);
    auto fill = [&](auto &cells) {
        // The one stored value, or zero when there is none, is copied into every row. For example,
        // a uniform column holding 7 over 5 rows becomes five 7s, and its null rows get a 7 that
        // is never read.
        auto first = cells.empty() ? typename std::decay_t<decltype(cells)>::value_type() : cells[0];
        std::decay_t<decltype(cells)> all;
        all.reserve(room);
        all.assign(n, first);
        cells = std::move(all);
    };
    switch (kind) {
    case Kind::Int: isWide ? fill(wide) : fill(narrow); break;
    case Kind::Real: fill(reals); break;
    case Kind::Bytes: fill(refs); break;
    }
    mask = ~size_t(0);
}

void Column::widen()
{
    if (isWide)
        return;
    Cells<int64_t> w;
    // A uniform column needs room for only its one value.
    w.reserve(uniform() ? 1 : std::max(narrow.capacity(), narrow.size() + 1));
    w.assign(narrow.begin(), narrow.end());
    wide = std::move(w);
    narrow = Cells<int32_t>();
    isWide = true;
}

void Column::pushInt(int64_t v)
{
    // For example, 3000000000 changes when cast to int32_t, so the whole column is widened to
    // 64-bit before it is stored.
    if (v != int32_t(v))
        widen();
    if (uniform()) {
        if (!holdsValue())
            isWide ? wide.push_back(v) : narrow.push_back(int32_t(v));
        else if (intAt(0) != v)
            spread();
    }
    // A value equal to the uniform one adds no cell, only its null flag.
    if (!uniform())
        isWide ? wide.push_back(v) : narrow.push_back(int32_t(v));
    nulls.push_back(false);
}

void Column::pushReal(double v)
{
    if (uniform()) {
        if (!holdsValue())
            reals.push_back(v);
        else if (std::memcmp(&reals[0], &v, sizeof v) != 0)
            spread();
    }
    if (!uniform())
        reals.push_back(v);
    nulls.push_back(false);
}

void Column::pushRef(Ref ref, QByteArrayView text, const Table &t)
{
    if (uniform()) {
        if (!holdsValue())
            refs.push_back(ref);
        else if (t.bytes(refs[0]) != text)
            spread();
    }
    if (!uniform())
        refs.push_back(ref);
    nulls.push_back(false);
}

void Column::pushNull()
{
    // A null row's value is never read: it leaves a uniform column as it is.
    if (uniform()) {
        // A column whose first row is null gives up the uniform form at once.
        if (!holdsValue())
            spread();   // nothing to repeat yet
        else {
            nulls.push_back(true);
            return;
        }
    }
    switch (kind) {
    // A placeholder keeps the cells aligned with the rows.
    case Kind::Int: isWide ? wide.push_back(0) : narrow.push_back(0); break;
    case Kind::Real: reals.push_back(0); break;
    case Kind::Bytes: refs.push_back(0); break;
    }
    nulls.push_back(true);
}

void Column::setInt(size_t row, int64_t v)
{
    if (v != int32_t(v))
        widen();
    // Setting a uniform column's row to the value it already has writes nothing.
    if (uniform() && intAt(0) != v)
        spread();
    if (!uniform())
        isWide ? void(wide[row] = v) : void(narrow[row] = int32_t(v));
}

void Column::setReal(size_t row, double v)
{
    if (uniform() && std::memcmp(&reals[0], &v, sizeof v) != 0)
        spread();
    if (!uniform())
        reals[row] = v;
}

void Column::setRef(size_t row, Ref ref, QByteArrayView text, const Table &t)
{
    if (uniform() && t.bytes(refs[0]) != text)
        spread();
    if (!uniform())
        refs[row] = ref;
}

void Column::reserve(size_t n)
{
    // The size is remembered so that a later spread() reserves it in full.
    m_reserved = n;
    nulls.reserve(n);
    // A uniform column keeps a single cell, so only the null flags grow.
    if (uniform())
        return;
    switch (kind) {
    case Kind::Int: isWide ? wide.reserve(n) : narrow.reserve(n); break;
    case Kind::Real: reals.reserve(n); break;
    case Kind::Bytes: refs.reserve(n); break;
    }
}

void Column::erase(int row)
{
    // In a uniform column only the row's null flag goes.
    nulls.erase(nulls.begin() + row);
    if (uniform())
        return;
    switch (kind) {
    case Kind::Int: isWide ? void(wide.erase(wide.begin() + row)) : void(narrow.erase(narrow.begin() + row)); break;
    case Kind::Real: reals.erase(reals.begin() + row); break;
    case Kind::Bytes: refs.erase(refs.begin() + row); break;
    }
}

void Table::setFields(std::vector<FieldDef> defs)
{
    fields = std::move(defs);
    // Every column is rebuilt empty, with a storage kind chosen from its field type.
    cols.assign(fields.size(), Column());
    for (size_t i = 0; i < fields.size(); ++i)
        cols[i].kind = kindOf(fields[i].type);
    rows = 0;
}

Ref Table::store(const char *data, qsizetype len)
{
    // A CBOR byte-string head, as the packet's cells have, so that both read alike.
    uchar head[9];
    int n = 1;
    if (len < 24) {
        head[0] = uchar(0x40 | len);
    } else {
        const int k = len < 0x100 ? 1 : len < 0x10000 ? 2 : 4;
        head[0] = uchar(0x40 | (k == 1 ? 24 : k == 2 ? 25 : 26));
        for (int i = 0; i < k; ++i)
            head[1 + i] = uchar(uint64_t(len) >> (8 * (k - 1 - i)));
        n = 1 + k;
    }
    // Text that would bring the heap's end to HeapBit is refused, because a Ref offset must stay
    // below the flag bit.
    if (heap.size() + n + len >= qsizetype(HeapBit))
        throw DataSetError(QStringLiteral("The dataset has no room for more text"));
    // The Ref points at the head, not the text, so the length is read back from the heap. For
    // example, 300 bytes get the head 0x59 0x01 0x2C.
    const Ref ref = Ref(heap.size()) | HeapBit;
    heap.append(reinterpret_cast<const char *>(head), n);
    heap.append(data, len);
    return ref;
}

// --- date and time cells ---

int64_t dateTimeCell(const QDateTime &dt)
{
    // The cell is the Julian day times MsPerDay plus the milliseconds since midnight.
    return dt.date().toJulianDay() * MsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime cellDateTime(int64_t cell)
{
    // Division truncates toward zero, so a negative remainder borrows a day. For example, cell -1
    // gives day -1 at the last millisecond of that day.
    int64_t day = cell / MsPerDay, ms = cell % MsPerDay;
    if (ms < 0) { ms += MsPerDay; --day; }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {

// Reads 1..maxDigits digits at *pos.
bool number(const char *s, qsizetype len, qsizetype *pos, int maxDigits, int *out)
{
    int v = 0, n = 0;
    // At most maxDigits digits are read, so "20240-…" reads the year 2024 and then fails on the
    // '0'.
    while (*pos < len && n < maxDigits && s[*pos] >= '0' && s[*pos] <= '9') {
        v = v * 10 + (s[*pos] - '0');
        ++*pos;
        ++n;
    }
    *out = v;
    return n > 0;
}

bool expect(const char *s, qsizetype len, qsizetype *pos, char a, char b = 0)
{
    if (*pos < len && (s[*pos] == a || (b && s[*pos] == b))) {
        ++*pos;
        return true;
    }
    return false;
}

char *put2(char *p, int v) { p[0] = char('0' + v / 10); p[1] = char('0' + v % 10); return p + 2; }

} // namespace

bool parseDateTimeCell(const char *s, qsizetype len, int64_t *cell)
{
    qsizetype pos = 0;
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    // Either separator is accepted at each place, so "2024/01-05" is read too.
    if (!number(s, len, &pos, 4, &y) || !expect(s, len, &pos, '-', '/')
        || !number(s, len, &pos, 2, &mo) || !expect(s, len, &pos, '-', '/')
        || !number(s, len, &pos, 2, &d))
        return false;
    // A date alone is midnight. Any other trailing text must be a full time, or the parse fails.
    if (pos < len) {
        if (!expect(s, len, &pos, ' ', 'T') || !number(s, len, &pos, 2, &h)
            || !expect(s, len, &pos, ':') || !number(s, len, &pos, 2, &mi))
            return false;
        if (expect(s, len, &pos, ':')) {
            if (!number(s, len, &pos, 2, &sec))
                return false;
            if (expect(s, len, &pos, '.')) {
                qsizetype start = pos;
                if (!number(s, len, &pos, 3, &ms))
                    return false;
                // The fraction is scaled to milliseconds: ".5" gives 500 and ".25" gives 250.
                for (qsizetype k = pos - start; k < 3; ++k)
                    ms *= 10;
            }
        }
        if (pos != len)
            return false;
    }
    // This rejects dates such as February 30 and hours such as 24.
    if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, sec, ms))
        return false;
    *cell = QDate(y, mo, d).toJulianDay() * MsPerDay + ((h * 60 + mi) * 60 + sec) * 1000 + ms;
    return true;
}

int formatDateTimeCell(int64_t cell, char *out, bool dateOnlyAtMidnight)
{
    int64_t day = cell / MsPerDay, ms = cell % MsPerDay;
    if (ms < 0) { ms += MsPerDay; --day; }
    int y, mo, d;
    QDate::fromJulianDay(day).getDate(&y, &mo, &d);
    char *p = out;
    // A year outside 0..9999 is printed as 0000 to keep four digits. The longest output is 23
    // characters, "yyyy-mm-dd hh:mm:ss.zzz".
    if (y < 0 || y > 9999)
        y = 0;
    p = put2(p, y / 100);
    p = put2(p, y % 100);
    *p++ = '-';
    p = put2(p, mo);
    *p++ = '-';
    p = put2(p, d);
    // With dateOnlyAtMidnight, a cell at exactly 00:00:00.000 prints as the date alone.
    if (ms == 0 && dateOnlyAtMidnight)
        return int(p - out);
    int secs = int(ms / 1000);
    *p++ = ' ';
    p = put2(p, secs / 3600);
    *p++ = ':';
    p = put2(p, secs / 60 % 60);
    *p++ = ':';
    p = put2(p, secs % 60);
    // Milliseconds are printed only when non-zero, always as three digits: 5 gives ".005".
    if (int milli = int(ms % 1000)) {
        *p++ = '.';
        *p++ = char('0' + milli / 100);
        p = put2(p, milli % 100);
    }
    return int(p - out);
}

namespace {
constexpr int64_t DelphiEpochJulianDay = 2415019;   // 1899-12-30
}

// The whole part counts days from the Delphi epoch, and the fraction is the time of day. For
// example, 1899-12-29 06:00 is day -1 with 0.25, giving -1.25.
double cellToTDateTime(int64_t cell)
{
    int64_t day = cell / MsPerDay, ms = cell % MsPerDay;
    if (ms < 0) { ms += MsPerDay; --day; }
    double days = double(day - DelphiEpochJulianDay);
    double frac = double(ms) / double(MsPerDay);
    // Before the epoch Delphi keeps the time of day as a positive fraction after the sign.
    return days >= 0 ? days + frac : days - frac;
}

int64_t tDateTimeToCell(double v)
{
    // Limiting the value to ±3e6 days keeps day × MsPerDay well inside int64.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6)
        throw DataSetError(QStringLiteral("%1 is not a valid date and time").arg(v));
    double whole = std::trunc(v);
    // The fraction is taken without its sign, matching cellToTDateTime: -1.25 gives day epoch-1 at
    // 06:00.
    int64_t ms = std::llround(std::fabs(v - whole) * double(MsPerDay));
    int64_t day = int64_t(whole) + DelphiEpochJulianDay;
    // For example, 0.9999999999 rounds to a whole day, which carries into the next day at 0 ms.
    if (ms >= MsPerDay) { ms -= MsPerDay; ++day; }   // rounded up to the next midnight
    return day * MsPerDay + ms;
}

} // namespace DataTable
