#pragma once
// The real companion server for tests: started as its own process on a free loopback port
// with a fresh SQLite file in a temporary folder.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class ServerProcess
{
public:
    static QString password() { return QStringLiteral("test-session-secret"); }

    explicit ServerProcess(const QString &adminPassword = QString());
    ~ServerProcess();

    // Serve an existing database file instead of a new one in the temporary folder.
    void setDatabaseFile(const QString &path) { m_database = path; }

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
    QString folder() const { return m_dir.path(); }
    QString log() const { return m_log; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_proc;
    quint16 m_port = 0;
    QString m_log;
    QString m_database;
};
