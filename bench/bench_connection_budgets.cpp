// Honest tills signing on while a peer floods the server, with the server's default budgets
// (256 connections in all). Prints, for each flood, how many sign-ons worked and their times.
//
//   bench_connection_budgets [seconds per flood]   (default 10)
//
// Floods: 256 connections past the handshake that never sign on (held, and opened again as
// the server closes them); connections that never send their hello, from 16 other loopback
// addresses and from the tills' own, opened as fast as one thread each can.

#include "ServerProcess.h"
#include "platform/rpc/Rpc.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <thread>
#include <vector>

namespace {

const QString Till = QStringLiteral("qzorin-0123456789ABCDEF0123456789ABCDEF");

// A connection from the given loopback address that says nothing; -1 when refused.
int silentConnection(quint16 port, const char *from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool signOn(quint16 port)
{
    try {
        Rpc::Client c;
        c.setCallTimeout(15000);
        c.open(QStringLiteral("127.0.0.1"), port, Till, ServerProcess::password(), 15000);
        QCborArray p{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
        return c.call(QStringLiteral("czydl"), p).toInteger(-1) == 5;
    } catch (const std::exception &) {
        return false;
    }
}

struct Outcome
{
    int tried = 0, worked = 0;
    long opened = 0;
    std::vector<double> ms;
};

Outcome run(quint16 port, int seconds, const std::function<void(std::atomic<bool> &, std::atomic<long> &)> &flood)
{
    std::atomic<bool> on{true};
    std::atomic<long> opened{0};
    std::thread attacker([&] { flood(on, opened); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // the flood is under way
    Outcome o;
    std::mutex m;
    std::vector<std::thread> tills;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (int t = 0; t < 4; ++t)
        tills.emplace_back([&] {
            while (std::chrono::steady_clock::now() < until) {
                QElapsedTimer timer;
                timer.start();
                const bool ok = signOn(port);
                std::lock_guard lock(m);
                ++o.tried;
                o.worked += ok ? 1 : 0;
                o.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    for (std::thread &t : tills)
        t.join();
    on = false;
    attacker.join();
    o.opened = opened;
    std::sort(o.ms.begin(), o.ms.end());
    return o;
}

void silentFlood(quint16 port, const std::vector<const char *> &from, std::atomic<bool> &on, std::atomic<long> &opened)
{
    std::vector<std::thread> threads;
    for (const char *address : from)
        threads.emplace_back([&, address] {
            std::list<int> held;
            while (on) {
                const int fd = silentConnection(port, address);
                if (fd >= 0) {
                    ++opened;
                    held.push_back(fd);
                }
                if (held.size() > 300) {   // as many as the server may hold, and then some
                    ::close(held.front());
                    held.pop_front();
                }
            }
            for (int fd : held)
                ::close(fd);
        });
    for (std::thread &t : threads)
        t.join();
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
    std::vector<const char *> others;
    static char names[16][16];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(names[i], sizeof names[i], "127.0.0.%d", i + 2);
        others.push_back(names[i]);
    }

    struct Case
    {
        const char *name;
        std::function<void(std::atomic<bool> &, std::atomic<long> &)> flood;
    };
    const Case cases[] = {
        {"none", [](std::atomic<bool> &on, std::atomic<long> &) {
             while (on)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }},
        {"256 idle past the handshake", [&](std::atomic<bool> &on, std::atomic<long> &opened) {
             std::list<Rpc::Client> held;
             while (on) {
                 held.remove_if([](const Rpc::Client &c) { return !c.stillConnected(); });
                 if (held.size() >= 256) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                     continue;
                 }
                 try {
                     held.emplace_back().open(QStringLiteral("127.0.0.1"), port, Till, ServerProcess::password(), 5000);
                     ++opened;
                 } catch (const std::exception &) {
                     held.pop_back();
                 }
             }
         }},
        {"pre-handshake, 16 other addresses", [&](std::atomic<bool> &on, std::atomic<long> &opened) {
             silentFlood(port, others, on, opened);
         }},
        {"pre-handshake, the tills' address", [&](std::atomic<bool> &on, std::atomic<long> &opened) {
             silentFlood(port, {"127.0.0.1"}, on, opened);
         }},
    };
    std::printf("honest sign-ons (4 tills, open + czydl) during each flood, %d s each, default budgets\n", seconds);
    std::printf("%-36s %10s %8s %10s %10s %12s\n", "flood", "worked", "share", "p50 ms", "p99 ms", "flood conns");
    for (const Case &c : cases) {
        const Outcome o = run(port, seconds, c.flood);
        auto at = [&](double q) { return o.ms.empty() ? 0.0 : o.ms[size_t(q * double(o.ms.size() - 1))]; };
        std::printf("%-36s %5d/%-4d %7.1f%% %10.2f %10.2f %12ld\n", c.name, o.worked, o.tried,
                    o.tried ? 100.0 * o.worked / o.tried : 0.0, at(0.5), at(0.99), o.opened);
        std::fflush(stdout);
    }
    return 0;
}
