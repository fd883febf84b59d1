#pragma once
// Column storage behind TClientDataSet, shared with the packet codec; not for other users.
// Numbers live in plain vectors, texts and blobs as slices of two buffers: the packet the
// rows came in (never written, so loading a result copies no text) and a heap that takes
// what is written later.

#include "platform/dataset/ClientDataSet.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace DataTable {

// How a field's cells are stored.
enum class Kind : uint8_t { Int, Real, Bytes };

inline Kind kindOf(FieldType t)
{
    switch (t) {
    case FieldType::Float: return Kind::Real;
    case FieldType::String: case FieldType::Memo: case FieldType::Blob: return Kind::Bytes;
    default: return Kind::Int;   // Integer, SmallInt, Boolean, Currency (raw), DateTime (ms)
    }
}

struct Slice
{
    static constexpr uint32_t HeapBit = 0x80000000u;
    uint32_t off = 0;   // HeapBit set: offset into the heap, else into the packet
    uint32_t len = 0;
};

struct Column
{
    Kind kind = Kind::Int;
    std::vector<int64_t> ints;
    std::vector<double> reals;
    std::vector<Slice> slices;
    std::vector<bool> nulls;

    void reserve(size_t n);
    void pushNull();
    void erase(int row);
};

struct Table
{
    std::vector<FieldDef> fields;
    std::vector<Column> cols;
    QByteArray packet;
    QByteArray heap;
    int rows = 0;

    void setFields(std::vector<FieldDef> defs);   // no rows afterwards; the buffers stay
    const char *bytes(Slice s) const
    {
        return (s.off & Slice::HeapBit) ? heap.constData() + (s.off & ~Slice::HeapBit)
                                        : packet.constData() + s.off;
    }
    Slice store(const char *data, qsizetype len);  // copies into the heap
};

// The whole packet into a fresh table; DataSetError on anything malformed.
Table decode(const QByteArray &packet);
std::vector<FieldDef> decodeFields(const QByteArray &packet);
QByteArray encode(const Table &t);

// DateTime cells: milliseconds counted from the start of Julian day 0, wall-clock time
// with no zone, so the text that came in is the text that goes out.
constexpr int64_t MsPerDay = 86400000;
int64_t dateTimeCell(const QDateTime &dt);
QDateTime cellDateTime(int64_t cell);
// "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.zzz]]" (also 'T' or '/' as separators, one-digit parts).
bool parseDateTimeCell(const char *text, qsizetype len, int64_t *cell);
// "yyyy-mm-dd hh:mm:ss" (".zzz" added when there are milliseconds); the date alone when
// dateOnlyAtMidnight and the time is 00:00:00. Returns the length written (at most 23).
int formatDateTimeCell(int64_t cell, char *out, bool dateOnlyAtMidnight);
// Delphi's TDateTime: days since 1899-12-30, the fraction the time of day.
double cellToTDateTime(int64_t cell);
int64_t tDateTimeToCell(double v);

} // namespace DataTable
