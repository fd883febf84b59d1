/*
 * Binds the vendor payment library's four C functions, provides a scripted simulator with the same
 * interface, and runs one payment attempt over either. RunPayment calls initialize, then pay with
 * the texts encoded to GBK, then release after every outcome. An exception from initialize or pay
 * becomes a Failed result with a described reason, and one from release is swallowed. The
 * simulator guards its script and records with a mutex: it takes the next answer and records the
 * payment under the lock, but sleeps and throws outside it.
 */
#include "platform/devices/PayTerminal.h"

#include "platform/text/Gbk.h"

#include <exception>
#include <stdexcept>
#include <thread>

// --- the vendor library ---

VqPayLibrary::VqPayLibrary(const QString &path) : m_library(path, QStringLiteral("支付库")) {}

std::unique_ptr<VqPayLibrary> VqPayLibrary::load(const QString &path, QString &error)
{
    std::unique_ptr<VqPayLibrary> lib(new VqPayLibrary(path));
    lib->m_library.bind("initialization_Pay", lib->m_init);
    lib->m_library.bind("Zfb_Pay", lib->m_zfb);
    lib->m_library.bind("Wx_Pay", lib->m_wx);
    lib->m_library.bind("FreeDll", lib->m_free);
    // All four are bound before the check, and DeviceLibrary keeps its first failure, so error
    // names the load problem or the first missing function.
    error = lib->m_library.errorString();
    if (!error.isEmpty())
        return nullptr;
    return lib;
}

void VqPayLibrary::initialize() { m_init(); }

bool VqPayLibrary::pay(PayChannel channel, const QByteArray &payCode, const QByteArray &orderId,
                       const QByteArray &operatorName, double yuan)
{
    char *message = nullptr;   // the library may point it at its own text; never read
    // Any channel other than Alipay goes to Wx_Pay.
    auto fn = channel == PayChannel::Alipay ? m_zfb : m_wx;
    // QByteArray::constData is null-terminated, matching the C string parameters; any non-zero
    // result means paid.
    return fn(payCode.constData(), orderId.constData(), operatorName.constData(), yuan, &message) != 0;
}

void VqPayLibrary::release() { m_free(); }

// --- simulator ---

void PaySimulator::script(const QList<Answer> &answers)
{
    std::lock_guard lock(m_mutex);
    m_script = answers;
}

void PaySimulator::setTimeoutMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_timeoutMs = ms;
}

QStringList PaySimulator::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QList<PaySimulator::Payment> PaySimulator::payments() const
{
    std::lock_guard lock(m_mutex);
    return m_payments;
}

void PaySimulator::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_payments.clear();
}

void PaySimulator::initialize()
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("initialization_Pay");
}

bool PaySimulator::pay(PayChannel channel, const QByteArray &payCode, const QByteArray &orderId,
                       const QByteArray &operatorName, double yuan)
{
    Answer answer;
    int wait;
    {
        std::lock_guard lock(m_mutex);
        m_calls << (channel == PayChannel::Alipay ? QStringLiteral("Zfb_Pay") : QStringLiteral("Wx_Pay"));
        // An empty script answers Accept, so an unscripted simulator pays every request.
        answer = m_script.isEmpty() ? Answer::Accept : m_script.takeFirst();
        wait = m_timeoutMs;
        // The payment is recorded before the answer is acted on, so declined, timed-out and
        // failing payments appear too, with paid true only for Accept.
        m_payments.append({channel, Gbk::decode(payCode), Gbk::decode(orderId), Gbk::decode(operatorName), yuan,
                           answer == Answer::Accept});
    }
    // The sleep and the throw happen after the lock is released, so calls() and payments() stay
    // readable during a simulated timeout.
    switch (answer) {
    case Answer::Accept: return true;
    case Answer::Decline: return false;
    case Answer::Timeout:
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        return false;
    case Answer::Fail: throw std::runtime_error("payment service unreachable");
    }
    return false;
}

void PaySimulator::release()
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("FreeDll");
}

// --- one attempt ---

namespace {

QString describe(std::exception_ptr e)
{
    // Rethrowing recovers the type: a std::exception gives its what() text, and anything else
    // gives a fixed message.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromLocal8Bit(x.what());
    } catch (...) {
        return QStringLiteral("支付库发生未知错误");
    }
}

} // namespace

PayAttempt RunPayment(PayTerminal &terminal, PayChannel channel, const QString &payCode, const QString &orderId,
                      const QString &operatorName, double yuan)
{
    PayAttempt attempt;
    try {
        // initialize is inside the try, so a throw there skips the payment and yields Failed.
        terminal.initialize();
        attempt.result = terminal.pay(channel, Gbk::encode(payCode), Gbk::encode(orderId), Gbk::encode(operatorName), yuan)
                             ? PayAttempt::Paid
                             : PayAttempt::NotPaid;
    } catch (...) {
        attempt.result = PayAttempt::Failed;
        attempt.error = describe(std::current_exception());
    }
    // Release sits outside the first try, so it runs after Paid, NotPaid and Failed alike.
    try {
        terminal.release();
    } catch (...) {
        // Released or not, the payment's outcome stands.
    }
    return attempt;
}
