/*
 * Reads whether scan-to-pay is on for each channel, keeps one terminal for the process behind a
 * mutex, builds order ids, appends payment log lines, and runs one collection. CollectScan
 * journals the order before asking the terminal, then rewrites it as paid, removes it on refusal,
 * or leaves it when the outcome is unknown, logging each answer.
 */
#include "cashier/logic/ScanPay.h"

#include "core/logic/session/Folders.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextFormat.h"

#include <QFile>
#include <QTextStream>

#include <mutex>

namespace {

const QString Section = QStringLiteral("VqPay");
std::mutex g_terminalMutex;
// Shared by CurrentPayTerminal and SetPayTerminal; read and written only under g_terminalMutex.
std::shared_ptr<PayTerminal> g_terminal;

} // namespace

bool ScanPayOn(PayChannel channel)
{
    const IniFile ini(DataFile(QStringLiteral("SysSetup.ini")));
    return ini.readBool(Section, channel == PayChannel::Alipay ? QStringLiteral("Zfb") : QStringLiteral("Wx"), false);
}

std::shared_ptr<PayTerminal> CurrentPayTerminal(QString &error)
{
    std::lock_guard lock(g_terminalMutex);
    if (g_terminal)
        return g_terminal;
    // The vendor library is tried first; the simulator is chosen only when loading fails and
    // Simulator=1, and choosing it clears the load error. With neither, the terminal stays null,
    // so the next call tries the library again.
    if (auto lib = VqPayLibrary::load(SuppliedFile(VqPayLibrary::fileName()), error)) {
        g_terminal = std::move(lib);
        return g_terminal;
    }
    if (IniFile(DataFile(QStringLiteral("SysSetup.ini"))).readInteger(Section, QStringLiteral("Simulator"), 0) == 1) {
        error.clear();
        g_terminal = std::make_shared<PaySimulator>();
    }
    return g_terminal;
}

void SetPayTerminal(std::shared_ptr<PayTerminal> terminal)
{
    std::lock_guard lock(g_terminalMutex);
    g_terminal = std::move(terminal);
}

QString NewOrderId(PayChannel channel, const QDateTime &at)
{
    // Three letters and fourteen digits make the seventeen characters of OrderIdLength.
    return (channel == PayChannel::Alipay ? QStringLiteral("ZFK") : QStringLiteral("WFK"))
        + at.toString(QStringLiteral("yyyyMMddHHmmss"));
}

void LogPayment(PayChannel channel, const QString &orderId, Currency amount, const QString &operatorName,
                const QString &outcome)
{
    QFile f(DataFile(QStringLiteral("VqPay.log")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // Owner read and write only, set again each time the log is opened.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTextStream out(&f);
    out << TextFormat::dateTimeText(QDateTime::currentDateTime()) << '\t' << ChannelName(channel) << '\t' << orderId
        << '\t' << TextFormat::money2(amount) << '\t' << operatorName << '\t' << outcome << '\n';
}

ScanOutcome CollectScan(const ScanRequest &request, const QString &payCode)
{
    const QString code = payCode.trimmed();
    if (code.isEmpty())
        return {ScanOutcome::Refused, ScanPayText::EmptyCode};
    // A zero amount counts as paid without the terminal or the journal; an empty code is still
    // refused first.
    if (request.amount == Currency())
        return {ScanOutcome::Paid, QString()};
    QString error;
    const std::shared_ptr<PayTerminal> terminal = CurrentPayTerminal(error);
    if (!terminal)
        return {ScanOutcome::Failed, error};

    PaidOrder order;
    order.orderId = request.orderId;
    order.channel = request.channel;
    order.amount = request.amount;
    order.cardNo = request.cardNo;
    order.memberName = request.memberName;
    order.operatorName = request.operatorName;
    order.time = QDateTime::currentDateTime();
    // Written before the money moves: a crash inside the call still leaves the order known.
    if (!PayJournal::put(order))
        return {ScanOutcome::Failed, ScanPayText::NoJournal + PayJournal::path()};

    const PayAttempt attempt =
        RunPayment(*terminal, request.channel, code, request.orderId, request.operatorName, request.amount.toDouble());
    switch (attempt.result) {
    case PayAttempt::Paid:
        order.state = PaidOrder::State::Paid;
        LogPayment(request.channel, request.orderId, request.amount, request.operatorName, QStringLiteral("成功"));
        // Rewrites the journal entry as paid; if that fails the money has still moved, so the
        // outcome stays Paid with the journal warning added.
        if (!PayJournal::put(order))
            return {ScanOutcome::Paid, ScanPayText::Paid + QStringLiteral("\r") + ScanPayText::NoJournal + PayJournal::path()};
        return {ScanOutcome::Paid, ScanPayText::Paid};
    case PayAttempt::NotPaid:
        LogPayment(request.channel, request.orderId, request.amount, request.operatorName, QStringLiteral("失败"));
        // A refused payment leaves nothing to recover, so its journal entry goes.
        PayJournal::remove({request.orderId});
        return {ScanOutcome::NotPaid, ScanPayText::NotPaid};
    case PayAttempt::Failed:
        break;
    }
    // The library broke off: whether the customer paid is not known, so the order stays.
    LogPayment(request.channel, request.orderId, request.amount, request.operatorName,
               QStringLiteral("错误：") + attempt.error);
    return {ScanOutcome::Failed, QStringLiteral("支付库出错，付款结果未知：") + attempt.error};
}
