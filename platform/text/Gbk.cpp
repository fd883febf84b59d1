#include "platform/text/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Gbk {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// GBK lead bytes; every other byte (ASCII, and 0x80 for the euro sign) stands alone.
bool isLeadByte(uchar b)
{
    return b >= 0x81 && b <= 0xFE;
}

} // namespace

QByteArray encode(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    // GBK has no shift states, so one stateless converter per thread serves every call.
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString decode(const QByteArray &bytes)
{
    thread_local QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

int width(const QString &text)
{
    return isAscii(text) ? int(text.size()) : int(encode(text).size());
}

QString left(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    if (isAscii(text))
        return text.left(maxBytes);
    // Walk the characters and their bytes side by side: each character became either one
    // byte (ASCII, '?' for an unmappable one) or a lead byte and a trail byte.
    const QByteArray bytes = encode(text);
    int used = 0;
    qsizetype i = 0;
    while (i < text.size() && used < bytes.size()) {
        const int charBytes = isLeadByte(uchar(bytes[used])) ? 2 : 1;
        if (used + charBytes > maxBytes)
            break;
        used += charBytes;
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    }
    return text.left(i);
}

QByteArray leftBytes(const QByteArray &gbk, int maxBytes)
{
    if (maxBytes <= 0)
        return QByteArray();
    if (gbk.size() <= maxBytes)
        return gbk;
    // Trail bytes share their range with lead bytes, so boundaries are found from the start.
    int i = 0;
    while (i < maxBytes) {
        const int charBytes = isLeadByte(uchar(gbk[i])) ? 2 : 1;
        if (i + charBytes > maxBytes)
            break;
        i += charBytes;
    }
    return gbk.left(i);
}

QString padRight(const QString &text, int bytes)
{
    const int w = width(text);
    return w >= bytes ? text : text + QString(bytes - w, u' ');
}

QString padLeft(const QString &text, int bytes)
{
    const int w = width(text);
    return w >= bytes ? text : QString(bytes - w, u' ') + text;
}

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int trail = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            trail = 1; cp = b & 0x1F; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            trail = 2; cp = b & 0x0F; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            trail = 3; cp = b & 0x07; min = 0x10000;
        } else {
            return false;
        }
        if (end - p <= trail)
            return false;
        for (int k = 1; k <= trail; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        p += trail + 1;
    }
    return true;
}

} // namespace Gbk
