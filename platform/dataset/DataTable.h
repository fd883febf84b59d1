#pragma once
// Column storage behind TClientDataSet, shared with the packet codec; not for other users.
// Numbers live in plain vectors, texts and blobs as slices of two buffers: the packet the
// rows came in (never written, so loading a result copies no text) and a heap that takes
// what is written later.

#include "platform/dataset/ClientDataSet.h"

#include <QByteArray>
#include <QByteArrayView>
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

// Arrays of a megabyte or more are mapped from the system on their own, so that a large
// result hands its memory back when it goes instead of leaving holes in the heap that the
// next result may not fit (listing a million rows again must cost nothing extra).
void *allocateCells(size_t bytes);
void freeCells(void *p, size_t bytes) noexcept;

template <typename T>
struct CellAllocator
{
    using value_type = T;
    CellAllocator() = default;
    template <typename U>
    CellAllocator(const CellAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(allocateCells(n * sizeof(T))); }
    void deallocate(T *p, size_t n) noexcept { freeCells(p, n * sizeof(T)); }
    friend bool operator==(const CellAllocator &, const CellAllocator &) { return true; }
};

// After a result of `bytes` was loaded or let go: the heap's free pages (what receiving
// and decoding a large result left behind) go back to the system, so that the till holds
// what it shows and no more.
void releaseFreedMemory(qsizetype bytes);

template <typename T>
using Cells = std::vector<T, CellAllocator<T>>;

// A text or blob cell: where its CBOR head sits, in the packet or (HeapBit set) in the
// heap. The head holds the length, so a text costs four bytes here beyond its bytes.
using Ref = uint32_t;
constexpr Ref HeapBit = 0x80000000u;

struct Table;

// A column's cells. A column whose cells all hold one value keeps it once (many of a
// list's columns are empty, or alike in every row): its mask is 0 then, so that every row
// reads element 0; the first different value spreads it over the rows.
struct Column
{
    Kind kind = Kind::Int;
    size_t mask = 0;
    // Int cells take 32 bits each until one needs more; then the whole column takes 64.
    Cells<int32_t> narrow;
    Cells<int64_t> wide;
    bool isWide = false;
    Cells<double> reals;
    Cells<Ref> refs;
    std::vector<bool> nulls;   // one a row, always

    size_t count() const { return nulls.size(); }
    int64_t intAt(size_t row) const { return isWide ? wide[row & mask] : narrow[row & mask]; }
    double realAt(size_t row) const { return reals[row & mask]; }
    Ref refAt(size_t row) const { return refs[row & mask]; }

    void pushInt(int64_t v);
    void pushReal(double v);
    void pushRef(Ref ref, QByteArrayView text, const Table &t);   // text: the cell's bytes
    void pushNull();
    void setInt(size_t row, int64_t v);
    void setReal(size_t row, double v);
    void setRef(size_t row, Ref ref, QByteArrayView text, const Table &t);
    void reserve(size_t n);
    void erase(int row);

private:
    bool uniform() const { return mask == 0; }
    bool holdsValue() const;   // element 0 is there
    void spread();             // one element a row from now on
    void widen();
    size_t m_reserved = 0;
};

struct Table
{
    std::vector<FieldDef> fields;
    std::vector<Column> cols;
    QByteArray packet;
    QByteArray heap;
    int rows = 0;

    void setFields(std::vector<FieldDef> defs);   // no rows afterwards; the buffers stay
    QByteArrayView bytes(Ref ref) const
    {
        const auto *p = reinterpret_cast<const uchar *>((ref & HeapBit) ? heap.constData() + (ref & ~HeapBit)
                                                                         : packet.constData() + ref);
        const uint8_t info = p[0] & 31;
        if (info < 24)
            return {p + 1, qsizetype(info)};
        const int k = 1 << (info - 24);
        uint64_t len = 0;
        for (int i = 1; i <= k; ++i)
            len = (len << 8) | p[i];
        return {p + 1 + k, qsizetype(len)};
    }
    QByteArrayView bytesAt(const Column &c, int row) const { return bytes(c.refAt(size_t(row))); }
    Ref store(const char *data, qsizetype len);  // copies into the heap, behind a head of its own
};

// The whole packet into a fresh table; DataSetError on anything malformed. A table offered
// for the same bytes (a packet put together from parts, decoded as they came) is taken as
// it is instead.
Table decode(const QByteArray &packet);
// Keeps `table` for the next decode of its packet on this thread (one at a time).
void offer(Table table);
void dropOffered();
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
