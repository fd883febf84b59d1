#include "server/ServerSettings.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <type_traits>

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
    settingsFile.clear();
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

    if (settingsFile.isEmpty())
        settingsFile = IniFile::inDataDir(QStringLiteral("Qzorin_Member_Server.ini"));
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
    // The shop's database stays with its settings, never in the program's folder.
    if (databaseFile.isEmpty())
        databaseFile = QStringLiteral("Qzorin_Member.db");
    if (QFileInfo(databaseFile).isRelative())
        databaseFile = QFileInfo(QFileInfo(settingsFile).absolutePath(), databaseFile).absoluteFilePath();
    initialAdminPassword = ini.readString(Section, QStringLiteral("admin_password"));
    const QString hours = ini.readString(Section, QStringLiteral("signon_hours"));
    if (!hours.isEmpty()) {
        bool ok = false;
        signOnHours = hours.trimmed().toInt(&ok);
        if (!ok || signOnHours < 1) {
            *error = QStringLiteral("signon_hours 无效：%1（应为 1 以上的小时数）").arg(hours);
            return false;
        }
    }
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

    // Whole numbers within sensible bounds; a bad value is named rather than replaced.
    auto readNumber = [&](const char *key, qint64 low, qint64 high, auto *out) {
        const QString text = ini.readString(Section, QString::fromLatin1(key)).trimmed();
        if (text.isEmpty())
            return true;
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok || v < low || v > high) {
            *error = QStringLiteral("设置文件 %1 中 %2 的取值无效：%3（应为 %4 到 %5 之间的整数）")
                         .arg(settingsFile, QString::fromLatin1(key), text).arg(low).arg(high);
            return false;
        }
        *out = std::remove_reference_t<decltype(*out)>(v);
        return true;
    };
    // A memory figure in MB, or "auto".
    auto readSize = [&](const char *key, qint64 low, qint64 high, int *out) {
        if (ini.readString(Section, QString::fromLatin1(key)).trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            *out = AutoSize;
            return true;
        }
        if (readNumber(key, low, high, out))
            return true;
        error->replace(QStringLiteral("之间的整数）"), QStringLiteral("之间的整数，或 auto）"));
        return false;
    };
    // Amounts of money with at most four decimals, above 0.
    auto readAmount = [&](const char *key, Currency *out) {
        const QString text = ini.readString(Section, QString::fromLatin1(key)).trimmed();
        if (text.isEmpty())
            return true;
        Currency c;
        if (!Currency::fromString(text, &c) || c <= Currency() || c > Currency::fromInt(1000000000000LL)) {
            *error = QStringLiteral("设置文件 %1 中 %2 的取值无效：%3（应为大于 0 的金额）")
                         .arg(settingsFile, QString::fromLatin1(key), text);
            return false;
        }
        *out = c;
        return true;
    };
    Currency quantity = Currency::fromDouble(amountLimits.quantity);
    if (!readAmount(AmountLimitKeys::Price, &amountLimits.price) || !readAmount(AmountLimitKeys::Quantity, &quantity)
        || !readAmount(AmountLimitKeys::Tender, &amountLimits.tender) || !readAmount(AmountLimitKeys::TopUp, &amountLimits.topUp)
        || !readAmount(AmountLimitKeys::GoodsPrice, &amountLimits.goodsPrice))
        return false;
    amountLimits.quantity = quantity.toDouble();

    constexpr qint64 Day = 24LL * 3600 * 1000;
    return readNumber("max_bill_lines", 1, 1000000, &maxBillLines)
        && readNumber("max_packet_lines", 1, 10000000, &maxPacketLines)
        && readNumber("write_seconds", 1, 86400, &writeSeconds)
        && readNumber("write_wait_seconds", 1, 86400, &writeWaitSeconds)
        && readNumber("group_commit", 0, 1, &groupCommit)
        && readNumber("max_connections", 1, 100000, &maxConnections)
        && readNumber("max_connections_per_address", 1, 100000, &maxConnectionsPerAddress)
        && readNumber("handshake_timeout_ms", 100, 600000, &handshakeTimeoutMs)
        && readNumber("max_handshakes", 1, 100000, &maxHandshakes)
        && readNumber("max_handshakes_per_address", 1, 100000, &maxHandshakesPerAddress)
        && readNumber("handshake_workers", 1, 64, &handshakeWorkers)
        && readNumber("before_sign_on_stores", 1, 64, &beforeSignOnStores)
        && readNumber("max_not_signed_on", 1, 100000, &maxNotSignedOn)
        && readNumber("max_not_signed_on_per_address", 1, 100000, &maxNotSignedOnPerAddress)
        && readNumber("not_signed_on_idle_ms", 100, Day, &notSignedOnIdleMs)
        && readNumber("idle_timeout_ms", 100, 30 * Day, &idleTimeoutMs)
        && readNumber("transfer_timeout_ms", 100, Day, &transferTimeoutMs)
        && readNumber("reply_limit_mb", 1, 4095, &replyLimitMb)
        && readNumber("call_memory_mb", 0, 1048576, &callMemoryMb)
        // The result limit of one query stays below what one reply may carry.
        && readNumber("sql_read_seconds", 1, 86400, &sqlReadSeconds)
        && readNumber("sql_write_seconds", 1, 3600, &sqlWriteSeconds)
        && readNumber("sql_limit_pause_ms", 0, 3600000, &sqlLimitPauseMs)
        && readNumber("sql_limit_pause_max_ms", 0, 3600000, &sqlLimitPauseMaxMs)
        && readNumber("sql_result_mb", 1, 1000, &sqlResultMegabytes)
        && readSize("cache_mb", 1, 4096, &cacheMegabytes)
        && readSize("mmap_mb", 0, 65536, &mapMegabytes)
        && readNumber("fail_pause_ms", 0, 60000, &failPauseMs)
        && readNumber("fail_pause_max_ms", 0, 3600000, &failPauseMaxMs);
}

bool ServerSettings::forgetInitialAdminPassword()
{
    initialAdminPassword.clear();
    IniFile ini(settingsFile);
    return !ini.valueExists(Section, QStringLiteral("admin_password")) || ini.deleteKey(Section, QStringLiteral("admin_password"));
}

ServerSettings::Memory ServerSettings::sizedMemory(qint64 fileBytes, qint64 physicalBytes) const
{
    constexpr qint64 MB = 1024 * 1024;
    constexpr qint64 EngineMapBound = 2047;   // below SQLite's default SQLITE_MAX_MMAP_SIZE
    const qint64 physicalMb = std::max<qint64>(physicalBytes / MB, 1);
    const qint64 fileMb = (std::max<qint64>(fileBytes, 0) + MB - 1) / MB;
    Memory m{cacheMegabytes, mapMegabytes};
    if (m.mapMegabytes == AutoSize)
        m.mapMegabytes = int(std::min({fileMb + std::max<qint64>(fileMb / 2, 256), physicalMb / 2, EngineMapBound}));
    if (m.cacheMegabytes == AutoSize)
        m.cacheMegabytes = int(std::clamp<qint64>(
            physicalMb / 8 / (std::max(maxConnections - maxNotSignedOn, 1) + beforeSignOnStores), 2, 64));
    return m;
}
