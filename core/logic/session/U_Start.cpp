/*
 * Reads the till's [user] settings, starts the companion server when the edition runs it on this
 * machine, and drives the splash sequence. RunStartSequence calls its steps in a fixed order:
 * server start, connection, parameter load and SMS sign-on. Each step follows its caption and is
 * followed by a blocking wait and one pass of pending events. The steps arrive in a StartSteps so
 * tests can replace them, and StartSteps::program binds the real ones to one ini path.
 */
#include "core/logic/session/U_Start.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/Xtcs.h"
#include "core/logic/sms/SmsSettings.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"

#include <QCoreApplication>
#include <QThread>

UserSettings ReadUserSettings(const QString &iniPath)
{
    const IniFile ini(iniPath);
    const QString section = QStringLiteral("user");
    UserSettings s;
    s.server_name = ini.readString(section, QStringLiteral("server_name"));
    s.server_port = ini.readString(section, QStringLiteral("server_port"));
    s.SoftVer = ini.readInteger(section, QStringLiteral("SoftVer"), 0);
    return s;
}

ServerStarter ServerStarter::system()
{
    return {
        [](const QString &name) { return FindProcess(name); },
        [](const QString &name) { return Process::startDetached(IniFile::programDir(), name); },
        [](int ms) { QThread::msleep(ms); },
    };
}

void Open_Server(const QString &iniPath, const ServerStarter &starter)
{
    // Editions other than 1 and 2 return at once, without even looking for the process.
    const int softVer = ReadUserSettings(iniPath).SoftVer;
    if (softVer != 1 && softVer != 2)
        return;
    // A find or start that throws is ignored, so the connection step still runs and meets whatever
    // server is there.
    try {
        if (!starter.findProcess(ServerProgram)) {
            // Whether or not it started, the server gets its time before the session opens.
            starter.start(ServerProgram);
            starter.wait(1500);
        }
    } catch (const std::exception &) {
    }
}

StartSteps StartSteps::program(const QString &iniPath)
{
    StartSteps s;
    s.Open_Server = [iniPath] { ::Open_Server(iniPath); };
    s.LinkData = [] { return ::LinkData(); };
    // The bool that Load_Xtcs returns is dropped here, so a failed parameter load does not end the
    // sequence.
    s.Load_Xtcs = [] { ::Load_Xtcs(); };
    s.SMS_dl = [] { ::SMS_dl(); };
    s.wait = [](int ms) { QThread::msleep(ms); };
    s.processMessages = [] { QCoreApplication::processEvents(); };
    return s;
}

bool RunStartSequence(const StartSteps &steps, const std::function<void(const QString &)> &showCaption)
{
    showCaption(StartText::Connecting);
    steps.Open_Server();
    steps.wait(1500);
    // Only this step can stop the sequence; on false no caption after Connecting is shown.
    if (!steps.LinkData())
        return false;
    steps.processMessages();

    showCaption(StartText::LoadingParameters);
    steps.Load_Xtcs();
    steps.wait(1000);
    steps.processMessages();

    showCaption(StartText::CheckingUser);
    steps.SMS_dl();
    steps.wait(1000);
    steps.processMessages();
    return true;
}
