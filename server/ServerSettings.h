#pragma once
// Settings of the companion server: "Qzorin_Member_Server.ini" beside the program
// (section [server]); --port, --database and --settings on the command line win.
// --new-database allows a new database in an existing file (see newDatabase); --demo-data
// fills a database without members with demo data (see demoData).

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

    // Reads the command line and the settings file. A missing session password is made up
    // (random) and written back to the file, readable by its owner only. Returns false with
    // a message in *error on a bad command line or an unusable settings file.
    bool load(const QStringList &arguments, QString *error);
    static QString usage();

    // --new-database: an empty file, or a SQLite file without the system's tables, may be made
    // into a new database (a missing file always is).
    bool newDatabase = false;
    // --demo-data: fill a database without members with demo goods, card types and members.
    bool demoData = false;
};
