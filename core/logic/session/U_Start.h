#pragma once
// U_Start: the start-up of the till. The splash window (TF_Welcome) runs the sequence
// below once; Open_Server starts the companion server on this machine when the edition
// asks for it; the server-address dialog (core/ui/TF_Set_Data.h) is what the session
// opening shows while no server answers.
//
// Every routine takes the path of "SysSetup.ini" so that tests work in a folder of their
// own; the program passes SessionConfig::iniFile(), the file the session opening reads.

#include <QString>

#include <functional>

namespace StartText {
inline const QString Starting = QStringLiteral("正在启动.....");
inline const QString Connecting = QStringLiteral("正在连接服务器....");
inline const QString LoadingParameters = QStringLiteral("正在加载系统参数....");
inline const QString CheckingUser = QStringLiteral("正在验证用户信息....");
inline const QString AlreadyRunning = QStringLiteral("程序已经运行！");
inline const QString AlreadyRunningCaption = QStringLiteral("提示信息");
}

// "SysSetup.ini" [user], as the till reads it.
struct UserSettings
{
    QString server_name;   // empty when absent
    QString server_port;   // empty when absent (the session then uses "8020")
    int SoftVer = 0;       // edition; 1 and 2 run the server on this machine
};
UserSettings ReadUserSettings(const QString &iniPath);

// The companion server program beside the till, and the way it is looked for and started.
inline const QString ServerProgram = QStringLiteral("Qzorin_Member_Server");

struct ServerStarter
{
    std::function<bool(const QString &fileName)> findProcess;   // is a process of that name running?
    std::function<bool(const QString &fileName)> start;         // start it from the program's folder
    std::function<void(int ms)> wait;                           // blocking sleep
    static ServerStarter system();                              // FindProcess, the program folder, a sleep
};

// With SoftVer 1 or 2 and no process of the server's name running: starts the server and
// waits 1500 ms for it. Any failure is swallowed: the session opening then finds no server.
void Open_Server(const QString &iniPath, const ServerStarter &starter = ServerStarter::system());

// The steps of the splash sequence.
struct StartSteps
{
    std::function<void()> Open_Server;
    std::function<bool()> LinkData;          // false: the user left the server-address dialog
    std::function<void()> Load_Xtcs;         // reports its own failures; the sequence goes on
    std::function<void()> SMS_dl;            // sign-on to the SMS gateway
    std::function<void(int ms)> wait;        // a plain blocking sleep on the user-interface thread
    std::function<void()> processMessages;   // pending window messages, once after each step
    // The program's own steps on the given "SysSetup.ini".
    static StartSteps program(const QString &iniPath);
};

// Runs the sequence, putting each caption up before its step. False when the session was
// not opened because the server-address dialog was left: the program must end then, and
// nothing after the connection step runs.
bool RunStartSequence(const StartSteps &steps, const std::function<void(const QString &caption)> &showCaption);
