/*
 * Runs the server as a child process for tests. Settings are ordered key/value pairs written to
 * server.ini in the object's folder. start launches the program, gathers its merged output and
 * waits for a READY line carrying the port. changeFile and fileValue open the database file
 * directly through SQLite, with a busy timeout so they wait out a running server's lock. stop,
 * kill and terminate end the child, and the destructor always stops it.
 */
#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// The settings are written right away, so the file exists before any start.
ServerProcess::ServerProcess(const QString &adminPassword)
    : m_settings{{QStringLiteral("bind"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("session_password"), password()},
                 {QStringLiteral("admin_password"), adminPassword},
                 // Short pauses after wrong passwords, so that the tests that try some stay quick.
                 {QStringLiteral("fail_pause_ms"), QStringLiteral("10")},
                 {QStringLiteral("fail_pause_max_ms"), QStringLiteral("80")}}
{
    writeSettings();
}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::writeSettings()
{
    QFile f(m_dir.filePath(QStringLiteral("server.ini")));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&f);
    out << "[server]\n";
    for (const auto &[key, value] : m_settings)
        out << key << '=' << value << '\n';
    return true;
}

bool ServerProcess::setSetting(const QString &key, const QString &value)
{
    const auto it = std::find_if(m_settings.begin(), m_settings.end(), [&](const auto &kv) { return kv.first == key; });
    if (it == m_settings.end())
        m_settings.emplace_back(key, value);
    else
        it->second = value;
    return writeSettings();
}

QString ServerProcess::databaseFile() const
{
    return m_database.isEmpty() ? m_dir.filePath(QStringLiteral("member.db")) : m_database;
}

bool ServerProcess::changeFile(const QString &sql, QString *error) const
{
    sqlite3 *db = nullptr;
    // The file is opened read-write without create, so a missing file fails. The 10 s busy timeout
    // waits out a lock held by the running server.
    int rc = sqlite3_open_v2(databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char *why = nullptr;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &why);
    }
    if (rc != SQLITE_OK && error)
        *error = why ? QString::fromUtf8(why) : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_free(why);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

QString ServerProcess::fileValue(const QString &sql) const
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    QString value;
    if (sqlite3_open_v2(databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        // Only the first column of the first row is read. No row, a failure or a NULL value all
        // give an empty string.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

namespace {
bool g_endWithThisProcess = false;
}

void ServerProcess::endServersWithThisProcess()
{
    g_endWithThisProcess = true;
}

bool ServerProcess::start(quint16 port)
{
    stop();
    m_log.clear();
    m_proc = std::make_unique<QProcess>();
    if (g_endWithThisProcess || m_ownSession) {
        const pid_t parent = getpid();
        const bool endWithParent = g_endWithThisProcess, ownSession = m_ownSession;
        m_proc->setChildProcessModifier([parent, endWithParent, ownSession] {
            // In the child before exec. A forked child never leads a group, so setsid holds.
            if (ownSession && setsid() < 0)
                _exit(1);
            // A parent already gone would never send the signal.
            if (endWithParent && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent))
                _exit(1);
        });
    }
    m_proc->setProcessChannelMode(QProcess::MergedChannels);
    // An empty m_program runs the server binary built with the tests, passing settings, database
    // and port. Any other program gets only the port and finds its data through QZORIN_DATA.
    if (m_program.isEmpty()) {
        m_proc->start(QStringLiteral(QZORIN_SERVER_BIN),
                      QStringList{QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("server.ini")),
                       QStringLiteral("--database"), databaseFile(), QStringLiteral("--port"), QString::number(port)} + m_extra);
    } else {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QZORIN_DATA"), m_dataFolder);
        m_proc->setProcessEnvironment(env);
        m_proc->start(m_program, QStringList{QStringLiteral("--port"), QString::number(port)} + m_extra);
    }
    // READY or the end of the process; the bound only keeps a hung start from hanging the test.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        // The wait ends early when no output arrives and the process has already exited.
        if (!m_proc->waitForReadyRead(200) && m_proc->state() == QProcess::NotRunning)
            break;
        m_log += QString::fromUtf8(m_proc->readAll());
        const int at = m_log.indexOf(QLatin1String("READY "));
        if (at >= 0) {
            const int end = m_log.indexOf(QLatin1Char('\n'), at);
            if (end > at) {
                // "READY 40123\n" gives 40123: the text after the six characters of "READY ", up
                // to the line end. A port of 0, or one that does not parse, makes the start fail.
                m_port = quint16(m_log.mid(at + 6, end - at - 6).trimmed().toUInt());
                return m_port != 0;
            }
        }
    }
    // The last output is kept, so a failed start's log shows why it failed.
    m_log += QString::fromUtf8(m_proc->readAll());
    return false;
}

int ServerProcess::exitCode() const
{
    // Gives -1 while the process runs, after a crash, or when it was never started.
    if (!m_proc || m_proc->state() != QProcess::NotRunning || m_proc->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_proc->exitCode();
}

void ServerProcess::kill()
{
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        m_proc->kill();
        m_proc->waitForFinished(5000);
    }
}

void ServerProcess::stop()
{
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        // Asks politely first, then kills when the process has not ended within 5 s.
        m_proc->terminate();
        if (!m_proc->waitForFinished(5000)) {
            m_proc->kill();
            m_proc->waitForFinished(5000);
        }
    }
}

bool ServerProcess::terminate(int withinMs)
{
    if (!m_proc || m_proc->state() == QProcess::NotRunning)
        return true;
    m_proc->terminate();
    // Records whether the process ended on its own within withinMs; stop then makes sure it is
    // gone either way.
    const bool ended = m_proc->waitForFinished(withinMs);
    stop();
    return ended;
}

qint64 ServerProcess::pid() const
{
    return m_proc && m_proc->state() != QProcess::NotRunning ? m_proc->processId() : 0;
}

QString ServerProcess::output()
{
    if (m_proc) {
        // Drains output until 50 ms pass with nothing new, so the log holds everything printed so
        // far.
        do
            m_log += QString::fromUtf8(m_proc->readAll());
        while (m_proc->waitForReadyRead(50));
    }
    return m_log;
}
