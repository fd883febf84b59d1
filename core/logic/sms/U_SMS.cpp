/*
 * Wraps the SMS gateway. It picks a gateway on first use (the loaded library, else the simulator
 * or the offline gateway according to SysSetup.ini), runs each gateway call under one shared lock,
 * encodes texts as GBK, and maps result codes to texts. SMS_Send_ts fills a message template from
 * a member record. It either hands the text to the registered send window or checks and sends it
 * directly through SendSms. Off the user-interface thread it uses the quiet forms, which show no
 * message box.
 */
#include "core/logic/sms/U_SMS.h"

#include "core/logic/session/Folders.h"
#include "core/logic/sms/SendSms.h"
#include "core/logic/sms/SmsSettings.h"
#include "platform/devices/SmsGateway.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <mutex>

namespace {

// Guards only the choice and replacement of g_gateway. Calls into the gateway are serialized by
// GatewayCalls instead.
std::mutex g_choiceMutex;
std::shared_ptr<SmsGateway> g_gateway;
SendSmsWindow g_sendWindow;   // set at start

// One call into the gateway at a time, whichever thread asks.
std::recursive_mutex &GatewayCalls()
{
    // Recursive, so a thread that already holds it may lock it again without blocking itself.
    static std::recursive_mutex m;
    return m;
}

std::shared_ptr<SmsGateway> ChooseGateway()
{
    QString error;
    // The library wins whenever it loads. Its load error text is discarded.
    if (auto lib = MsdpLibrary::load(SuppliedFile(MsdpLibrary::fileName()), error))
        return std::shared_ptr<SmsGateway>(std::move(lib));
    const IniFile ini(DataFile(QStringLiteral("SysSetup.ini")));
    const QString section = QStringLiteral("SMS");
    // Only Simulator=1 selects the simulator. An absent key or any other value gives the offline
    // gateway.
    if (ini.readInteger(section, QStringLiteral("Simulator"), 0) != 1)
        return std::make_shared<OfflineSmsGateway>();
    auto simulator = std::make_shared<SmsGatewaySimulator>();
    simulator->setAccount(ini.readString(section, QStringLiteral("SimulatorUser"), SmsSettings::SimulatorUser),
                          ini.readString(section, QStringLiteral("SimulatorPassword"), SmsSettings::SimulatorPassword));
    return simulator;
}

bool OnUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void SetSmsGateway(std::shared_ptr<SmsGateway> gateway)
{
    std::lock_guard lock(g_choiceMutex);
    g_gateway = std::move(gateway);
}

std::shared_ptr<SmsGateway> CurrentSmsGateway()
{
    std::lock_guard lock(g_choiceMutex);
    // The choice happens once, lazily. SetSmsGateway can set or replace it at any time, and later
    // calls then see the new gateway.
    if (!g_gateway)
        g_gateway = ChooseGateway();
    return g_gateway;
}

int SMS_dl(const QString &SMS_AUser, const QString &SMS_APass, const QString &SMS_AHost)
{
    // The gateway is fetched, and the choice lock released, before the call lock is taken, so the
    // two locks are never held together here.
    const auto gateway = CurrentSmsGateway();
    std::lock_guard lock(GatewayCalls());
    // Every sign-on first logs out, then initializes with the GBK-encoded host list, user and
    // password.
    gateway->logout();
    return gateway->init(Gbk::encode(SMS_AHost), Gbk::encode(SMS_AUser), Gbk::encode(SMS_APass));
}

QString SendResultText(int code)
{
    switch (code) {
    case 0: return SmsText::SendDone;
    case 7001: return SmsText::SendChecksum;
    case 7020: return SmsText::SendNoBalance;
    case 7035: return SmsText::SendInvalid;
    case 7061: return SmsText::SendRefused;
    case -10054: return SmsText::SendNotSignedOn;
    case -3: return SmsText::SendFormat;
    case -2: return SmsText::SendEmpty;
    case -1: return SmsText::SendNetwork;
    default:
        // The log must say what happened, not stay empty.
        return QStringLiteral("发送失败(代码 %1)").arg(code);
    }
}

int SMS_Send(const QString &ATel, const QString &AMsg, QString &Fail_Tel, QString &SMS_Result_Str)
{
    const QByteArray numbers = Gbk::encode(ATel);
    const QByteArray message = Gbk::encode(AMsg);
    // Two bytes per character of the message, as the gateway expects; never smaller than
    // the number list, so that a list of refused numbers always fits.
    const int size = int(qMax<qsizetype>(2 * AMsg.size(), numbers.size() + 1));
    QByteArray success(size, '\0');
    QByteArray failure(size, '\0');
    // Both start as the buffer capacity and are passed by reference to multiSend.
    int successSize = size;
    int failureSize = size;
    int code;
    {
        const auto gateway = CurrentSmsGateway();
        std::lock_guard lock(GatewayCalls());
        code = gateway->multiSend(SmsCode::ContentType, QByteArray(), QByteArray(), numbers, message, success, failure,
                                  successSize, failureSize);
    }
    // A reported length outside 0..size is clamped before the bytes are decoded.
    Fail_Tel = Gbk::decode(failure.left(qBound(0, failureSize, size)));
    SMS_Result_Str = SendResultText(code);
    return code;
}

namespace {

int checkContent(const QString &AMsg, QString &AErrorText, QString *failure)
{
    AErrorText.clear();
    // The interactive form reloads the settings with messages. The quiet form returns NetworkError
    // without asking the gateway when the settings cannot be read.
    if (!failure)
        SMS_dl();
    else if (!SMS_dl(*failure))
        return SmsCode::NetworkError;
    const auto gateway = CurrentSmsGateway();
    QByteArray error;
    int code;
    {
        std::lock_guard lock(GatewayCalls());
        code = gateway->checkContent(Gbk::encode(AMsg), error);
    }
    // The gateway's reason is decoded whatever the code is. Callers decide from the code whether
    // to use it.
    AErrorText = Gbk::decode(error);
    return code;
}

} // namespace

int SMS_CheckContent(const QString &AMsg, QString &AErrorText)
{
    return checkContent(AMsg, AErrorText, nullptr);
}

int SMS_CheckContent(const QString &AMsg, QString &AErrorText, QString &failure)
{
    failure.clear();
    return checkContent(AMsg, AErrorText, &failure);
}

int SMS_Cxye(int &AFreePoints)
{
    const auto gateway = CurrentSmsGateway();
    std::lock_guard lock(GatewayCalls());
    return gateway->queryAccu(AFreePoints);
}

int SMS_Xgmm(const QString &ANewPwd)
{
    const auto gateway = CurrentSmsGateway();
    std::lock_guard lock(GatewayCalls());
    return gateway->modifyPwd(Gbk::encode(ANewPwd));
}

QString SignOnText(int code, int balance)
{
    switch (code) {
    // Integer division: a balance of 1234 is shown as 123.
    case SmsCode::Done: return SmsText::SignedOn + QString::number(balance / 10);
    case SmsCode::NoSuchUser: return SmsText::NoSuchUser;
    case SmsCode::WrongPassword: return SmsText::WrongPassword;
    default: return SmsText::NetworkError;
    }
}

QString FillSmsTemplate(const Thyxx_SMS &job, const QDateTime &now)
{
    const auto money = [](Currency c) { return TextFormat::floatToStr(c.toDouble()); };
    const auto count = [](int n) { return QString::number(n); };
    const std::pair<const char16_t *, QString> fills[] = {
        {u"<会员卡号>", job.hykh},
        {u"<会员姓名>", job.hymc},
        {u"<交费金额>", money(job.jfje)},
        {u"<消费金额>", money(job.xfje)},
        {u"<累计消费>", money(job.ljxf)},
        {u"<本次积分>", count(job.bcjf)},
        {u"<当前积分>", count(job.dqjf)},
        {u"<卡内余额>", money(job.knje)},
        {u"<赠送金额>", money(job.zsje)},
        {u"<当前日期>", now.date().toString(QStringLiteral("yyyy-MM-dd"))},
        {u"<当前时间>", now.time().toString(QStringLiteral("HH:mm:ss"))},
        {u"<生日日期>", job.hysr},
        {u"<兑换积分>", count(job.dhjf)},
        {u"<客户名称>", job.khmc},
        {u"<应收金额>", money(job.ysje)},
        {u"<实收金额>", money(job.ssje)},
        {u"<优惠金额>", money(job.yhje)},
        {u"<欠款金额>", money(job.qkje)},
        {u"<消费次数>", count(job.xfcs)},
        {u"<剩余次数>", count(job.Sycs)},
    };
    // QString::replace changes every occurrence of each placeholder. Placeholders not in the table
    // stay as typed.
    QString text = job.SMS_nr;
    for (const auto &[placeholder, value] : fills)
        text.replace(QString::fromUtf16(placeholder), value);
    return text;
}

bool SMS_Send_ts(const Thyxx_SMS &hyxx_sms)
{
    // Off the user-interface thread this delegates to the quiet overload. Its failure goes only to
    // the warning log.
    if (!OnUiThread()) {
        // Away from the user interface there is no window and no message box.
        QString zt, failure;
        const bool accepted = SMS_Send_ts(hyxx_sms, zt, failure);
        if (!failure.isEmpty())
            qWarning().noquote() << "notification SMS:" << failure.simplified();
        return accepted;
    }
    // An empty or blank template sends nothing and writes no log row.
    if (hyxx_sms.SMS_nr.trimmed().isEmpty())
        return false;
    const IniFile ini(DataFile(QStringLiteral("SysSetup.ini")));
    // [SMS] SMS_Send=true in SysSetup.ini always bypasses the send window.
    const bool noWindow = ini.readBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), false);
    const QString text = FillSmsTemplate(hyxx_sms, QDateTime::currentDateTime());

    // The window is used only when the job asks for it (Send_zt), the ini setting does not bypass
    // it, and a window has been registered with SetSendSmsWindow.
    if (noWindow || !hyxx_sms.Send_zt || !g_sendWindow) {
        // What 发送(F5) does, without the window.
        const SmsTextCheck check = CheckSmsText(text);
        if (!check.ok()) {
            Msg::Info(check.message);
            return false;
        }
        // Sms_lx becomes the log row's remark (bz).
        return SendSms(hyxx_sms.lxdh, text, hyxx_sms.Sms_lx);
    }

    return g_sendWindow(hyxx_sms, text);
}

void SetSendSmsWindow(SendSmsWindow window) { g_sendWindow = std::move(window); }

bool SMS_Send_ts(const Thyxx_SMS &hyxx_sms, QString &zt, QString &failure)
{
    zt.clear();
    failure.clear();
    // Does the same checks as the interactive path, but a refused text goes into zt instead of a
    // message box, and no window is ever used.
    if (hyxx_sms.SMS_nr.trimmed().isEmpty())
        return false;
    const QString text = FillSmsTemplate(hyxx_sms, QDateTime::currentDateTime());
    const SmsTextCheck check = CheckSmsText(text);
    if (!check.ok()) {
        zt = check.message;
        return false;
    }
    return SendSms(hyxx_sms.lxdh, text, hyxx_sms.Sms_lx, zt, failure);
}
