#pragma once
// The real companion server for tests: started as its own process on a free loopback port
// with a fresh SQLite file in a temporary folder.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

class ServerProcess
{
public:
    static QString password() { return QStringLiteral("test-session-secret"); }

    explicit ServerProcess(const QString &adminPassword = QString());
    ~ServerProcess();

    // Serve an existing database file instead of a new one in the temporary folder.
    void setDatabaseFile(const QString &path) { m_database = path; }
    // A key of the [server] section for the next start (the settings file is written anew
    // with every key set so far).
    bool setSetting(const QString &key, const QString &value);
    // Further command-line arguments of the next start.
    void setExtraArguments(const QStringList &arguments) { m_extra = arguments; }
    // Start the next server in a session of its own (setsid), so that under sched_autogroup
    // it gets a CPU share of its own rather than sharing its caller's.
    void setOwnSession(bool own) { m_ownSession = own; }
    bool ownSession() const { return m_ownSession; }
    // Run as the program does from scripts/run: this program file (a copy elsewhere), with
    // no settings or database on the command line, in the data folder named by QZORIN_DATA.
    void runAsInstalled(const QString &program, const QString &dataFolder)
    {
        m_program = program;
        m_dataFolder = dataFolder;
    }

    // Every server started afterwards is killed when this process ends, however it ends (a
    // bench that stops half-way); started from the main thread, whose end is the process's.
    static void endServersWithThisProcess();

    bool start(quint16 port = 0);   // waits for READY; false with the output in log()
    void kill();                    // SIGKILL, as a crash would
    void stop();                    // SIGTERM and wait
    // SIGTERM; true when the process ended within the time (it is killed otherwise).
    bool terminate(int withinMs);
    qint64 pid() const;             // 0 when not running
    // Everything the server printed so far (its log), reading what came since start().
    QString output();
    quint16 port() const { return m_port; }
    QString databaseFile() const;
    // Changes the database file itself, as an older program or a repair by hand would: what
    // the till's SQL may not (the tables' structure, the operators, texts wider than their
    // column). False with the engine's reason in *error.
    bool changeFile(const QString &sql, QString *error = nullptr) const;
    // The first cell of a query of the database file itself, as text ("" without a row):
    // what a fixture checks without a signed-on till.
    QString fileValue(const QString &sql) const;
    QString folder() const { return m_dir.path(); }
    QString log() const { return m_log; }
    // The exit code of a server that stopped by itself (-1 while running or after a crash).
    int exitCode() const;

private:
    bool writeSettings();

    QTemporaryDir m_dir;
    std::vector<std::pair<QString, QString>> m_settings;
    std::unique_ptr<QProcess> m_proc;
    quint16 m_port = 0;
    QString m_log;
    QString m_database;
    QStringList m_extra;
    bool m_ownSession = false;
    QString m_program;
    QString m_dataFolder;
};
