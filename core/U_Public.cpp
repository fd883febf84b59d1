#include "core/U_Public.h"

#include "core/pdm.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/Msg.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QUuid>

QString sGUID;
TServerMethods1Client *_Server = nullptr;
int iRet = 0;
QString Result_Str;

QString Czy, CzyID, Qx[7], Chain_ID, Chain_Name;
QDateTime BeginDateTime;
bool Use_ID = false, Everyday = false, BlurQuery = false, Only_Brush = false, Int_Consume = false, ModMoney = false,
     AddConsume = false, Clear_Member = false, Telephone = false, MinusStock = false, SMS_TX = false;
int Birthday = 0, Decimal_Digits = 0, Integral = 0, jckxz = 0;
QString SelectTJ;
int M_Integral = 0, Integral_Mod = 0;
Currency IntegralMoney;
bool Diploid = false, Djq_jf = false;
QString SMS_Name, SMS_Pass, hysr_nr, hyjf_nr, hyxf_nr, dhjf_nr, Net_Str;
int SMS_Net = 0;
bool hysr_SMS = false, hyxf_SMS = false, hyjf_SMS = false, dhjf_SMS = false;
int LineStatus[9] = {};
QString SQL_Member;

QReadWriteLock &StateLock()
{
    static QReadWriteLock lock;
    return lock;
}

namespace {

ServerAddressPrompt g_prompt;
QString g_lastServerError;   // under SessionLock

void ReplaceProxy()
{
    delete _Server;
    _Server = nullptr;
    _Server = new TServerMethods1Client(DM->Con1.DBXConnection());
}

} // namespace

HourGlass::HourGlass()
{
    m_on = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
           && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (m_on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

HourGlass::~HourGlass()
{
    if (m_on)
        QGuiApplication::restoreOverrideCursor();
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
    IniFile server(DataFile(QStringLiteral("Qzorin_Member_Server.ini")));
    return server.readString(QStringLiteral("server"), QStringLiteral("session_password"));
}
} // namespace SessionConfig

bool GetServer(QString &server_name, QString &server_port)
{
    IniFile ini(SessionConfig::iniFile());
    server_name = ini.readString(QStringLiteral("user"), QStringLiteral("server_name"));
    server_port = ini.readString(QStringLiteral("user"), QStringLiteral("server_port"));
    return true;
}

void GetGUID()
{
    QString g = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    g.remove(QLatin1Char('-'));
    g = g.mid(1, g.size() - 2);
    sGUID = QStringLiteral("qzorin-") + g;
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
        QString &secret = DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")];
        if (secret.isEmpty())
            secret = SessionConfig::password();
        DM->Con1.Open();
        if (!DM->Con1.Connected())
            return false;
        _Server = new TServerMethods1Client(DM->Con1.DBXConnection());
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
        ReplaceProxy();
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
    return true;
}

bool Select_SQL(const QString &SQL_Str, TClientDataSet &CDS_Select)
{
    QByteArray V;
    if (!TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s) { return s.GetSearchData(Result_Str, SQL_Str, V); }))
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
    return TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s) { return s.Exe_SQL(Result_Str, SQL_Str); });
}

namespace {

// A call of the quiet forms: under the session lock from the probe to the result, with a
// message variable of its own.
bool QuietCall(const std::function<int(TServerMethods1Client &, QString &)> &call, QString &failure)
{
    failure.clear();
    QMutexLocker lock(&SessionLock());
    try {
        if (!Test_Net())
            throw PlatformError(GatewayText::ConnectFailed);
        QString message;
        if (call(*_Server, message) == 0)
            return true;
        failure = GatewayText::ServerRefused + message;
    } catch (const PlatformError &e) {
        failure = GatewayText::LocalPrefix + e.message();
    }
    return false;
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

bool TypedCall(ResultRule rule, const std::function<int(TServerMethods1Client &)> &call)
{
    HourGlass hourglass;
    QString message;
    bool ok = false;
    {
        // The outcome is shown after the lock is released: a box must not keep the
        // birthday worker waiting on the session.
        QMutexLocker lock(&SessionLock());
        try {
            if (!Test_Net())
                throw PlatformError(GatewayText::ConnectFailed);
            iRet = call(*_Server);
            ok = true;
        } catch (const PlatformError &e) {
            message = GatewayText::LocalPrefix + e.message();
        }
        if (ok) {
            if (rule == ResultRule::ResultStr && iRet != 0) {
                ok = false;
                message = GatewayText::ServerRefused + Result_Str;
            } else if (rule == ResultRule::NonNegative && iRet < 0) {
                ok = false;
                message = GatewayText::ServerRefused;
            }
        }
    }
    if (!message.isEmpty())
        Msg::ShowMessage(message);
    return ok;
}

bool CodedCall(const std::function<int(TServerMethods1Client &)> &call,
               const std::function<QString(int)> &reason)
{
    if (!TypedCall(ResultRule::Ignore, call))
        return false;
    if (iRet >= 0)
        return true;
    Msg::Info(GatewayText::ServerRefused + reason(iRet));
    return false;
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
