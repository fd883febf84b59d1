// Honest tills beside a hostile peer that holds the session password and floods the server
// concurrently, re-opening each connection as the server closes it, with the server's default
// budgets. For each flood it prints, each beside its goal: how many sign-ons (open + czydl)
// of 4 tills worked, the read rate and p99 of 4 tills already signed on against their rate
// without a flood, and the server's most threads, descriptors and peak memory meanwhile.
//
//   bench_connection_budgets [seconds per flood]   (default 10)
//
// Floods: connections past the handshake that never sign on (8 from the tills' own address,
// 33 and 256 from 16 other addresses); canned ClientHellos never continued, from 16 other
// addresses; connections that never send a byte, from 16 other addresses.

#include "Flood.h"
#include "ServerProcess.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Tls.h"
#include "platform/rpc/Wire.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QString Till = QStringLiteral("qzorin-0123456789ABCDEF0123456789ABCDEF");
// The defaults of the server's budgets (Rpc::ServerLimits).
constexpr int NotSignedOn = 128, Handshakes = 1024;

using flood::descriptors;

qint64 statusValue(qint64 pid, const char *key)
{
    return flood::statusKb(pid, key);
}

bool signOn(Rpc::Client &c, quint16 port)
{
    c.setCallTimeout(15000);
    c.open(QStringLiteral("127.0.0.1"), port, Till, ServerProcess::password(), 15000);
    QCborArray p{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
    return c.call(QStringLiteral("czydl"), p).toInteger(-1) == 5;
}

struct Outcome
{
    int tried = 0, worked = 0;
    long reads = 0;
    double readsPerSecond = 0, p99ms = 0;
    long floodConnections = 0;
    qint64 threads = 0, fds = 0, peakKb = 0;
};

using Flood = std::function<void(std::atomic<bool> &, std::atomic<long> &)>;

Outcome run(const ServerProcess &server, std::vector<std::unique_ptr<Rpc::Client>> &signedOn, int seconds, const Flood &flood)
{
    const quint16 port = server.port();
    const qint64 pid = server.pid();
    std::atomic<bool> on{true};
    std::atomic<long> opened{0};
    // The flood stands for another machine: its own threads (which inherit this) yield the
    // processor here to the tills and the server.
    std::thread attacker([&] {
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
        flood(on, opened);
    });
    std::this_thread::sleep_for(500ms);   // the flood is under way
    Outcome o;
    std::mutex m;
    std::vector<double> latencies;
    flood::PeakSampler peaks(pid);
    std::vector<std::thread> tills;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (int t = 0; t < 4; ++t)
        tills.emplace_back([&] {
            while (std::chrono::steady_clock::now() < until) {
                bool ok = false;
                try {
                    Rpc::Client c;
                    ok = signOn(c, port);
                } catch (const std::exception &) {
                }
                std::lock_guard lock(m);
                ++o.tried;
                o.worked += ok ? 1 : 0;
                std::this_thread::sleep_for(20ms);
            }
        });
    for (auto &c : signedOn)
        tills.emplace_back([&, c = c.get()] {
            std::vector<double> mine;
            while (std::chrono::steady_clock::now() < until) {
                QElapsedTimer timer;
                timer.start();
                try {
                    QCborArray p{QString(), QStringLiteral("select id, U_Name from Users"), QCborValue()};
                    if (c->call(QStringLiteral("GetSearchData"), p).toInteger(-1) != 0)
                        continue;
                } catch (const std::exception &) {
                    continue;
                }
                mine.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::lock_guard lock(m);
            o.reads += long(mine.size());
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    for (std::thread &t : tills)
        t.join();
    peaks.stop();
    o.threads = peaks.threads();
    o.fds = peaks.descriptors();
    on = false;
    attacker.join();
    o.floodConnections = opened;
    o.readsPerSecond = double(o.reads) / seconds;
    std::sort(latencies.begin(), latencies.end());
    o.p99ms = latencies.empty() ? 0 : latencies[size_t(0.99 * double(latencies.size() - 1))];
    o.peakKb = statusValue(pid, "VmHWM");
    return o;
}

// `perAddress` connections past the handshake from each address, each re-opened as it closes,
// a thread for each address.
Flood pastHandshakeFlood(quint16 port, std::vector<std::string> from, int perAddress)
{
    return [port, from, perAddress](std::atomic<bool> &on, std::atomic<long> &opened) {
        std::vector<std::thread> threads;
        for (const std::string &address : from)
            threads.emplace_back([&, address] {
                flood::churnPastHandshake(port, address, perAddress, Till, ServerProcess::password(), on, opened);
            });
        for (std::thread &t : threads)
            t.join();
    };
}

} // namespace

int main(int argc, char **argv)
{
    ServerProcess::endServersWithThisProcess();   // whatever stops the bench, its servers go with it
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, 65536);
    ::setrlimit(RLIMIT_NOFILE, &r);

    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.log()));
        return 1;
    }
    const quint16 port = server.port();
    const qint64 pid = server.pid();
    std::vector<std::unique_ptr<Rpc::Client>> signedOn;
    for (int i = 0; i < 4; ++i) {
        signedOn.push_back(std::make_unique<Rpc::Client>());
        if (!signOn(*signedOn.back(), port)) {
            std::fprintf(stderr, "a till could not sign on\n");
            return 1;
        }
    }
    const QByteArray hello = flood::cannedClientHello();
    const std::vector<std::string> sixteen = flood::otherAddresses(16);

    struct Case
    {
        const char *name;
        Flood flood;
    };
    const Case cases[] = {
        {"none", [](std::atomic<bool> &on, std::atomic<long> &) {
             while (on)
                 std::this_thread::sleep_for(10ms);
         }},
        {"8 past the handshake, tills' address", pastHandshakeFlood(port, std::vector<std::string>(8, "127.0.0.1"), 1)},
        {"33 past the handshake, 16 addresses", pastHandshakeFlood(port, sixteen, 2)},
        {"256 past the handshake, 16 addresses", pastHandshakeFlood(port, sixteen, 16)},
        {"canned ClientHellos, 16 addresses", [&](std::atomic<bool> &on, std::atomic<long> &opened) {
             std::vector<std::thread> threads;
             for (int i = 0; i < 32; ++i)
                 threads.emplace_back([&, i] { flood::cannedHellos(port, sixteen[size_t(i) % sixteen.size()], hello, on, opened); });
             for (std::thread &t : threads)
                 t.join();
         }},
        {"silent before TLS, 16 addresses", [&](std::atomic<bool> &on, std::atomic<long> &opened) {
             std::vector<std::thread> threads;
             for (const std::string &address : sixteen)
                 threads.emplace_back([&, address] {
                     std::list<int> held;
                     while (on) {
                         if (const int fd = flood::connectFrom(port, address.c_str()); fd >= 0) {
                             ++opened;
                             held.push_back(fd);
                         }
                         if (held.size() > 300) {
                             ::close(held.front());
                             held.pop_front();
                         }
                     }
                     for (int fd : held)
                         ::close(fd);
                 });
             for (std::thread &t : threads)
                 t.join();
         }},
    };

    const qint64 restThreads = statusValue(pid, "Threads"), restFds = descriptors(pid), restKb = statusValue(pid, "VmHWM");
    // What the budgets allow: no thread before sign-on, so only the honest tills' own once
    // signed on; every handshake's socket, those before sign-on and the ones pushed out whose
    // sockets are not closed yet; the page caches.
    const qint64 threadGoal = restThreads + 8;
    const qint64 fdGoal = restFds + Handshakes + 2 * NotSignedOn + 64;
    const qint64 memoryGoalMb = restKb / 1024 + 512;
    std::printf("a churning flood beside 4 tills signing on (open + czydl) and 4 signed-on tills reading, %d s each,\n"
                "default budgets; goals: sign-ons >= 95%%, reads >= 0.9 of the rate without a flood, threads <= %lld,\n"
                "descriptors <= %lld, peak memory <= %lld MB (at rest: %lld threads, %lld descriptors, %lld MB)\n",
                seconds, threadGoal, fdGoal, memoryGoalMb, restThreads, restFds, restKb / 1024);
    std::printf("%-38s %11s %7s %9s %6s %8s %10s %8s %8s %8s\n", "flood", "sign-ons", "share", "reads/s", "ratio",
                "p99 ms", "flood conn", "threads", "fds", "peak MB");
    double unattacked = 0;
    for (const Case &c : cases) {
        const Outcome o = run(server, signedOn, seconds, c.flood);
        if (unattacked == 0)
            unattacked = o.readsPerSecond;
        const double share = o.tried ? double(o.worked) / o.tried : 0, ratio = unattacked > 0 ? o.readsPerSecond / unattacked : 0;
        auto mark = [](bool ok) { return ok ? ' ' : '!'; };
        std::printf("%-38s %5d/%-5d %6.1f%%%c %9.0f %5.2f%c %8.2f %10ld %7lld%c %7lld%c %7lld%c\n", c.name, o.worked, o.tried,
                    100 * share, mark(share >= 0.95), o.readsPerSecond, ratio, mark(ratio >= 0.9), o.p99ms, o.floodConnections,
                    o.threads, mark(o.threads <= threadGoal), o.fds, mark(o.fds <= fdGoal), o.peakKb / 1024,
                    mark(o.peakKb / 1024 <= memoryGoalMb));
        std::fflush(stdout);
    }
    std::printf("! marks a figure that misses its goal. The flood runs on this machine too, at the lowest\n"
                "priority, standing for another machine; what it still takes counts against the tills here.\n");
    return 0;
}
