#pragma once
// The paid-order journal: every scan-to-pay order whose money may have been collected and
// whose bill is not saved yet. An order goes in before the payment library is called, is
// marked paid when the library says so, and leaves only when the bill that carries its order
// id is saved, when the payment was refused, or when the cashier has settled it by hand. The
// journal is a file in the data folder, rewritten whole and atomically at each change, so
// that it survives a crash or a restart of the till.

#include "platform/devices/PayTerminal.h"
#include "platform/text/Currency.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct PaidOrder
{
    enum class State { Pending, Paid };   // Pending: asked for, answer not seen
    QString orderId;
    PayChannel channel = PayChannel::Alipay;
    Currency amount;
    State state = State::Pending;
    QString cardNo, memberName, operatorName;
    QDateTime time;
};

// "支付宝" or "微信".
QString ChannelName(PayChannel channel);
// One line for the cashier: channel, order id, amount, member, time, state.
QString DescribeOrder(const PaidOrder &order);

namespace PayJournal {
QString path();   // DataFile("PayJournal.json")
// The orders in the journal; an unreadable journal is an error (never taken for an empty one).
QList<PaidOrder> load(QString *error = nullptr);
// Adds the order or replaces the one with its id; false when the file could not be written.
bool put(const PaidOrder &order);
// Takes the orders out; false when the file could not be written.
bool remove(const QStringList &orderIds);
}
