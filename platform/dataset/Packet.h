#pragma once
// The data packet: a CBOR map {"fields": [[name, type, size], ...], "rows": [[cell, ...], ...]}.
// Cells: null; text strings for String/Memo; integers for Integer/SmallInt; true/false for
// Boolean; doubles (or integers) for Float; tag 4 [-4, mantissa] for Currency; text
// "yyyy-mm-dd hh:mm:ss" for DateTime; byte strings for Blob.
// PacketBuilder writes one row by row without holding cells (the server streams query
// results through it).
// A packet may also travel in parts while its rows are read: the fields as known so far,
// then parts of whole rows, then a tail {"fields": [...], "rows": count} with the fields as
// they turned out. PacketAssembler puts such a packet together again, byte for byte the one
// that would have come whole, decoding each part as it arrives.

#include "platform/dataset/ClientDataSet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

class PacketBuilder
{
public:
    PacketBuilder();
    PacketBuilder(const PacketBuilder &) = delete;   // it writes into its buffer in place
    PacketBuilder &operator=(const PacketBuilder &) = delete;
    void beginRow();
    void addNull();
    void addInt(int64_t v);
    void addDouble(double v);
    void addBool(bool v);
    void addCurrencyRaw(int64_t tenThousandths);
    void addText(const char *utf8, qsizetype len);
    void addText(const QString &v);
    void addBytes(const char *data, qsizetype len);
    void endRow();
    int rowCount() const { return m_rows; }
    qsizetype byteSize() const { return m_len - HeadRoom; }
    // The whole rows written so far; clearRows() lets them go (after they were sent on),
    // keeping the buffer and the row width.
    QByteArrayView rows() const { return QByteArrayView(m_data ? m_data + HeadRoom : nullptr, m_len - HeadRoom); }
    void clearRows();
    // The finished packet with these fields; the builder is empty afterwards.
    QByteArray finish(const std::vector<FieldDef> &fields);

private:
    // Room for n more bytes at the end; the common case (room left) stays inline, for it is
    // taken for every cell.
    char *grow(qsizetype n)
    {
        if (m_len + n > m_capacity)
            enlarge(n);
        char *p = m_data + m_len;
        m_len += n;
        return p;
    }
    void enlarge(qsizetype n);
    void putHead(uint8_t major, uint64_t value);

    // Room in front of the rows for what finish() puts there (the map head and the fields),
    // so that the rows are never copied.
    static constexpr qsizetype HeadRoom = 4096;
    QByteArray m_body;          // grows ahead of m_len; only the first m_len bytes are written
    qsizetype m_len = HeadRoom;
    char *m_data = nullptr;     // m_body's bytes, kept apart so that a cell costs no detach check
    qsizetype m_capacity = 0;   // m_body's size
    qsizetype m_rowStart = 0;   // where the current row's array head sits
    int m_rowHeadLen = 1;       // bytes kept for a row's head (grows when rows are wide)
    int m_width = -1;           // cells per row, fixed by the first row
    bool m_inRow = false;
    int m_rows = 0;
    int m_cellsInRow = 0;
};

// Takes the rows of an answer's packet while they are read, for a peer that asked for parts.
class PacketParts
{
public:
    virtual ~PacketParts() = default;
    // The fields as known before these rows; said again, the rows so far are void and the
    // packet starts over.
    virtual void begin(const std::vector<FieldDef> &fields) = 0;
    // Whole rows, `count` of them.
    virtual void rows(int count, QByteArrayView bytes) = 0;
};

// Puts together a packet that came in parts. Every part is checked as it arrives (whole rows
// of the announced width, exactly as many as announced) and its rows are decoded into the
// dataset's columns; a packet whose fields turned out other than announced is decoded again
// whole. Throws DataSetError on anything malformed, and nothing is half-kept: the packet is
// either finished whole or not at all.
class PacketAssembler
{
public:
    explicit PacketAssembler(qint64 maxBytes);   // what every part together may hold
    ~PacketAssembler();
    PacketAssembler(const PacketAssembler &) = delete;
    PacketAssembler &operator=(const PacketAssembler &) = delete;

    bool started() const;
    // An empty packet with the fields as known so far; again: start over.
    void begin(const QByteArray &fieldsPacket);
    void addRows(qint64 count, QByteArrayView bytes);
    // The whole packet; its decoded rows wait for the first decode of it on this thread.
    QByteArray finish(const QByteArray &tail);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

namespace Packet {
// An empty packet with these fields and no rows.
QByteArray empty(const std::vector<FieldDef> &fields);
// What ends a packet sent in parts: the fields as they turned out and the count of rows.
QByteArray tail(const std::vector<FieldDef> &fields, qint64 rows);
// Whether a packet is such a tail (it holds a count where the rows belong).
bool isTail(const QByteArray &packet);
// While a Parts lives on a thread, the first packet built there for an answer may be sent
// in parts: claimParts() hands the taker out once, then gives null.
class Parts
{
public:
    explicit Parts(PacketParts *taker);
    ~Parts();
    Parts(const Parts &) = delete;
    Parts &operator=(const Parts &) = delete;

private:
    PacketParts *m_previous;
};
PacketParts *claimParts();
// Reads only the field definitions (throws DataSetError on a malformed packet).
std::vector<FieldDef> fieldsOf(const QByteArray &packet);
const char *typeName(FieldType t);
}
