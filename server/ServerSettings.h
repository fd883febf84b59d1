#pragma once
// Settings of the companion server: "Qzorin_Member_Server.ini" in the data folder
// (IniFile::dataDir(), section [server]), the database beside it unless the file names
// another; --port, --database and --settings on the command line win.
// --new-database allows a new database in an existing file (see newDatabase); --demo-data
// fills a database without members with demo data (see demoData).

#include "platform/text/AmountLimits.h"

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
    // What the network may ask of the server (see Rpc::ServerLimits for the defaults).
    int maxConnections = 384;                     // max_connections
    int maxConnectionsPerAddress = 64;            // max_connections_per_address: signed-on ones
    int handshakeTimeoutMs = 5000;                // handshake_timeout_ms
    int maxHandshakes = 1024;                     // max_handshakes: connections in their handshake
    int maxHandshakesPerAddress = 256;            // max_handshakes_per_address
    int handshakeWorkers = 2;                     // handshake_workers: threads for the TLS handshakes
    int maxNotSignedOn = 128;                     // max_not_signed_on: past it, no operator yet
    int maxNotSignedOnPerAddress = 32;            // max_not_signed_on_per_address: a shop behind one router
    int beforeSignOnStores = 4;                   // before_sign_on_stores: database connections they share
    int notSignedOnIdleMs = 5 * 60 * 1000;        // not_signed_on_idle_ms: such a one left silent
    qint64 idleTimeoutMs = 12LL * 3600 * 1000;    // idle_timeout_ms: a till left open overnight
    int transferTimeoutMs = 60000;                // transfer_timeout_ms: a frame without progress
    qint64 replyLimitMb = 1024;                   // reply_limit_mb: the largest result sent
    qint64 callMemoryMb = 384;                    // call_memory_mb: what all calls hold at once (0: no bound)

    // Reads the command line and the settings file. A missing session password is made up
    // (random) and written back to the file, readable by its owner only. Returns false with
    // a message in *error on a bad command line or an unusable settings file.
    bool load(const QStringList &arguments, QString *error);
    // Takes admin_password out of the settings file once the database holds admin's hash, so
    // that the password is not left there in clear. False when the file cannot be written.
    bool forgetInitialAdminPassword();
    static QString usage();

    // --new-database: an empty file, or a SQLite file without the system's tables, may be made
    // into a new database (a missing file always is).
    bool newDatabase = false;

    // Limits on one statement of the till's SQL text: [server] sql_read_seconds,
    // sql_write_seconds and sql_result_mb.
    int sqlReadSeconds = 120;
    int sqlWriteSeconds = 3;   // a write holds every other till's writes meanwhile
    int sqlResultMegabytes = 512;

    // Memory of each database connection: [server] cache_mb (its page cache) and mmap_mb (how
    // much of the file is read through a memory map; 0 turns it off). "auto" (the default, and
    // AutoSize here) sizes them from the database file and the machine: see sizedMemory.
    static constexpr int AutoSize = -1;
    int cacheMegabytes = AutoSize;
    int mapMegabytes = AutoSize;
    // The figures for a database file of `fileBytes` on a machine of `physicalBytes`, each set
    // one kept as it is:
    //  - the map: the whole file and half as much again for its growth (at least 256 MB more),
    //    at most half the physical memory and the engine's own bound of 2 GB;
    //  - the page cache of each connection: an eighth of the physical memory shared by the
    //    signed-on connections (max_connections less max_not_signed_on) and the stores shared
    //    before sign-on, from 2 MB to 64 MB, so that every database connection the server
    //    opens together cannot take more than that eighth (beyond the 2 MB floor).
    struct Memory
    {
        int cacheMegabytes;
        int mapMegabytes;
    };
    Memory sizedMemory(qint64 fileBytes, qint64 physicalBytes) const;

    // The pause after a wrong operator or member password: [server] fail_pause_ms after the
    // first in a row, doubling with each further one up to fail_pause_max_ms.
    int failPauseMs = 500;
    int failPauseMaxMs = 30000;

    // --demo-data: fill a database without members with demo goods, card types and members.
    bool demoData = false;

    // What one call may carry: the largest line price, quantity, tender, top-up and goods
    // price ([server] max_price, max_quantity, max_tender, max_topup, max_goods_price;
    // AmountLimits has the defaults) and the most goods lines of one bill ([server]
    // max_bill_lines).
    AmountLimits amountLimits;
    int maxBillLines = 2000;
    // The growing pause of an address whose till SQL keeps running into its time limit
    // ([server] sql_limit_pause_ms, sql_limit_pause_max_ms).
    qint64 sqlLimitPauseMs = 1000;
    qint64 sqlLimitPauseMaxMs = 60000;
    // The write path ([server] max_packet_lines, write_seconds, write_wait_seconds,
    // group_commit): the rows of one packet a write takes, how long a write transaction may
    // stay open, how long a write waits for its turn, and whether commits share their sync to
    // the disk (0 syncs each one in its turn; either way a write is answered once durable).
    int maxPacketLines = 20000;
    int writeSeconds = 10;
    int writeWaitSeconds = 30;
    int groupCommit = 1;
};
