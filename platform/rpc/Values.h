#pragma once
// How each parameter kind travels inside a call: text, int and double as CBOR's own;
// Currency as a decimal fraction (tag 4, exponent -4); a TDateTime as text
// "yyyy-mm-dd hh:mm:ss"; bytes as a byte string; a data packet as an embedded CBOR item
// (tag 24 around the packet's bytes, so a large packet is never re-parsed on the way).
//
// A value tree copies every byte string into itself, and a large answer would be copied
// once more into the tree and again into its frame. So within one process a large packet
// travels by reference instead: a PacketShelf keeps its bytes, the tree holds a reference
// (a tag of this program's own around the shelf's key and a number) that toPacket follows,
// and encode() writes the packet's own bytes into the frame where the reference stands,
// exactly as fromPacket's value would be written. A reference never leaves the process.

#include "platform/text/Currency.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QDateTime>
#include <QStringView>

#include <vector>

namespace RpcValue {

QCborValue fromCurrency(Currency c);
QCborValue fromDateTime(const QDateTime &dt);
QCborValue fromPacket(const QByteArray &packet);   // an empty QByteArray travels as null ("no packet")
QCborValue fromBytes(const QByteArray &bytes);

// Readers are lenient about the neighbouring kinds (an int where a double is declared,
// a double where Currency is); a value of a wrong kind throws RpcError with the kind named.
QString toText(const QCborValue &v);
int64_t toInt(const QCborValue &v);
double toDouble(const QCborValue &v);
bool toBool(const QCborValue &v);
Currency toCurrency(const QCborValue &v);
QDateTime toDateTime(const QCborValue &v);
QByteArray toPacket(const QCborValue &v);          // null gives an empty QByteArray
QByteArray toBytes(const QCborValue &v);

// A reference to a shelved packet: this tag around [shelf key, number]. Unassigned in the
// CBOR registry and never written to a frame; a peer's frame holding it is refused.
constexpr QCborTag ShelfTag = QCborTag(0x717a7072);

// Packets this large go on the thread's shelf while one is in use; smaller ones are cheaper
// to copy than to keep apart.
constexpr qsizetype ShelvedBytes = 64 * 1024;

// Keeps packets for the references it hands out, until it goes: after that a reference to
// it is refused (RpcError), never followed. The server keeps one for each call's answer, the
// client one for each reply.
class PacketShelf
{
public:
    PacketShelf();
    ~PacketShelf();
    PacketShelf(const PacketShelf &) = delete;
    PacketShelf &operator=(const PacketShelf &) = delete;

    // The reference to packet (its bytes shared, not copied); an empty one is null.
    QCborValue put(const QByteArray &packet);

    // While one lives, fromPacket on this thread puts packets of ShelvedBytes or more on
    // the shelf.
    class Use
    {
    public:
        explicit Use(PacketShelf &shelf);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        PacketShelf *m_previous;
    };

private:
    quint64 m_key;
};

// A value's CBOR in parts: each shelved packet is a part of its own (shared with the shelf),
// the bytes around them are joined into parts between.
struct Encoded
{
    std::vector<QByteArray> parts;
    qsizetype size = 0;
    QByteArray joined() const;
};

// Writes CBOR byte for byte as Qt's encoder writes the same tree (definite lengths, each head
// in its shortest form, doubles in eight bytes, a NaN as the quiet one), straight into the
// frame's bytes: a call's frame and its reply are written item by item, with no tree built
// around them and no stream object per value. Throws RpcError for a reference whose shelf is gone.
class Encoder
{
public:
    Encoder();
    void beginArray(quint64 items);
    void beginMap(quint64 pairs);
    void integer(qint64 v);
    void boolean(bool v);
    // One text string of head followed by tail.
    void text(QStringView head, QStringView tail = {});
    void value(const QCborValue &v);
    void value(const QCborArray &a);
    Encoded finish();

private:
    void head(uint8_t major, quint64 n);
    void utf8(QStringView s);
    void flush();

    Encoded m_out;
    QByteArray m_pending;
};

// Throws RpcError for a reference whose shelf is gone.
Encoded encode(const QCborValue &v);
QByteArray toCbor(const QCborValue &v);   // encode(v).joined()

} // namespace RpcValue
