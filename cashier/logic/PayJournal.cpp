/*
 * Keeps the scan-to-pay journal as one JSON array in a single data-folder file. load reads and
 * parses the whole file. put and remove each load it, change the list in memory and rewrite it
 * whole through store. Both give up without writing when load reports an error, so a journal that
 * could not be read is never overwritten by a shorter list.
 */
#include "cashier/logic/PayJournal.h"

#include "core/logic/session/Folders.h"
#include "platform/text/TextFormat.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Used for both writing and reading the time; text that does not match parses to an invalid
// QDateTime, which fromJson still accepts.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QJsonObject toJson(const PaidOrder &o)
{
    // The amount is kept as Currency text and read back with Currency::fromString; the channel and
    // state are kept as short codes rather than display names.
    return {{QStringLiteral("orderId"), o.orderId},
            {QStringLiteral("channel"), o.channel == PayChannel::Alipay ? QStringLiteral("Zfb") : QStringLiteral("Wx")},
            {QStringLiteral("amount"), o.amount.toString()},
            {QStringLiteral("state"), o.state == PaidOrder::State::Paid ? QStringLiteral("paid") : QStringLiteral("pending")},
            {QStringLiteral("cardNo"), o.cardNo},
            {QStringLiteral("memberName"), o.memberName},
            {QStringLiteral("operator"), o.operatorName},
            {QStringLiteral("time"), o.time.toString(TimeFormat)}};
}

bool fromJson(const QJsonObject &j, PaidOrder &o)
{
    o.orderId = j.value(QStringLiteral("orderId")).toString();
    // Any channel text other than "Wx", a missing key included, reads as Alipay, and any state
    // other than "paid" reads as Pending, so an entry of unknown state is never taken as paid.
    o.channel = j.value(QStringLiteral("channel")).toString() == QStringLiteral("Wx") ? PayChannel::Wechat : PayChannel::Alipay;
    o.state = j.value(QStringLiteral("state")).toString() == QStringLiteral("paid") ? PaidOrder::State::Paid
                                                                                     : PaidOrder::State::Pending;
    o.cardNo = j.value(QStringLiteral("cardNo")).toString();
    o.memberName = j.value(QStringLiteral("memberName")).toString();
    o.operatorName = j.value(QStringLiteral("operator")).toString();
    o.time = QDateTime::fromString(j.value(QStringLiteral("time")).toString(), TimeFormat);
    // An entry is readable only with a non-empty order id and an amount that parses; one
    // unreadable entry makes load fail the whole journal.
    return !o.orderId.isEmpty() && Currency::fromString(j.value(QStringLiteral("amount")).toString(), &o.amount);
}

bool store(const QList<PaidOrder> &orders)
{
    QJsonArray a;
    for (const PaidOrder &o : orders)
        a.append(toJson(o));
    // QSaveFile writes to a temporary file and replaces the journal only on commit, so a failed or
    // short write leaves the previous journal as it was.
    QSaveFile f(PayJournal::path());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = QJsonDocument(a).toJson();
    // Success needs every byte written and the commit to succeed.
    return f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

QString ChannelName(PayChannel channel)
{
    return channel == PayChannel::Alipay ? QStringLiteral("支付宝") : QStringLiteral("微信");
}

QString DescribeOrder(const PaidOrder &o)
{
    return QStringLiteral("%1 %2 %3元 会员%4 %5 %6%7")
        .arg(ChannelName(o.channel), o.orderId, TextFormat::money2(o.amount), o.cardNo, o.time.toString(TimeFormat),
             o.operatorName, o.state == PaidOrder::State::Paid ? QStringLiteral(" 已收款") : QStringLiteral(" 结果未知"));
}

QString PayJournal::path() { return DataFile(QStringLiteral("PayJournal.json")); }

QList<PaidOrder> PayJournal::load(QString *error)
{
    QList<PaidOrder> orders;
    QFile f(path());
    // A journal that was never written is an empty list, not an error; `error` is left untouched
    // on every successful path.
    if (!f.exists())
        return orders;
    // Each failure returns an empty list and sets the message only when the caller asked for one.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QList<PaidOrder>();
    };
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取支付记录：") + path());
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !doc.isArray())
        return fail(QStringLiteral("支付记录已损坏：") + path());
    for (const QJsonValue &v : doc.array()) {
        PaidOrder o;
        if (!fromJson(v.toObject(), o))
            return fail(QStringLiteral("支付记录已损坏：") + path());
        orders.append(o);
    }
    return orders;
}

bool PayJournal::put(const PaidOrder &order)
{
    QString error;
    QList<PaidOrder> orders = load(&error);
    if (!error.isEmpty())
        return false;   // never write over a journal that could not be read
    // The loop does not stop at the first match, so every entry with this id is replaced; with
    // none, the order is appended at the end.
    bool replaced = false;
    for (PaidOrder &o : orders) {
        if (o.orderId == order.orderId) {
            o = order;
            replaced = true;
        }
    }
    if (!replaced)
        orders.append(order);
    return store(orders);
}

bool PayJournal::remove(const QStringList &orderIds)
{
    QString error;
    QList<PaidOrder> orders = load(&error);
    if (!error.isEmpty())
        return false;
    // Nothing matching means nothing to write: removing ids that are not in the journal returns
    // true without touching the file.
    const auto before = orders.size();
    orders.removeIf([&](const PaidOrder &o) { return orderIds.contains(o.orderId); });
    return orders.size() == before || store(orders);
}
