#include "platform/dataset/DataTable.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <limits>

namespace DataTable {

void Column::reserve(size_t n)
{
    switch (kind) {
    case Kind::Int: ints.reserve(n); break;
    case Kind::Real: reals.reserve(n); break;
    case Kind::Bytes: slices.reserve(n); break;
    }
    nulls.reserve(n);
}

void Column::pushNull()
{
    switch (kind) {
    case Kind::Int: ints.push_back(0); break;
    case Kind::Real: reals.push_back(0); break;
    case Kind::Bytes: slices.push_back({}); break;
    }
    nulls.push_back(true);
}

void Column::erase(int row)
{
    switch (kind) {
    case Kind::Int: ints.erase(ints.begin() + row); break;
    case Kind::Real: reals.erase(reals.begin() + row); break;
    case Kind::Bytes: slices.erase(slices.begin() + row); break;
    }
    nulls.erase(nulls.begin() + row);
}

void Table::setFields(std::vector<FieldDef> defs)
{
    fields = std::move(defs);
    cols.assign(fields.size(), Column());
    for (size_t i = 0; i < fields.size(); ++i)
        cols[i].kind = kindOf(fields[i].type);
    rows = 0;
}

Slice Table::store(const char *data, qsizetype len)
{
    if (heap.size() + len >= qsizetype(Slice::HeapBit))
        throw DataSetError(QStringLiteral("The dataset has no room for more text"));
    Slice s{uint32_t(heap.size()) | Slice::HeapBit, uint32_t(len)};
    heap.append(data, len);
    return s;
}

// --- date and time cells ---

int64_t dateTimeCell(const QDateTime &dt)
{
    return dt.date().toJulianDay() * MsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime cellDateTime(int64_t cell)
{
    int64_t day = cell / MsPerDay, ms = cell % MsPerDay;
    if (ms < 0) { ms += MsPerDay; --day; }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {

// Reads 1..maxDigits digits at *pos.
bool number(const char *s, qsizetype len, qsizetype *pos, int maxDigits, int *out)
{
    int v = 0, n = 0;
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
    if (!number(s, len, &pos, 4, &y) || !expect(s, len, &pos, '-', '/')
        || !number(s, len, &pos, 2, &mo) || !expect(s, len, &pos, '-', '/')
        || !number(s, len, &pos, 2, &d))
        return false;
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
                for (qsizetype k = pos - start; k < 3; ++k)
                    ms *= 10;
            }
        }
        if (pos != len)
            return false;
    }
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
    if (y < 0 || y > 9999)
        y = 0;
    p = put2(p, y / 100);
    p = put2(p, y % 100);
    *p++ = '-';
    p = put2(p, mo);
    *p++ = '-';
    p = put2(p, d);
    if (ms == 0 && dateOnlyAtMidnight)
        return int(p - out);
    int secs = int(ms / 1000);
    *p++ = ' ';
    p = put2(p, secs / 3600);
    *p++ = ':';
    p = put2(p, secs / 60 % 60);
    *p++ = ':';
    p = put2(p, secs % 60);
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
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6)
        throw DataSetError(QStringLiteral("%1 is not a valid date and time").arg(v));
    double whole = std::trunc(v);
    int64_t ms = std::llround(std::fabs(v - whole) * double(MsPerDay));
    int64_t day = int64_t(whole) + DelphiEpochJulianDay;
    if (ms >= MsPerDay) { ms -= MsPerDay; ++day; }   // rounded up to the next midnight
    return day * MsPerDay + ms;
}

} // namespace DataTable
