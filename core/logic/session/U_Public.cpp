// U_Public: the session, the SQL gateway and the typed-call pattern.

#include "core/logic/session/Gateway.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/pdm.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/msg/WaitCursor.h"
#include "rules/Rights.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

QString sGUID;
TServerMethods1Client *_Server = nullptr;
int iRet = 0;
QString Result_Str;

namespace {

ServerAddressPrompt g_prompt;
// All under the session lock.
QString g_lastServerError;
QString g_pin;
QString g_signOnToken;
RequestIds g_requestIds;

// A proxy on the connection just opened; the operator's sign-on carried over to it.
void NewProxy()
{
    delete _Server;
    _Server = nullptr;
    _Server = new TServerMethods1Client(DM->Con1.DBXConnection());
    _Server->SetTimeouts(SessionConfig::callTimeout() * 1000, SessionConfig::reportTimeout() * 1000);
    _Server->SetRequestIds(&g_requestIds);
    if (g_signOnToken.isEmpty())
        return;
    QString text;
    try {
        // 1 and 2: a token the server will never take again (expired, the operator gone).
        if (_Server->ResumeSignOn(text, g_signOnToken) != 0)
            g_signOnToken.clear();
    } catch (const Rpc::RemoteError &) {
        // The server could not check it now; the next connection tries again.
    }
}

int SecondsSetting(const char *key, int fallback)
{
    IniFile ini(SessionConfig::iniFile());
    bool ok = false;
    const int v = ini.readString(QStringLiteral("user"), QLatin1String(key)).trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 24 * 3600 ? v : fallback;
}

// An upper bound in [user]: a positive amount; anything else (missing, zero, not a number,
// too large for an amount) counts as the default.
Currency AmountSetting(const IniFile &ini, const char *key, Currency fallback)
{
    Currency v;
    const QString text = ini.readString(QStringLiteral("user"), QLatin1String(key)).trimmed();
    return Currency::fromString(text, &v) && v > Currency() ? v : fallback;
}

} // namespace

HourGlass::HourGlass() : m_on(WaitCursor::begin()) {}

HourGlass::~HourGlass()
{
    if (m_on)
        WaitCursor::end();
}

QRecursiveMutex &SessionLock()
{
    static QRecursiveMutex lock;
    return lock;
}

namespace SessionConfig {
QString iniFile() { return DataFile(QStringLiteral("SysSetup.ini")); }
QString DefaultPort() { return QStringLiteral("8020"); }
QString password()
{
    IniFile ini(iniFile());
    const QString own = ini.readString(QStringLiteral("user"), QStringLiteral("session_password"));
    if (!own.isEmpty())
        return own;
    IniFile server(DataFile(ServerIniName));
    return server.readString(QStringLiteral("server"), QStringLiteral("session_password"));
}
int callTimeout() { return SecondsSetting("call_timeout", 15); }
int reportTimeout() { return SecondsSetting("report_timeout", 300); }
AmountLimits amountLimits()
{
    const IniFile ini(iniFile());
    const AmountLimits defaults;
    AmountLimits l;
    l.price = AmountSetting(ini, AmountLimitKeys::Price, defaults.price);
    l.quantity = AmountSetting(ini, AmountLimitKeys::Quantity, Currency::fromDouble(defaults.quantity)).toDouble();
    l.tender = AmountSetting(ini, AmountLimitKeys::Tender, defaults.tender);
    l.topUp = AmountSetting(ini, AmountLimitKeys::TopUp, defaults.topUp);
    l.goodsPrice = AmountSetting(ini, AmountLimitKeys::GoodsPrice, defaults.goodsPrice);
    return l;
}
} // namespace SessionConfig

bool GetServer(QString &server_name, QString &server_port)
{
    IniFile ini(SessionConfig::iniFile());
    server_name = ini.readString(QStringLiteral("user"), QStringLiteral("server_name"));
    server_port = ini.readString(QStringLiteral("user"), QStringLiteral("server_port"));
    if (server_name.trimmed().isEmpty()) {
        // A till sharing its data folder with a server was set up on the server's machine:
        // that server is the one meant, on the port its own settings give.
        const IniFile server(DataFile(SessionConfig::ServerIniName));
        if (QFileInfo::exists(server.fileName())) {
            server_name = QStringLiteral("127.0.0.1");
            server_port = server.readString(QStringLiteral("server"), QStringLiteral("port"));
        }
    }
    return true;
}

QString GetServerFingerprint(const QString &iniPath)
{
    return IniFile(iniPath).readString(QStringLiteral("user"), QStringLiteral("server_fingerprint")).trimmed();
}

bool SaveServerFingerprint(const QString &iniPath, const QString &fingerprint)
{
    return IniFile(iniPath).writeString(QStringLiteral("user"), QStringLiteral("server_fingerprint"), fingerprint.trimmed());
}

void SetPinnedFingerprint(const QString &fingerprint)
{
    QMutexLocker lock(&SessionLock());
    g_pin = fingerprint.trimmed();
}

QString ServerFingerprint()
{
    QMutexLocker lock(&SessionLock());
    return DM ? DM->Con1.DBXConnection().serverFingerprint() : QString();
}

void GetGUID()
{
    QString g = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    g.remove(QLatin1Char('-'));
    g = g.mid(1, g.size() - 2);
    sGUID = QStringLiteral("qzorin-") + g;
    QMutexLocker lock(&SessionLock());
    g_signOnToken.clear();
    g_requestIds.setClient(sGUID);
}

void KeepSignOnToken(const QString &token)
{
    QMutexLocker lock(&SessionLock());
    g_signOnToken = token;
}

bool Load_Server(const QString &HostName, const QString &port)
{
    QMutexLocker lock(&SessionLock());
    CreateDM();
    g_lastServerError.clear();
    try {
        DM->Con1.Close();
        delete _Server;
        _Server = nullptr;
        DM->Con1.Params[QStringLiteral("HostName")] = HostName;
        DM->Con1.Params[QStringLiteral("Port")] = port;
        DM->Con1.Params[QStringLiteral("DSAuthenticationUser")] = sGUID;
        DM->Con1.Params[QStringLiteral("ServerFingerprint")] = g_pin;
        QString &secret = DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")];
        if (secret.isEmpty())
            secret = SessionConfig::password();
        DM->Con1.Open();
        if (!DM->Con1.Connected())
            return false;
        NewProxy();
        return true;
    } catch (const PlatformError &e) {
        g_lastServerError = e.message();
        return false;
    } catch (const std::exception &e) {
        g_lastServerError = QString::fromLocal8Bit(e.what());
        return false;
    }
}

QString LastServerError()
{
    QMutexLocker lock(&SessionLock());
    return g_lastServerError;
}

bool Test_Net()
{
    QMutexLocker lock(&SessionLock());
    // The probe looks at the connection itself instead of an EchoString round trip: a
    // restarted or killed server has closed it, and the cashier's lookup saves a round trip.
    if (_Server && DM && DM->Con1.DBXConnection().stillConnected())
        return true;
    try {
        CreateDM();
        DM->Con1.Close();
        DM->Con1.Open();
        NewProxy();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void SetServerAddressPrompt(ServerAddressPrompt prompt) { g_prompt = std::move(prompt); }

bool LinkData()
{
    GetGUID();
    QString host, port;
    GetServer(host, port);
    const QString pinned = GetServerFingerprint(SessionConfig::iniFile());
    SetPinnedFingerprint(pinned);
    if (port.isEmpty())
        port = SessionConfig::DefaultPort();
    if (host.isEmpty()) {
        QString h, p;
        return g_prompt && g_prompt(h, p) && _Server;
    }
    while (!Load_Server(host, port)) {
        if (!g_prompt)
            return false;
        QString h = host, p = port;
        if (!g_prompt(h, p))
            return false;
        host = h.trimmed();
        port = p.trimmed();
    }
    // The first contact: this server's certificate is the one this till holds to from now on.
    if (pinned.isEmpty() && !SaveServerFingerprint(SessionConfig::iniFile(), ServerFingerprint()))
        qWarning().noquote() << "could not keep the server's certificate fingerprint in" << SessionConfig::iniFile();
    return true;
}

bool Select_SQL(const QString &SQL_Str, TClientDataSet &CDS_Select)
{
    QByteArray V;
    if (!TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &text) { return s.GetSearchData(text, SQL_Str, V); }))
        return false;
    try {
        // Loading drops the "px" index of an earlier title-click sort.
        CDS_Select.SetData(V);
    } catch (const PlatformError &e) {
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
        return false;
    }
    return true;
}

bool Exec_SQL(const QString &SQL_Str)
{
    return TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &text) { return s.Exe_SQL(text, SQL_Str); });
}

namespace {

// What a refusal that names no reason of its method's own says: the server's refusal for a
// missing right is one result for every method.
QString RefusalWithoutText(int result)
{
    return result == Rights::RefusedResult ? QString::fromUtf16(Rights::RefusedText) : QString();
}

// One call under the session lock, from the probe to the end of reading its results; what
// would be shown is put into message instead. The shared iRet and Result_Str follow the
// call only when shared is set: the quiet forms of the birthday worker leave them alone.
CallOutcome LockedCall(ResultRule rule, const TypedBody &call, QString &message, bool shared)
{
    CallOutcome out;
    QMutexLocker lock(&SessionLock());
    g_requestIds.beginCall();
    for (int attempt = 1;; ++attempt) {
        try {
            if (!Test_Net())
                throw PlatformError(GatewayText::ConnectFailed);
            QString text = shared ? Result_Str : QString();
            out.iRet = call(*_Server, text);
            out.Result_Str = text;
            out.answered = true;
            if (shared) {
                iRet = out.iRet;
                Result_Str = text;
            }
        } catch (const Rpc::CallTimeout &e) {
            message = GatewayText::LocalPrefix + GatewayText::ConnectFailed + e.message();
        } catch (const Rpc::RpcError &e) {
            // The connection broke (a restarted server resets it at the first call):
            // once more on a new one, the writes with the same request ids.
            if (attempt == 1) {
                g_requestIds.beginRepeat();
                continue;
            }
            message = GatewayText::LocalPrefix + e.message();
        } catch (const PlatformError &e) {
            message = GatewayText::LocalPrefix + e.message();
        }
        break;
    }
    if (out.answered) {
        out.ok = true;
        if (rule == ResultRule::ResultStr && out.iRet != 0) {
            out.ok = false;
            message = GatewayText::ServerRefused + out.Result_Str;
        } else if (rule == ResultRule::NonNegative && out.iRet < 0) {
            out.ok = false;
            message = GatewayText::ServerRefused + RefusalWithoutText(out.iRet);
        }
    }
    return out;
}

bool QuietCall(const TypedBody &call, QString &failure)
{
    failure.clear();
    return LockedCall(ResultRule::ResultStr, call, failure, false).ok;
}

} // namespace

bool Select_SQL(const QString &SQL_Str, TClientDataSet &CDS_Select, QString &failure)
{
    QByteArray V;
    if (!QuietCall([&](TServerMethods1Client &s, QString &m) { return s.GetSearchData(m, SQL_Str, V); }, failure))
        return false;
    try {
        CDS_Select.SetData(V);
    } catch (const PlatformError &e) {
        failure = GatewayText::LocalPrefix + e.message();
        return false;
    }
    return true;
}

bool Exec_SQL(const QString &SQL_Str, QString &failure)
{
    return QuietCall([&](TServerMethods1Client &s, QString &m) { return s.Exe_SQL(m, SQL_Str); }, failure);
}

void ShowFailure(const CallFailure &failure)
{
    if (failure.isEmpty())
        return;
    if (failure.info)
        Msg::Info(failure.text);
    else
        Msg::ShowMessage(failure.text);
}

CallOutcome TypedCallOutcome(ResultRule rule, const TypedBody &call)
{
    HourGlass hourglass;
    QString message;
    CallOutcome out = LockedCall(rule, call, message, true);
    out.failure = {message, false};
    return out;
}

CallOutcome TypedCall(ResultRule rule, const TypedBody &call)
{
    // The outcome is shown after the lock is released: a box must not keep the birthday
    // worker waiting on the session.
    const CallOutcome out = TypedCallOutcome(rule, call);
    ShowFailure(out.failure);
    return out;
}

CallOutcome TypedCall(ResultRule rule, const TypedBody &call, QString &failure)
{
    failure.clear();
    return LockedCall(rule, call, failure, true);
}

CallOutcome TypedCall(ResultRule rule, const std::function<int(TServerMethods1Client &)> &call)
{
    return TypedCall(rule, [&](TServerMethods1Client &s, QString &text) {
        const int r = call(s);
        text = Result_Str;
        return r;
    });
}

CallOutcome CodedCallOutcome(const std::function<int(TServerMethods1Client &)> &call,
                             const std::function<QString(int)> &reason)
{
    CallOutcome out = TypedCallOutcome(ResultRule::Ignore, [&](TServerMethods1Client &s, QString &text) {
        const int r = call(s);
        text = Result_Str;
        return r;
    });
    if (!out.answered)
        return out;
    out.ok = out.iRet >= 0;
    if (!out.ok) {
        const QString why = reason(out.iRet);
        out.failure = {GatewayText::ServerRefused + (why.isEmpty() ? RefusalWithoutText(out.iRet) : why), true};
    }
    return out;
}

CallOutcome CodedCall(const std::function<int(TServerMethods1Client &)> &call,
                      const std::function<QString(int)> &reason)
{
    const CallOutcome out = CodedCallOutcome(call, reason);
    ShowFailure(out.failure);
    return out;
}

QByteArray StreamToVariant(QIODevice &Stream)
{
    Stream.seek(0);
    return Stream.readAll();
}

QString QuotedStr(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}
