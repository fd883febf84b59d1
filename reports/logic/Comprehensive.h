#pragma once
// What the comprehensive statistics (TFzhtj) shows, prints and sends: the business of a
// period as the shift handover sums it, for one operator or all of them, with the value of
// the stock; its period presets; the owner's phone ("SysSetup.ini" [Tel]); the owner's SMS
// with its log row.

#include "cashier/logic/ShiftHandover.h"

#include <QDate>
#include <QList>
#include <QString>

namespace Comprehensive {

inline const QString AllOperators = QStringLiteral("所有操作员");
inline const QString NoOwnerPhone = QStringLiteral("没有设置老板手机号，请先设置手机号码！");
inline const QString OwnerSmsNote = QStringLiteral("给老板发短信");

// The window's five blocks: the handover's sales, top-up and stock-line blocks, the stock,
// then the totals.
const QList<BusinessTexts::Block> &blocks();
// The queries in the order the window runs them: the handover's, then the stock.
const QList<BusinessFigures::Part> &parts();

// The operator whose figures are read from the list's text: empty (all) for "所有操作员".
QString operatorOf(const QString &listText);

// The labels of a new window: every figure zero in its own format ("0.00元", "0单", "0分").
ShiftHandover::Labels openingLabels();

// The labels after a query. Without the right to see cost, the stock's cost reads "0.00元".
void update(ShiftHandover::Labels &labels, const BusinessFigures &figures, const QList<BusinessFigures::Part> &read,
            bool costShown);

// The presets of the period's menu, in its order: today, this week (from Monday), this
// month, this year; each from 00:00:00 of its first day to 23:59:59 of today.
enum class Preset { Today, ThisWeek, ThisMonth, ThisYear };
BusinessPeriod presetPeriod(Preset preset, const QDate &today);
// The period a new window starts with: a month back from now to now.
BusinessPeriod openingPeriod(const QDateTime &now);

// The owner's mobile number as kept beside the program.
QString ownerPhone();
void setOwnerPhone(const QString &phone);

// The text for the owner: the period's days and the cash total, credit-card and
// stored-value sales as the labels show them.
QString ownerMessage(const QDate &from, const QDate &to, const ShiftHandover::Labels &labels);

// "发送" of the send dialog: the message to the numbers through the gateway, the result shown
// ("发送完成！" or "发送失败:" and the gateway's text) and, whatever it was, one log row.
// True when the gateway took it.
bool sendOwnerSms(const QString &numbers, const QString &message);

} // namespace Comprehensive
