#pragma once
// The SMS gateway: sign-on, sending, balance, content check and password change of the
// commercial gateway account. Texts cross this interface as GBK bytes, as the gateway's
// client library takes them.
//
// SmsGateway is the interface; MsdpLibrary loads the vendor's client library "libMSDP.so"
// (found beside the program); SmsGatewaySimulator records what it was sent and plays back
// scripted answers (tests, the demo); OfflineSmsGateway answers every call with the network
// error (no library and no simulator configured).
//
// ABI assumed of libMSDP.so (C linkage, the platform's default calling convention, texts
// null-terminated GBK, results int32_t):
//   SkInit(const char *endpoints, const char *user, const char *password,
//          int32_t, const char *, int32_t, const char *, const char *)    called with 0,"",0,"",""
//   SkLogout(void)                                                       result ignored
//   SkMultiSend(int32_t contentType, const char *sendTime, const char *extension,
//               const char *numbers, const char *message, char *successBuffer,
//               char *failureBuffer, int32_t *successSize, int32_t *failureSize)
//       the sizes go in as the buffers' capacities and come back as the bytes written
//   SkQueryAccu(int32_t *balance)                                        balance in tenths of a message
//   SkCheckContent(const char *message, char *errorBuffer)               errorBuffer holds 200 bytes
//   SkModifyPwd(const char *newPassword)

#include "platform/devices/DeviceLibrary.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace SmsCode {
constexpr int Done = 0;
constexpr int NoSuchUser = 7010;          // SkInit
constexpr int WrongPassword = 7011;       // SkInit
constexpr int NotSignedOn = 10054;        // SkCheckContent, SkModifyPwd
constexpr int SendNotSignedOn = -10054;   // SkMultiSend
constexpr int NetworkError = -1;
constexpr int ContentRefused = 7035;      // what the simulator's content check answers
constexpr int ContentType = 101;          // SkMultiSend: plain text message
constexpr int ErrorBufferSize = 200;      // SkCheckContent's error buffer
}

class SmsGateway
{
public:
    virtual ~SmsGateway() = default;

    // SkInit(endpoints, user, password, 0, "", 0, "", "").
    virtual int init(const QByteArray &endpoints, const QByteArray &user, const QByteArray &password) = 0;
    virtual void logout() = 0;
    // SkMultiSend. The buffers are sized by the caller; the sizes go in as their capacities
    // and come back as the bytes the gateway wrote (not trusted to stay within them).
    virtual int multiSend(int contentType, const QByteArray &sendTime, const QByteArray &extension,
                          const QByteArray &numbers, const QByteArray &message, QByteArray &successBuffer,
                          QByteArray &failureBuffer, int &successSize, int &failureSize) = 0;
    virtual int queryAccu(int &balance) = 0;
    // SkCheckContent; errorText gets the error buffer's text (up to its first null).
    virtual int checkContent(const QByteArray &message, QByteArray &errorText) = 0;
    virtual int modifyPwd(const QByteArray &newPassword) = 0;
};

class MsdpLibrary final : public SmsGateway
{
public:
    static QString fileName() { return QStringLiteral("libMSDP.so"); }

    // Loads the library and its six functions; null with `error` set when the file is
    // missing, does not load or lacks one of them.
    static std::unique_ptr<MsdpLibrary> load(const QString &path, QString &error);

    int init(const QByteArray &endpoints, const QByteArray &user, const QByteArray &password) override;
    void logout() override;
    int multiSend(int contentType, const QByteArray &sendTime, const QByteArray &extension, const QByteArray &numbers,
                  const QByteArray &message, QByteArray &successBuffer, QByteArray &failureBuffer, int &successSize,
                  int &failureSize) override;
    int queryAccu(int &balance) override;
    int checkContent(const QByteArray &message, QByteArray &errorText) override;
    int modifyPwd(const QByteArray &newPassword) override;

private:
    explicit MsdpLibrary(const QString &path);
    DeviceLibrary m_library;
    int (*m_init)(const char *, const char *, const char *, int, const char *, int, const char *, const char *) = nullptr;
    int (*m_logout)() = nullptr;
    int (*m_multiSend)(int, const char *, const char *, const char *, const char *, char *, char *, int *, int *) = nullptr;
    int (*m_queryAccu)(int *) = nullptr;
    int (*m_checkContent)(const char *, char *) = nullptr;
    int (*m_modifyPwd)(const char *) = nullptr;
};

// Every call fails as a gateway that cannot be reached would; the content check's text says
// that there is no gateway.
class OfflineSmsGateway final : public SmsGateway
{
public:
    int init(const QByteArray &, const QByteArray &, const QByteArray &) override { return SmsCode::NetworkError; }
    void logout() override {}
    int multiSend(int, const QByteArray &, const QByteArray &, const QByteArray &, const QByteArray &, QByteArray &,
                  QByteArray &, int &successSize, int &failureSize) override;
    int queryAccu(int &) override { return SmsCode::NetworkError; }
    int checkContent(const QByteArray &, QByteArray &errorText) override;
    int modifyPwd(const QByteArray &) override { return SmsCode::NetworkError; }
};

// A gateway account kept in memory. Safe to use from several threads (the birthday worker
// sends while a test reads what was sent).
//
// Sign-on: only the account set up signs on, as at the real gateway: another user gives
// 7010 and a wrong password 7011; with no account set up every user is unknown. setNetworkDown(true) makes every call answer the
// network error. A send while signed off answers -10054; otherwise it answers the next
// scripted code (0 once the script is used up) and records the message, whatever the code.
// The content check refuses a text holding one of the refused words with 7035 and the
// text "短信内容含有非法字符：<word>".
class SmsGatewaySimulator final : public SmsGateway
{
public:
    struct Sent
    {
        QString numbers;   // as given, decoded from GBK
        QString message;
        int code = 0;      // what the send answered
    };

    void setAccount(const QString &user, const QString &password);
    void setBalance(int tenths);
    void setNetworkDown(bool down);
    void setRefusedWords(const QStringList &words);
    void scriptSendCodes(const QList<int> &codes);
    // What a send fills into the failure buffer (e.g. the refused numbers of 7061).
    void setFailedNumbers(const QString &numbers);

    bool signedOn() const;
    QList<Sent> sent() const;
    QStringList calls() const;          // "SkInit", "SkLogout", ... in order
    QString lastEndpoints() const;      // endpoints of the last SkInit
    QString lastUser() const;
    QString password() const;           // the account's password (after SkModifyPwd)
    QStringList checkedTexts() const;   // texts given to SkCheckContent
    void clearRecords();

    int init(const QByteArray &endpoints, const QByteArray &user, const QByteArray &password) override;
    void logout() override;
    int multiSend(int contentType, const QByteArray &sendTime, const QByteArray &extension, const QByteArray &numbers,
                  const QByteArray &message, QByteArray &successBuffer, QByteArray &failureBuffer, int &successSize,
                  int &failureSize) override;
    int queryAccu(int &balance) override;
    int checkContent(const QByteArray &message, QByteArray &errorText) override;
    int modifyPwd(const QByteArray &newPassword) override;

private:
    mutable std::mutex m_mutex;
    bool m_hasAccount = false;
    QString m_user, m_password;
    bool m_signedOn = false;
    bool m_down = false;
    int m_balance = 0;
    QStringList m_refused;
    QList<int> m_script;
    QString m_failed;
    QList<Sent> m_sent;
    QStringList m_calls;
    QString m_endpoints, m_lastUser;
    QStringList m_checked;
};
