#include "server/ServerSettings.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
const QString Section = QStringLiteral("server");

QString randomSecret()
{
    QByteArray b(24, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

QString ServerSettings::usage()
{
    return QStringLiteral("用法: Qzorin_Member_Server [--port N] [--database FILE] [--settings FILE] [--new-database] [--demo-data]");
}

bool ServerSettings::load(const QStringList &args, QString *error)
{
    QString portArg, dbArg;
    settingsFile = IniFile::besideProgram(QStringLiteral("Qzorin_Member_Server.ini"));
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&](QString *out) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("参数 %1 缺少取值。\n%2").arg(a, usage());
                return false;
            }
            *out = args[++i];
            return true;
        };
        if (a == QLatin1String("--port")) {
            if (!value(&portArg)) return false;
        } else if (a == QLatin1String("--database")) {
            if (!value(&dbArg)) return false;
        } else if (a == QLatin1String("--settings")) {
            if (!value(&settingsFile)) return false;
        } else if (a == QLatin1String("--new-database")) {
            newDatabase = true;
        } else if (a == QLatin1String("--demo-data")) {
            demoData = true;
        } else {
            *error = QStringLiteral("未知参数：%1\n%2").arg(a, usage());
            return false;
        }
    }

    IniFile ini(settingsFile);
    // 0 lets the system pick a free port (the tests use it).
    auto parsePort = [&](const QString &text, quint16 *out) {
        bool ok = false;
        const int p = text.trimmed().toInt(&ok);
        if (!ok || p < 0 || p > 65535) {
            *error = QStringLiteral("端口号无效：%1").arg(text);
            return false;
        }
        *out = quint16(p);
        return true;
    };
    const QString iniPort = ini.readString(Section, QStringLiteral("port"));
    if (!iniPort.isEmpty() && !parsePort(iniPort, &port))
        return false;
    if (!portArg.isEmpty() && !parsePort(portArg, &port))
        return false;
    bindAddress = ini.readString(Section, QStringLiteral("bind"), bindAddress);
    databaseFile = dbArg.isEmpty() ? ini.readString(Section, QStringLiteral("database")) : dbArg;
    if (databaseFile.isEmpty())
        databaseFile = IniFile::besideProgram(QStringLiteral("Qzorin_Member.db"));
    else if (QFileInfo(databaseFile).isRelative())
        databaseFile = QFileInfo(QFileInfo(settingsFile).absolutePath(), databaseFile).absoluteFilePath();
    initialAdminPassword = ini.readString(Section, QStringLiteral("admin_password"));
    sessionPassword = ini.readString(Section, QStringLiteral("session_password"));
    if (sessionPassword.isEmpty()) {
        sessionPassword = randomSecret();
        ini.setPrivate(true);
        if (!ini.writeString(Section, QStringLiteral("session_password"), sessionPassword)) {
            *error = QStringLiteral("无法写入设置文件 %1").arg(settingsFile);
            return false;
        }
    }
    ini.setPrivate(true);
    return true;
}
