// Qzorin_Member_Server: the companion server of the till program. Holds the database
// and serves the tills' remote-method sessions.

#include "server/DemoData.h"
#include "server/Methods.h"
#include "server/Password.h"
#include "server/ServerSettings.h"
#include "server/Store.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};
void onSignal(int) { [[maybe_unused]] auto n = ::write(g_signalPipe[1], "x", 1); }
} // namespace

int main(int argc, char **argv)
{
    // Large packets are the common case: keep freed buffers instead of handing every one back
    // to the kernel and faulting fresh pages in on the next query.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);   // the largest glibc takes
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Qzorin_Member_Server"));

    ServerSettings settings;
    QString error;
    if (!settings.load(app.arguments(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    try {
        Store store(settings.databaseFile, settings.newDatabase ? Store::NewDatabase::Allowed : Store::NewDatabase::IfMissing);
        const Store::SchemaState state = store.ensureSchema(Password::hash(settings.initialAdminPassword));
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

    const QString db = settings.databaseFile;
    Rpc::Server server(
        [db](const QString &user) -> std::unique_ptr<Rpc::Session> {
            return std::make_unique<ServerSession>(db, user);
        },
        settings.sessionPassword);
    try {
        server.listen(settings.bindAddress, settings.port);
    } catch (const Rpc::RpcError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    qInfo().noquote() << "listening on" << settings.bindAddress << "port" << server.port();
    // The run script and the tests wait for this line.
    std::printf("READY %u\n", unsigned(server.port()));
    std::fflush(stdout);

    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto *n = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }
    const int rc = app.exec();
    server.stop();
    return rc;
}
