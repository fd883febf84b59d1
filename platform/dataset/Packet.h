#pragma once
// The data packet: a CBOR map {"fields": [[name, type, size], ...], "rows": [[cell, ...], ...]}.
// Cells: null; text strings for String/Memo; integers for Integer/SmallInt; true/false for
// Boolean; doubles (or integers) for Float; tag 4 [-4, mantissa] for Currency; text
// "yyyy-mm-dd hh:mm:ss" for DateTime; byte strings for Blob.
// PacketBuilder writes one row by row without holding cells (the server streams query
// results through it).

#include "platform/dataset/ClientDataSet.h"

#include <QByteArray>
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

namespace Packet {
// An empty packet with these fields and no rows.
QByteArray empty(const std::vector<FieldDef> &fields);
// Reads only the field definitions (throws DataSetError on a malformed packet).
std::vector<FieldDef> fieldsOf(const QByteArray &packet);
const char *typeName(FieldType t);
}
