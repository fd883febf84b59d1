#pragma once
// The system code page of the stored data, the printers and the SMS gateway is GBK: a
// Chinese character is two bytes. Field widths and receipt columns count these bytes.

#include <QByteArray>
#include <QString>

namespace Gbk {

QByteArray encode(const QString &text);     // unmappable characters become '?'
QString decode(const QByteArray &bytes);     // GB18030 superset, so every GBK byte string reads
int width(const QString &text);              // bytes the text takes in GBK
// The longest prefix that fits in maxBytes, never splitting a two-byte character.
QString left(const QString &text, int maxBytes);
QByteArray leftBytes(const QByteArray &gbk, int maxBytes);
// Pads with spaces on the right (or the left) to the byte width; longer text is returned whole.
QString padRight(const QString &text, int bytes);
QString padLeft(const QString &text, int bytes);
// True when the bytes are valid UTF-8 (used to tell old GBK files from new UTF-8 ones).
bool isValidUtf8(const QByteArray &bytes);

} // namespace Gbk
