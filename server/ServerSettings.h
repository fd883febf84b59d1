#pragma once
// Settings of the companion server: "Qzorin_Member_Server.ini" beside the program
// (section [server]); --port, --database and --settings on the command line win.

#include <QString>
#include <QStringList>

struct ServerSettings
{
    QString settingsFile;
    QString bindAddress = QStringLiteral("0.0.0.0");
    quint16 port = 8020;
    QString databaseFile;
    QString sessionPassword;
    QString initialAdminPassword;   // only used when a new database is created
    // What the network may ask of the server (see Rpc::ServerLimits for the defaults).
    int maxConnections = 256;                     // max_connections
    int maxConnectionsPerAddress = 64;            // max_connections_per_address
    int handshakeTimeoutMs = 5000;                // handshake_timeout_ms
    qint64 idleTimeoutMs = 12LL * 3600 * 1000;    // idle_timeout_ms: a till left open overnight
    int transferTimeoutMs = 60000;                // transfer_timeout_ms: a frame without progress
    qint64 replyLimitMb = 1024;                   // reply_limit_mb: the largest result sent

    // Reads the command line and the settings file. A missing session password is made up
    // (random) and written back to the file, readable by its owner only. Returns false with
    // a message in *error on a bad command line or an unusable settings file.
    bool load(const QStringList &arguments, QString *error);
    static QString usage();
};
