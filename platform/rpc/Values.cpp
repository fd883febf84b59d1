#include "platform/rpc/Values.h"
#include "platform/rpc/Rpc.h"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace RpcValue {

namespace {

const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
constexpr int CurrencyExponent = -4;

bool isTagged(const QCborValue &v, QCborKnownTags tag)
{
    return v.isTag() && v.tag() == QCborTag(tag);
}

QString kindOf(const QCborValue &v)
{
    if (v.isString()) return QStringLiteral("Text");
    if (v.isInteger()) return QStringLiteral("Int");
    if (v.isDouble()) return QStringLiteral("Double");
    if (v.isBool()) return QStringLiteral("Bool");
    if (v.isNull()) return QStringLiteral("null");
    if (v.isUndefined()) return QStringLiteral("无值（缺少参数？）");
    if (v.isByteArray()) return QStringLiteral("Bytes");
    if (v.isArray()) return QStringLiteral("数组");
    if (v.isMap()) return QStringLiteral("映射");
    if (isTagged(v, QCborKnownTags::Decimal)) return QStringLiteral("Currency");
    if (isTagged(v, QCborKnownTags::EncodedCbor)) return QStringLiteral("Packet");
    if (v.isTag()) return QStringLiteral("标签 %1").arg(quint64(v.tag()));
    return QStringLiteral("类型 %1").arg(int(v.type()));
}

[[noreturn]] void wrongKind(const QString &expected, const QCborValue &v)
{
    throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 %1，收到 %2").arg(expected, kindOf(v)));
}

__int128 pow10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// mantissa * 10^exponent in ten-thousandths, the last place rounded half to even.
std::optional<int64_t> decimalToRaw(int64_t exponent, int64_t mantissa)
{
    const int64_t shift = exponent - CurrencyExponent;
    if (mantissa == 0 || shift < -30)
        return 0;
    if (shift > 18)
        return std::nullopt;
    __int128 v = mantissa;
    if (shift >= 0) {
        v *= pow10(int(shift));
    } else {
        const __int128 p = pow10(int(-shift));
        __int128 q = v / p;
        const __int128 r = v % p;
        const __int128 twice = (r < 0 ? -r : r) * 2;
        if (twice > p || (twice == p && q % 2 != 0))
            q += r < 0 ? -1 : 1;
        v = q;
    }
    if (v > INT64_MAX || v < INT64_MIN)
        return std::nullopt;
    return int64_t(v);
}

} // namespace

QCborValue fromCurrency(Currency c)
{
    return QCborValue(QCborKnownTags::Decimal, QCborArray{CurrencyExponent, qint64(c.raw())});
}

QCborValue fromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return QCborValue(QCborValue::Null);
    return dt.toString(DateTimeFormat);
}

QCborValue fromPacket(const QByteArray &packet)
{
    if (packet.isEmpty())
        return QCborValue(QCborValue::Null);
    return QCborValue(QCborKnownTags::EncodedCbor, QCborValue(packet));
}

QCborValue fromBytes(const QByteArray &bytes)
{
    return QCborValue(bytes);
}

QString toText(const QCborValue &v)
{
    if (!v.isString())
        wrongKind(QStringLiteral("Text"), v);
    return v.toString();
}

int64_t toInt(const QCborValue &v)
{
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18)
            return int64_t(d);
    }
    wrongKind(QStringLiteral("Int"), v);
}

double toDouble(const QCborValue &v)
{
    if (v.isDouble() || v.isInteger())
        return v.toDouble();
    if (isTagged(v, QCborKnownTags::Decimal))
        return toCurrency(v).toDouble();
    wrongKind(QStringLiteral("Double"), v);
}

bool toBool(const QCborValue &v)
{
    if (!v.isBool())
        wrongKind(QStringLiteral("Bool"), v);
    return v.toBool();
}

Currency toCurrency(const QCborValue &v)
{
    if (isTagged(v, QCborKnownTags::Decimal)) {
        const QCborArray a = v.taggedValue().toArray();
        if (a.size() == 2 && a.at(0).isInteger() && a.at(1).isInteger()) {
            if (const auto raw = decimalToRaw(a.at(0).toInteger(), a.at(1).toInteger()))
                return Currency::fromRaw(*raw);
            throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 Currency，数值超出范围"));
        }
        throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 Currency，十进制小数的格式不正确"));
    } else if (v.isInteger()) {
        const int64_t yuan = v.toInteger();
        if (yuan <= INT64_MAX / Currency::Scale && yuan >= INT64_MIN / Currency::Scale)
            return Currency::fromInt(yuan);
        throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 Currency，数值超出范围"));
    } else if (v.isDouble()) {
        try {
            return Currency::fromDouble(v.toDouble());
        } catch (const std::overflow_error &) {
            throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 Currency，数值超出范围"));
        }
    }
    wrongKind(QStringLiteral("Currency"), v);
}

QDateTime toDateTime(const QCborValue &v)
{
    if (v.isNull())
        return {};
    if (v.isDateTime())
        return v.toDateTime();
    if (!v.isString())
        wrongKind(QStringLiteral("DateTime"), v);
    const QString text = v.toString();
    QDateTime dt = QDateTime::fromString(text, DateTimeFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!dt.isValid())
        throw Rpc::RpcError(QStringLiteral("参数类型不符：需要 DateTime（yyyy-MM-dd HH:mm:ss），收到“%1”")
                                .arg(text.left(40)));
    return dt;
}

QByteArray toPacket(const QCborValue &v)
{
    if (v.isNull())
        return {};
    if (isTagged(v, QCborKnownTags::EncodedCbor) && v.taggedValue().isByteArray())
        return v.taggedValue().toByteArray();
    if (v.isByteArray())
        return v.toByteArray();
    wrongKind(QStringLiteral("Packet"), v);
}

QByteArray toBytes(const QCborValue &v)
{
    if (v.isNull())
        return {};
    if (v.isByteArray())
        return v.toByteArray();
    wrongKind(QStringLiteral("Bytes"), v);
}

} // namespace RpcValue
