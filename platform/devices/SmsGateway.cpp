#include "platform/devices/SmsGateway.h"

#include "platform/text/Gbk.h"

namespace {

// Copies a text into a caller's buffer of `capacity` bytes, as a library would: what fits,
// the size written back.
void fillBuffer(QByteArray &buffer, int &size, const QByteArray &text)
{
    const qsizetype capacity = qBound(qsizetype(0), qsizetype(size), buffer.size());
    const qsizetype n = qMin(text.size(), capacity);
    std::copy_n(text.constData(), n, buffer.data());
    size = int(n);
}

} // namespace

// --- the vendor library ---

MsdpLibrary::MsdpLibrary(const QString &path) : m_library(path, QStringLiteral("短信网关库")) {}

std::unique_ptr<MsdpLibrary> MsdpLibrary::load(const QString &path, QString &error)
{
    std::unique_ptr<MsdpLibrary> lib(new MsdpLibrary(path));
    lib->m_library.bind("SkInit", lib->m_init);
    lib->m_library.bind("SkLogout", lib->m_logout);
    lib->m_library.bind("SkMultiSend", lib->m_multiSend);
    lib->m_library.bind("SkQueryAccu", lib->m_queryAccu);
    lib->m_library.bind("SkCheckContent", lib->m_checkContent);
    lib->m_library.bind("SkModifyPwd", lib->m_modifyPwd);
    error = lib->m_library.errorString();
    if (!error.isEmpty())
        return nullptr;
    return lib;
}

int MsdpLibrary::init(const QByteArray &endpoints, const QByteArray &user, const QByteArray &password)
{
    return m_init(endpoints.constData(), user.constData(), password.constData(), 0, "", 0, "", "");
}

void MsdpLibrary::logout()
{
    m_logout();
}

int MsdpLibrary::multiSend(int contentType, const QByteArray &sendTime, const QByteArray &extension,
                           const QByteArray &numbers, const QByteArray &message, QByteArray &successBuffer,
                           QByteArray &failureBuffer, int &successSize, int &failureSize)
{
    return m_multiSend(contentType, sendTime.constData(), extension.constData(), numbers.constData(),
                       message.constData(), successBuffer.data(), failureBuffer.data(), &successSize, &failureSize);
}

int MsdpLibrary::queryAccu(int &balance)
{
    return m_queryAccu(&balance);
}

int MsdpLibrary::checkContent(const QByteArray &message, QByteArray &errorText)
{
    // One byte more than the library may write, always null.
    char buffer[SmsCode::ErrorBufferSize + 1] = {};
    const int r = m_checkContent(message.constData(), buffer);
    buffer[SmsCode::ErrorBufferSize] = '\0';
    errorText = QByteArray(buffer);
    return r;
}

int MsdpLibrary::modifyPwd(const QByteArray &newPassword)
{
    return m_modifyPwd(newPassword.constData());
}

// --- offline ---

int OfflineSmsGateway::multiSend(int, const QByteArray &, const QByteArray &, const QByteArray &, const QByteArray &,
                                 QByteArray &, QByteArray &, int &successSize, int &failureSize)
{
    successSize = 0;
    failureSize = 0;
    return SmsCode::NetworkError;
}

int OfflineSmsGateway::checkContent(const QByteArray &, QByteArray &errorText)
{
    errorText = Gbk::encode(QStringLiteral("网络错误：没有可用的短信网关（未找到 %1）").arg(MsdpLibrary::fileName()));
    return SmsCode::NetworkError;
}

// --- simulator ---

void SmsGatewaySimulator::setAccount(const QString &user, const QString &password)
{
    std::lock_guard lock(m_mutex);
    m_hasAccount = true;
    m_user = user;
    m_password = password;
}

void SmsGatewaySimulator::setBalance(int tenths)
{
    std::lock_guard lock(m_mutex);
    m_balance = tenths;
}

void SmsGatewaySimulator::setNetworkDown(bool down)
{
    std::lock_guard lock(m_mutex);
    m_down = down;
    if (down)
        m_signedOn = false;
}

void SmsGatewaySimulator::setRefusedWords(const QStringList &words)
{
    std::lock_guard lock(m_mutex);
    m_refused = words;
}

void SmsGatewaySimulator::scriptSendCodes(const QList<int> &codes)
{
    std::lock_guard lock(m_mutex);
    m_script = codes;
}

void SmsGatewaySimulator::setFailedNumbers(const QString &numbers)
{
    std::lock_guard lock(m_mutex);
    m_failed = numbers;
}

bool SmsGatewaySimulator::signedOn() const
{
    std::lock_guard lock(m_mutex);
    return m_signedOn;
}

QList<SmsGatewaySimulator::Sent> SmsGatewaySimulator::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

QStringList SmsGatewaySimulator::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QString SmsGatewaySimulator::lastEndpoints() const
{
    std::lock_guard lock(m_mutex);
    return m_endpoints;
}

QString SmsGatewaySimulator::lastUser() const
{
    std::lock_guard lock(m_mutex);
    return m_lastUser;
}

QString SmsGatewaySimulator::password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

QStringList SmsGatewaySimulator::checkedTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_checked;
}

void SmsGatewaySimulator::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_sent.clear();
    m_calls.clear();
    m_checked.clear();
}

int SmsGatewaySimulator::init(const QByteArray &endpoints, const QByteArray &user, const QByteArray &password)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("SkInit");
    m_endpoints = Gbk::decode(endpoints);
    m_lastUser = Gbk::decode(user);
    m_signedOn = false;
    if (m_down)
        return SmsCode::NetworkError;
    if (!m_hasAccount || m_lastUser != m_user)
        return SmsCode::NoSuchUser;
    if (Gbk::decode(password) != m_password)
        return SmsCode::WrongPassword;
    m_signedOn = true;
    return SmsCode::Done;
}

void SmsGatewaySimulator::logout()
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("SkLogout");
    m_signedOn = false;
}

int SmsGatewaySimulator::multiSend(int, const QByteArray &, const QByteArray &, const QByteArray &numbers,
                                   const QByteArray &message, QByteArray &successBuffer, QByteArray &failureBuffer,
                                   int &successSize, int &failureSize)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("SkMultiSend");
    if (m_down) {
        successSize = failureSize = 0;
        return SmsCode::NetworkError;
    }
    if (!m_signedOn) {
        successSize = failureSize = 0;
        return SmsCode::SendNotSignedOn;
    }
    const int code = m_script.isEmpty() ? SmsCode::Done : m_script.takeFirst();
    m_sent.append({Gbk::decode(numbers), Gbk::decode(message), code});
    fillBuffer(successBuffer, successSize, code == SmsCode::Done ? numbers : QByteArray());
    fillBuffer(failureBuffer, failureSize, Gbk::encode(m_failed));
    return code;
}

int SmsGatewaySimulator::queryAccu(int &balance)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("SkQueryAccu");
    if (m_down || !m_signedOn)
        return SmsCode::NetworkError;
    balance = m_balance;
    return SmsCode::Done;
}

int SmsGatewaySimulator::checkContent(const QByteArray &message, QByteArray &errorText)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("SkCheckContent");
    const QString text = Gbk::decode(message);
    m_checked << text;
    errorText.clear();
    if (m_down) {
        errorText = Gbk::encode(QStringLiteral("网络错误！"));
        return SmsCode::NetworkError;
    }
    if (!m_signedOn)
        return SmsCode::NotSignedOn;
    for (const QString &word : std::as_const(m_refused)) {
        if (text.contains(word)) {
            errorText = Gbk::leftBytes(Gbk::encode(QStringLiteral("短信内容含有非法字符：") + word),
                                       SmsCode::ErrorBufferSize - 1);
            return SmsCode::ContentRefused;
        }
    }
    return SmsCode::Done;
}

int SmsGatewaySimulator::modifyPwd(const QByteArray &newPassword)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("SkModifyPwd");
    if (m_down)
        return SmsCode::NetworkError;
    if (!m_signedOn)
        return SmsCode::NotSignedOn;
    m_password = Gbk::decode(newPassword);
    return SmsCode::Done;
}
