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
    int signOnHours = 24;           // how long a till's operator sign-on survives reconnects

    // Reads the command line and the settings file. A missing session password is made up
    // (random) and written back to the file, readable by its owner only. Returns false with
    // a message in *error on a bad command line or an unusable settings file.
    bool load(const QStringList &arguments, QString *error);
    static QString usage();
};
