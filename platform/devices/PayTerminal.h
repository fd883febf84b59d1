#pragma once
// The scan-to-pay terminal: Alipay and WeChat Pay collected from the customer's payment code.
//
// PayTerminal is the interface; VqPayLibrary loads the payment vendor's library "libVqPay.so"
// (found beside the program); PaySimulator plays back scripted answers (tests, the demo).
// RunPayment is the one way to collect: it prepares the library, pays, always releases it,
// and turns anything the library throws into a failed attempt.
//
// ABI assumed of libVqPay.so (C linkage, the platform's default calling convention, texts
// null-terminated GBK):
//   void    initialization_Pay(void);                     before every payment
//   int32_t Zfb_Pay(const char *payCode, const char *orderId, const char *operatorName,
//                   double yuan, char **message);         not 0 = paid; message not read
//   int32_t Wx_Pay(...)                                   the same, for WeChat Pay
//   void    FreeDll(void);                                after a payment

#include "platform/devices/DeviceLibrary.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

enum class PayChannel { Alipay, Wechat };

class PayTerminal
{
public:
    virtual ~PayTerminal() = default;
    virtual void initialize() = 0;   // initialization_Pay
    // Zfb_Pay or Wx_Pay; true when the payment was made.
    virtual bool pay(PayChannel channel, const QByteArray &payCode, const QByteArray &orderId,
                     const QByteArray &operatorName, double yuan) = 0;
    virtual void release() = 0;      // FreeDll
};

class VqPayLibrary final : public PayTerminal
{
public:
    static QString fileName() { return QStringLiteral("libVqPay.so"); }

    // Loads the library and its four functions; null with `error` set when the file is
    // missing, does not load or lacks one of them.
    static std::unique_ptr<VqPayLibrary> load(const QString &path, QString &error);

    void initialize() override;
    bool pay(PayChannel channel, const QByteArray &payCode, const QByteArray &orderId, const QByteArray &operatorName,
             double yuan) override;
    void release() override;

private:
    explicit VqPayLibrary(const QString &path);
    DeviceLibrary m_library;
    void (*m_init)() = nullptr;
    int (*m_zfb)(const char *, const char *, const char *, double, char **) = nullptr;
    int (*m_wx)(const char *, const char *, const char *, double, char **) = nullptr;
    void (*m_free)() = nullptr;
};

// Answers payments from a script, one answer a payment (Accept once the script is used up):
// Accept pays; Decline does not; Timeout waits timeoutMs and does not pay (the service gave
// up waiting for the customer); Fail throws, as a broken library might. Records every call.
class PaySimulator final : public PayTerminal
{
public:
    enum class Answer { Accept, Decline, Timeout, Fail };
    struct Payment
    {
        PayChannel channel;
        QString payCode, orderId, operatorName;
        double yuan = 0;
        bool paid = false;
    };

    void script(const QList<Answer> &answers);
    void setTimeoutMs(int ms);

    QStringList calls() const;          // "initialization_Pay", "Zfb_Pay", "Wx_Pay", "FreeDll"
    QList<Payment> payments() const;    // every payment asked for, paid or not
    void clearRecords();

    void initialize() override;
    bool pay(PayChannel channel, const QByteArray &payCode, const QByteArray &orderId, const QByteArray &operatorName,
             double yuan) override;
    void release() override;

private:
    mutable std::mutex m_mutex;
    QList<Answer> m_script;
    int m_timeoutMs = 0;
    QStringList m_calls;
    QList<Payment> m_payments;
};

struct PayAttempt
{
    enum Result { Paid, NotPaid, Failed } result = NotPaid;
    QString error;   // Failed: what the library raised
};

// initialization_Pay, the payment, then FreeDll whatever happened. Texts go to the library
// in GBK. Never throws.
PayAttempt RunPayment(PayTerminal &terminal, PayChannel channel, const QString &payCode, const QString &orderId,
                      const QString &operatorName, double yuan);
