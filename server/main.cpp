// Qzorin_Member_Server: the companion server of the till program. Holds the database
// and serves the tills' remote-method sessions.

#include "server/methods/DemoData.h"
#include "server/methods/FailurePause.h"
#include "server/methods/Methods.h"
#include "server/methods/Password.h"
#include "server/ServerSettings.h"
#include "server/store/PlanCheck.h"
#include "server/store/Store.h"
#include "platform/rpc/Tls.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <string>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};
void onSignal(int) { [[maybe_unused]] auto n = ::write(g_signalPipe[1], "x", 1); }

// Each session holds a socket and the database's files: take every descriptor the system allows.
void raiseDescriptorLimit()
{
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

Rpc::ServerLimits limitsFrom(const ServerSettings &s)
{
    Rpc::ServerLimits l;
    l.maxConnections = s.maxConnections;
    l.maxConnectionsPerAddress = s.maxConnectionsPerAddress;
    l.handshakeTimeoutMs = s.handshakeTimeoutMs;
    l.maxHandshakes = s.maxHandshakes;
    l.maxHandshakesPerAddress = s.maxHandshakesPerAddress;
    l.handshakeWorkers = s.handshakeWorkers;
    l.signOnWorkers = s.beforeSignOnStores;   // one for each store their calls borrow
    l.maxNotSignedOn = s.maxNotSignedOn;
    l.maxNotSignedOnPerAddress = s.maxNotSignedOnPerAddress;
    l.notSignedOnIdleMs = s.notSignedOnIdleMs;
    l.idleTimeoutMs = s.idleTimeoutMs;
    l.transferTimeoutMs = s.transferTimeoutMs;
    l.replyLimit = quint64(s.replyLimitMb) * 1024 * 1024;
    l.callMemoryBytes = quint64(s.callMemoryMb) * 1024 * 1024;
    return l;
}

// The large answers are mapped of their own (see main): with transparent huge pages for them,
// a 100,000-row answer faults its pages in 2 MB at a time instead of 4 kB, which on a virtual
// machine is most of its cost. The allocator reads that choice from the environment at the
// start only, so the server starts itself once more with it; should that fail it runs on
// without.
void withHugePagesForLargeAnswers(char **argv)
{
    static const char Choice[] = "glibc.malloc.hugetlb=1";
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return;
    const std::string all = tunables && *tunables ? std::string(tunables) + ":" + Choice : std::string(Choice);
    if (::setenv("GLIBC_TUNABLES", all.c_str(), 1) == 0)
        ::execv("/proc/self/exe", argv);
}
} // namespace

int main(int argc, char **argv)
{
    withHugePagesForLargeAnswers(argv);
    // The buffers of a large answer (its packet, the reply) are mapped of their own and go
    // back to the system when freed: kept in the connection threads' arenas they would stay
    // resident after a burst, for the allocator never shrinks the top of a thread's arena
    // below the trim threshold, not even for malloc_trim. The smaller ones stay in the arenas,
    // whose freed memory the server hands back once no call holds any (Rpc::Server).
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    raiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Qzorin_Member_Server"));

    ServerSettings settings;
    QString error;
    if (!settings.load(app.arguments(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    Store::setTillSqlLimits({settings.sqlReadSeconds, settings.sqlWriteSeconds, qint64(settings.sqlResultMegabytes) << 20});
    Store::setPacketGrowth(&Rpc::chargeAnswer);
    const ServerSettings::Memory memory = settings.sizedMemory(
        QFileInfo(settings.databaseFile).size(), qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGE_SIZE));
    Store::setMemory({memory.cacheMegabytes, memory.mapMegabytes});
    qInfo().noquote() << QStringLiteral("memory: page cache %1 MB per connection, map %2 MB")
                             .arg(memory.cacheMegabytes).arg(memory.mapMegabytes);
    PlanCheck::recordTo(qEnvironmentVariable("QZORIN_PLAN_CHECK"));   // the tests' check of the plans
    PlanCheck::alsoPlanOn(qEnvironmentVariable("QZORIN_PLAN_SHAPE"));
    Store::setWriteTurns({settings.writeWaitSeconds, settings.groupCommit != 0});
    Store::setWritesOnlyInTransactions(true);
    try {
        Store store(settings.databaseFile, settings.newDatabase ? Store::NewDatabase::Allowed : Store::NewDatabase::IfMissing);
        const Store::SchemaState state = store.ensureSchema([&] { return Password::hash(settings.initialAdminPassword); });
        if (!settings.forgetInitialAdminPassword())
            qWarning().noquote() << "could not take admin_password out of" << settings.settingsFile;
        switch (state.kind) {
        case Store::SchemaState::Created:
            qInfo().noquote() << "created a new database" << settings.databaseFile;
            break;
        case Store::SchemaState::Upgraded:
            qInfo().noquote() << "database" << settings.databaseFile << "upgraded from version" << state.versionBefore
                              << "with" << state.changes << "changes";
            break;
        case Store::SchemaState::Current:
            qInfo().noquote() << "database" << settings.databaseFile << "version" << state.versionBefore;
        }
        QString refused;
        if (settings.demoData && !DemoData::fill(store, &refused)) {
            std::fprintf(stderr, "%s\n", qPrintable(refused));
            return 1;
        }
    } catch (const StoreError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }

    SetSignOnLifetime(qint64(settings.signOnHours) * 3600);
    SetFailurePause({settings.failPauseMs, settings.failPauseMaxMs});
    const QString db = settings.databaseFile;
    MethodLimits limits;
    limits.amounts = settings.amountLimits;
    limits.maxBillLines = settings.maxBillLines;
    limits.sqlLimitPauseMs = settings.sqlLimitPauseMs;
    limits.sqlLimitPauseMaxMs = settings.sqlLimitPauseMaxMs;
    limits.maxPacketLines = settings.maxPacketLines;
    limits.writeSeconds = settings.writeSeconds;
    // A connection opens no store of its own before its operator signs on: a flood of them
    // costs the database nothing but these few.
    auto beforeSignOn = std::make_shared<StorePool>(db, settings.beforeSignOnStores);
    Rpc::Server server(
        [beforeSignOn, limits](const QString &user) -> std::unique_ptr<Rpc::Session> {
            return std::make_unique<ServerSession>(beforeSignOn, user, limits);
        },
        settings.sessionPassword);
    server.setLimits(limitsFrom(settings));
    try {
        // Made at the first start beside the settings, like the session password, and kept:
        // every till has pinned this certificate's fingerprint.
        const QDir folder = QFileInfo(settings.settingsFile).absoluteDir();
        bool created = false;
        server.setIdentity(Rpc::Tls::loadOrCreate(folder.filePath(QStringLiteral("Qzorin_Member_Server.key")),
                                                  folder.filePath(QStringLiteral("Qzorin_Member_Server.crt")), &created));
        if (created)
            qInfo().noquote() << "made the server's key and certificate in" << folder.absolutePath();
        qInfo().noquote() << "certificate fingerprint (SHA-256):" << server.fingerprint();
        server.listen(settings.bindAddress, settings.port);
    } catch (const Rpc::RpcError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    // Before READY: whoever waits for that line may stop the server at once, and the stop
    // must go through the orderly path rather than the default action.
    if (::pipe2(g_signalPipe, O_CLOEXEC) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto *n = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }
    qInfo().noquote() << "listening on" << settings.bindAddress << "port" << server.port();
    // The run script and the tests wait for this line.
    std::printf("READY %u\n", unsigned(server.port()));
    std::fflush(stdout);

    const int rc = app.exec();
    // Every running call is interrupted; a thread that still does not let go (waiting on the
    // database's lock, say) is not waited for: the database survives an exit at any point.
    if (!server.stop()) {
        qWarning().noquote() << "stopping with calls still running; they are abandoned";
        std::fflush(nullptr);
        ::_exit(rc);
    }
    qInfo().noquote() << "stopped";
    return rc;
}
