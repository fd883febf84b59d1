#pragma once
// How each parameter kind travels inside a call: text, int and double as CBOR's own;
// Currency as a decimal fraction (tag 4, exponent -4); a TDateTime as text
// "yyyy-mm-dd hh:mm:ss"; bytes as a byte string; a data packet as an embedded CBOR item
// (tag 24 around the packet's bytes, so a large packet is copied, never re-parsed, on the way).

#include "platform/text/Currency.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QDateTime>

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

} // namespace RpcValue
