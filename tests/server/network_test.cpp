// The server program on the network: what a hostile or broken peer can cost it, what a
// large result costs, and how runaway calls end. Every case runs the real server process.

#include "../platform/RawPeer.h"
#include "ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "platform/rpc/Wire.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace rawpeer;
using flood::descriptors;
using flood::statusKb;

const QString Till = QStringLiteral("qzorin-0123456789ABCDEF0123456789ABCDEF");

// AddressSanitizer keeps freed blocks aside (up to 256 MiB) before reusing them.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 QuarantineKb = 256 * 1024;
#else
constexpr qint64 QuarantineKb = 0;
#endif

// User and system time the process has used so far.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

void addSettings(ServerProcess &server, const QString &lines)
{
    QFile f(server.folder() + QStringLiteral("/server.ini"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    QTextStream(&f) << lines << "\n";
}

void raiseOwnDescriptorLimit(rlim_t atLeast)
{
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_cur < atLeast) {
        r.rlim_cur = std::min(atLeast, r.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

QCborValue getSearchData(Rpc::Client &c, const QString &sql, QString *resultStr = nullptr)
{
    QCborArray p{QString(), sql, QCborValue(QCborValue::Null)};
    const QCborValue r = c.call(QStringLiteral("GetSearchData"), p);
    if (resultStr)
        *resultStr = p.at(0).toString();
    return r.toInteger() == 0 ? p.at(2) : QCborValue();
}

int exeSql(Rpc::Client &c, const QString &sql)
{
    QCborArray p{QString(), sql};
    return int(c.call(QStringLiteral("Exe_SQL"), p).toInteger(-1));
}

QByteArray callFrame(const QString &method, const QCborArray &params)
{
    return framed(QCborArray{1, QStringLiteral("TServerMethods1.") + method, params});
}

// Never ends by itself, in constant memory.
const QString Runaway = QStringLiteral(
    "select count(*) from (with recursive c(x) as (select 1 union all select x + 1 from c) select x from c)");

// A write that never ends by itself, stopped by its time limit.
const QString RunawayUpdate = QStringLiteral(
    "update Member set SrSMS_ZT = (with recursive c(x) as (select 1 union all select x+1 from c) "
    "select count(*) from c) where 1 = 1");

class ServerOnTheNetwork : public ::testing::Test
{
protected:
    void start(const QString &settings = QString())
    {
        if (!settings.isEmpty())
            addSettings(server, settings);
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        pid = server.pid();
    }
    void open(Rpc::Client &c) { c.open(QStringLiteral("127.0.0.1"), server.port(), Till, ServerProcess::password(), WaitMs); }
    // The operator's sign-on, after which the server runs more than the start-up's calls.
    static void signOn(Rpc::Client &c)
    {
        QCborArray p{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
        ASSERT_EQ(c.call(QStringLiteral("czydl"), p).toInteger(-1), 5);
    }
    // True once the server has used a fifth of a second of the processor since: a statement
    // of ours runs (an idle server uses next to none).
    bool runs() const
    {
        const double before = cpuSeconds(pid);
        return waitUntil([&] { return cpuSeconds(pid) - before > 0.2; });
    }
    QString echo(Rpc::Client &c, const QString &text)
    {
        QCborArray p{text};
        return c.call(QStringLiteral("EchoString"), p).toString();
    }
    // Through the session's handshake, and signed on as the operator admin.
    RawPeer signedOnPeer(const char *from = nullptr)
    {
        RawPeer peer = RawPeer::connectTo(server.port(), from);
        peer.authenticate(Till, ServerProcess::password());
        peer.send(callFrame(QStringLiteral("czydl"), {QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()}));
        EXPECT_EQ(peer.readFrame().toArray().at(3).toInteger(-1), 5);
        return peer;
    }

    ServerProcess server;
    qint64 pid = 0;
};

TEST_F(ServerOnTheNetwork, AResultFarOverTheCallLimitLoadsOnTheTill)
{
    start();
    Rpc::Client c;
    open(c);
    // Signed on: before the sign-on a statement stops after a few seconds, which a sanitized
    // build of this much text may take.
    signOn(c);
    // 100 rows of 1.25 MiB each: some 130 MB of packet.
    const QString sql = QStringLiteral(
        "with recursive d(n, s) as (select 0, 'xxxxxxxxxx' union all select n + 1, s || s from d where n < 17), "
        "k(i) as (select 1 union all select i + 1 from k where i < 100) "
        "select i, s from k, d where n = 17");
    QString resultStr;
    const QCborValue packet = getSearchData(c, sql, &resultStr);
    ASSERT_FALSE(packet.isUndefined()) << resultStr.toStdString();
    const QByteArray bytes = RpcValue::toPacket(packet);
    EXPECT_GT(bytes.size(), 100 * 1000 * 1000);

    TClientDataSet ds;
    ds.SetData(bytes);
    ASSERT_EQ(ds.RecordCount(), 100);
    EXPECT_EQ(ds.TextAt(99, 1).size(), 10 << 17);
    EXPECT_EQ(echo(c, QStringLiteral("after")), QStringLiteral("after"));
}

TEST_F(ServerOnTheNetwork, AResultTooLargeForTheServersMemoryIsAClearError)
{
    // Under AddressSanitizer, a failed allocation should fail as it does in a plain build.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "allocator_may_return_null=1");
    start();
    if (asan.isEmpty())
        qunsetenv("ASAN_OPTIONS");
    else
        qputenv("ASAN_OPTIONS", asan);
    Rpc::Client c;
    open(c);
    signOn(c);
    EXPECT_FALSE(getSearchData(c, QStringLiteral("select * from Users")).isUndefined());
    // Some 300 MB of result with 150 MiB of address space to spare.
    const rlimit tight{rlim_t(statusKb(pid, "VmSize") + 150 * 1024) * 1024, RLIM_INFINITY};
    rlimit old{};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_AS, &tight, &old), 0);
    QString resultStr;
    QCborValue packet;
    try {
        packet = getSearchData(c, QStringLiteral(
            "with recursive d(n, s) as (select 0, 'xxxxxxxxxx' union all select n + 1, s || s from d where n < 17), "
            "k(i) as (select 1 union all select i + 1 from k where i < 230) select i, s from k, d where n = 17"), &resultStr);
    } catch (const Rpc::RemoteError &e) {
        resultStr = e.message();
    }
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_AS, &old, nullptr), 0);
    EXPECT_TRUE(packet.isUndefined());
    EXPECT_TRUE(resultStr.contains(QStringLiteral("内存不足"))) << resultStr.toStdString();
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(echo(c, QStringLiteral("still here")), QStringLiteral("still here"));
}

TEST_F(ServerOnTheNetwork, AFloodFromOneAddressLeavesTillsServedAndMemoryFlat)
{
    start(QStringLiteral("handshake_timeout_ms=600000"));   // a close seen at all is one at once
    raiseOwnDescriptorLimit(8192);
    const rlimit fds{1024, 1024};   // as a server started from a plain shell has
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &fds, nullptr), 0);
    {
        Rpc::Client warm;
        open(warm);
        signOn(warm);
        getSearchData(warm, QStringLiteral("select * from Users"));
    }
    const qint64 baseKb = statusKb(pid, "VmHWM");

    // A till keeps signing on while the flood goes on.
    std::atomic<bool> flooding{true};
    std::atomic<int> signOns{0}, failures{0};
    std::string lastFailure;
    std::thread till([&] {
        while (flooding) {
            try {
                Rpc::Client c;
                open(c);
                if (echo(c, QStringLiteral("营业中")) == QStringLiteral("营业中"))
                    ++signOns;
            } catch (const Rpc::RpcError &e) {
                ++failures;
                lastFailure = e.message().toStdString();
            }
            std::this_thread::sleep_for(20ms);
        }
    });

    // 1,100 connections that never say a word, from one address.
    std::list<RawPeer> silent;
    for (int i = 0; i < 1100; ++i)
        silent.push_back(RawPeer::connectTo(server.port(), "127.0.0.2"));
    // Those over the per-address cap are closed at once (after their greeting: it is read
    // up to the close).
    auto closedByServer = [&] {
        int n = 0;
        for (RawPeer &p : silent) {
            char buffer[256];
            ssize_t got;
            while ((got = ::recv(p.fd(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            }
            n += got == 0 ? 1 : 0;
        }
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return closedByServer() >= 1100 - 256; })) << closedByServer();

    // At least 2,000 hellos of 64 KiB of nested arrays, from another address, forty at a
    // time, and on until the till has signed on a few times meanwhile.
    const QByteArray nested = framed(QByteArray(Rpc::Wire::HandshakeMaxFrame - 1, '\x81') + QByteArray(1, '\0'));
    std::atomic<int> sent{0}, dropped{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 40; ++t)
        senders.emplace_back([&] {
            for (int i = 0; i < 50 || (signOns < 5 && i < 500); ++i) {
                RawPeer p = RawPeer::connectTo(server.port(), "127.0.0.3");
                ::send(p.fd(), nested.constData(), size_t(nested.size()), MSG_NOSIGNAL);
                ++sent;
                if (p.closedByPeer())
                    ++dropped;
            }
        });
    for (std::thread &t : senders)
        t.join();
    flooding = false;
    till.join();

    EXPECT_EQ(dropped, sent);
    EXPECT_EQ(failures, 0) << lastFailure;
    EXPECT_GE(signOns, 5);
    const qint64 grownKb = statusKb(pid, "VmHWM") - baseKb;
    std::cout << "[ net ] server peak memory grew by " << grownKb / 1024 << " MiB during the flood\n";
    EXPECT_LT(grownKb, 100 * 1024 + QuarantineKb);
    silent.clear();

    Rpc::Client after;
    open(after);
    EXPECT_EQ(echo(after, QStringLiteral("ok")), QStringLiteral("ok"));
    // The log notes the burst; it is not one line per connection.
    EXPECT_LT(server.output().count(QLatin1Char('\n')), 200);
}

TEST_F(ServerOnTheNetwork, AThreadThatCannotStartCostsOnlyThatConnection)
{
    // One sign-on worker, so that the one which serves the sign-on has its memory arena
    // already (a thread's first arena would not fit in the address space left either).
    start(QStringLiteral("before_sign_on_stores=1"));
    Rpc::Client before;
    open(before);
    // The hello and the calls before sign-on need no thread of its own; the sign-on would
    // start one.
    RawPeer refused = RawPeer::connectTo(server.port());
    refused.authenticate(Till, ServerProcess::password());
    refused.send(callFrame(QStringLiteral("EchoString"), {QStringLiteral("at the login window")}));
    EXPECT_EQ(refused.readFrame().toArray().at(3).toString(), QStringLiteral("at the login window"));
    // Too little address space left for one more thread's stack.
    const rlimit tight{rlim_t(statusKb(pid, "VmSize") + 1024) * 1024, RLIM_INFINITY};
    rlimit old{};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_AS, &tight, &old), 0);
    refused.send(callFrame(QStringLiteral("czydl"), {QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()}));
    const QCborArray answer = refused.readFrame().toArray();
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_AS, &old, nullptr), 0);
    EXPECT_EQ(answer.size(), 3);
    EXPECT_EQ(answer.at(1).toInteger(-1), 1);   // refused, with its reason
    EXPECT_TRUE(refused.closedByPeer());

    Rpc::Client after;
    open(after);
    EXPECT_EQ(echo(after, QStringLiteral("still serving")), QStringLiteral("still serving"));
    EXPECT_EQ(echo(before, QStringLiteral("and this one")), QStringLiteral("and this one"));
    EXPECT_TRUE(server.output().contains(QLatin1String("cannot start a thread"))) << server.log().toStdString();
}

TEST_F(ServerOnTheNetwork, ALargeFrameOfNestedArraysAfterSignOnCostsLittle)
{
    start();
    Rpc::Client good;
    open(good);
    const qint64 baseKb = statusKb(pid, "VmHWM");

    constexpr quint32 Items = 30u * 1024 * 1024;   // [[0],[0],...]: 60 MiB
    QByteArray body = QCborValue(QCborArray{1, QStringLiteral("TServerMethods1.EchoString")}).toCbor();
    body[0] = char(0x83);   // three items: the third follows
    QByteArray head(5, Qt::Uninitialized);
    head[0] = char(0x9a);
    qToBigEndian(Items, head.data() + 1);
    body += head;
    QByteArray items(qsizetype(Items) * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < items.size(); i += 2) {
        items[i] = char(0x81);
        items[i + 1] = 0;
    }
    body += items;
    items.clear();
    ASSERT_LT(body.size(), qsizetype(Rpc::MaxFrame));

    RawPeer peer = signedOnPeer();
    peer.send(framed(body));
    EXPECT_TRUE(peer.closedByPeer(10000));
    const qint64 grownKb = statusKb(pid, "VmHWM") - baseKb;
    std::cout << "[ net ] a 60 MiB frame of nested arrays cost " << grownKb / 1024 << " MiB at peak\n";
    EXPECT_LT(grownKb, 4 * 60 * 1024 + QuarantineKb);
    EXPECT_EQ(echo(good, QStringLiteral("ok")), QStringLiteral("ok"));
}

TEST_F(ServerOnTheNetwork, ARunawayStatementEndsWhenItsTillHangsUp)
{
    start(QStringLiteral("sql_read_seconds=3600\nsql_write_seconds=3600"));   // only the hang-up ends them
    Rpc::Client other;
    open(other);
    signOn(other);
    ASSERT_EQ(exeSql(other, QStringLiteral("insert into M_Remind (M_id) values ('1')")), 0);
    struct Case { const char *name; QByteArray call; } cases[] = {
        {"a query", callFrame(QStringLiteral("GetSearchData"), {QString(), Runaway, QCborValue(QCborValue::Null)})},
        {"a write that holds the write lock", callFrame(QStringLiteral("Exe_SQL"), {QString(),
             QStringLiteral("update M_Remind set Remind_bz = 'x' where (%1) < 0").arg(Runaway)})},
    };
    const qint64 threads = statusKb(pid, "Threads");
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        {
            RawPeer peer = signedOnPeer();
            peer.send(k.call);
            EXPECT_TRUE(runs());
            pollfd p{peer.fd(), POLLIN, 0};
            EXPECT_EQ(::poll(&p, 1, 0), 0);   // no answer: it runs
            EXPECT_EQ(statusKb(pid, "Threads"), threads + 1);
        }
        // Hung up: its call is interrupted and its thread ends.
        EXPECT_TRUE(waitUntil([&] { return statusKb(pid, "Threads") == threads; }));
        const double before = cpuSeconds(pid);
        std::this_thread::sleep_for(500ms);
        EXPECT_LT(cpuSeconds(pid) - before, 0.1);
        // Other tills write: the lock is free again (held, the write would fail after its wait).
        EXPECT_EQ(exeSql(other, QStringLiteral("insert into Tel_Record (Tel_HM) values ('%1')").arg(++n)), 0);
    }
    EXPECT_TRUE(server.output().contains(QLatin1String("hung up during a call")));
}

// The statement may run for an hour and the handshake take ten minutes: the server stops at
// once all the same, every call interrupted rather than abandoned.
TEST_F(ServerOnTheNetwork, SigtermStopsTheServerDuringARunawayStatement)
{
    start(QStringLiteral("sql_read_seconds=3600\nhandshake_timeout_ms=600000"));
    RawPeer peer = signedOnPeer();
    peer.send(callFrame(QStringLiteral("GetSearchData"), {QString(), Runaway, QCborValue(QCborValue::Null)}));
    RawPeer waiting = RawPeer::connectTo(server.port());   // and a connection in its handshake
    EXPECT_TRUE(runs());
    EXPECT_TRUE(server.terminate(WaitMs));
    EXPECT_TRUE(peer.closedByPeer());
    const QString log = server.output();
    EXPECT_TRUE(log.contains(QLatin1String("stopped"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("abandoned"))) << log.toStdString();
}

TEST_F(ServerOnTheNetwork, IdleSessionsAreClosedAfterTheSetTime)
{
    start(QStringLiteral("idle_timeout_ms=400"));
    Rpc::Client idle;
    open(idle);
    EXPECT_EQ(echo(idle, QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_TRUE(waitUntil([&] { return !idle.stillConnected(); }));
}

// Connections at the login window are served without a thread of their own, however their
// calls come: whole, a byte at a time, or several in one write. The thread starts with the
// sign-on and ends with the connection.
TEST_F(ServerOnTheNetwork, ConnectionsBeforeSignOnCostNoThreadUntilTheirSignOn)
{
    start();
    const qint64 threads = statusKb(pid, "Threads");
    const QByteArray echo1 = callFrame(QStringLiteral("EchoString"), {QStringLiteral("一")});
    const QByteArray echo2 = callFrame(QStringLiteral("EchoString"), {QStringLiteral("二")});
    struct Case
    {
        const char *name;
        std::function<void(RawPeer &)> send;
        int answers;
    };
    const Case cases[] = {
        {"whole", [&](RawPeer &p) { p.send(echo1); }, 1},
        {"a byte at a time", [&](RawPeer &p) {
             for (char b : echo1) {
                 p.send(QByteArray(1, b));
                 std::this_thread::sleep_for(2ms);
             }
         }, 1},
        {"two calls in one write", [&](RawPeer &p) { p.send(echo1 + echo2); }, 2},
    };
    std::list<RawPeer> atLogin;
    for (int round = 0; round < 10; ++round)
        for (const Case &k : cases) {
            SCOPED_TRACE(k.name);
            RawPeer &peer = atLogin.emplace_back(RawPeer::connectTo(server.port()));
            peer.authenticate(Till, ServerProcess::password());
            k.send(peer);
            EXPECT_EQ(peer.readFrame().toArray().at(3).toString(), QStringLiteral("一"));
            if (k.answers == 2) {
                EXPECT_EQ(peer.readFrame().toArray().at(3).toString(), QStringLiteral("二"));
            }
        }
    EXPECT_EQ(statusKb(pid, "Threads"), threads);

    // A frame before sign-on larger than any the login window sends closes its connection.
    RawPeer large = RawPeer::connectTo(server.port());
    large.authenticate(Till, ServerProcess::password());
    large.send(callFrame(QStringLiteral("EchoString"), {QString(300 * 1024, QLatin1Char('x'))}));
    EXPECT_TRUE(large.closedByPeer());

    for (RawPeer &peer : atLogin) {
        peer.send(callFrame(QStringLiteral("czydl"), {QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()}));
        EXPECT_EQ(peer.readFrame().toArray().at(3).toInteger(-1), 5);
    }
    EXPECT_EQ(statusKb(pid, "Threads"), threads + qint64(atLogin.size()));
    atLogin.clear();
    EXPECT_TRUE(waitUntil([&] { return statusKb(pid, "Threads") == threads; }));
}

// Without an operator a connection may stay silent for a shorter time than a signed-on till;
// the till at its login window reconnects silently at its next call.
TEST_F(ServerOnTheNetwork, AConnectionWithoutAnOperatorIsClosedSoonerThanASignedOnOne)
{
    start(QStringLiteral("not_signed_on_idle_ms=300"));
    Rpc::Client signedOn, atLogin;
    open(signedOn);
    signOn(signedOn);
    open(atLogin);
    EXPECT_EQ(echo(atLogin, QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_TRUE(waitUntil([&] { return !atLogin.stillConnected(); }));
    EXPECT_TRUE(signedOn.stillConnected());
    EXPECT_EQ(echo(signedOn, QStringLiteral("b")), QStringLiteral("b"));
}

// Each flood is held open while tills sign on, and is larger than every budget together:
// connections past the handshake without an operator, and silent handshakes from other
// addresses and from the tills' own. None of them takes the place of a signed-on session.
TEST_F(ServerOnTheNetwork, FloodsBeforeSignOnNeverTakeThePlaceOfSignedOnTills)
{
    start(QStringLiteral("max_connections=40\nmax_handshakes=4\nmax_handshakes_per_address=2\n"
                         "max_not_signed_on=4\nmax_not_signed_on_per_address=2\nhandshake_timeout_ms=600000"));
    raiseOwnDescriptorLimit(4096);
    struct Flood
    {
        const char *name;
        bool pastHandshake;
        std::vector<const char *> from;
    };
    const Flood floods[] = {
        {"idle past the handshake, from the tills' address", true, {"127.0.0.1"}},
        {"silent handshakes from other addresses", false, {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}},
        {"silent handshakes from the tills' address", false, {"127.0.0.1"}},
    };
    Rpc::Client before;
    open(before);
    signOn(before);
    for (const Flood &f : floods) {
        SCOPED_TRACE(f.name);
        std::list<RawPeer> flood;
        for (size_t i = 0; i < 60; ++i) {
            flood.push_back(RawPeer::connectTo(server.port(), f.from[i % f.from.size()]));
            if (f.pastHandshake)
                flood.back().authenticate(Till, ServerProcess::password());
        }
        std::list<Rpc::Client> tills(5);
        for (Rpc::Client &till : tills) {
            try {
                open(till);
                signOn(till);
            } catch (const Rpc::RpcError &e) {
                ADD_FAILURE() << e.message().toStdString();
            }
        }
        EXPECT_EQ(echo(before, QStringLiteral("still")), QStringLiteral("still"));
        EXPECT_EQ(echo(tills.front(), QStringLiteral("here")), QStringLiteral("here"));
    }
}

// What the calls of all connections hold at once stays within the memory budget plus a fixed
// margin: large answers to readers that take nothing of them, large echoes at once, and a
// runaway query, all together. Small calls are answered meanwhile; a large one may be refused
// with a clear text or wait its turn.
TEST_F(ServerOnTheNetwork, CallsOfAllConnectionsStayWithinTheMemoryBudget)
{
    constexpr qint64 BudgetMb = 64;
    start(QStringLiteral("call_memory_mb=%1\ntransfer_timeout_ms=3000").arg(BudgetMb));
    Rpc::Client till;
    open(till);
    signOn(till);
    getSearchData(till, QStringLiteral("select * from Users"));
    const qint64 baseKb = statusKb(pid, "VmHWM");

    // Some 30 MB of answer each, to readers that read nothing.
    const QString large = QStringLiteral(
        "with recursive d(n, s) as (select 0, 'xxxxxxxxxx' union all select n + 1, s || s from d where n < 17), "
        "k(i) as (select 1 union all select i + 1 from k where i < 24) select i, s from k, d where n = 17");
    std::list<RawPeer> readers;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(signedOnPeer());
        readers.back().send(callFrame(QStringLiteral("GetSearchData"), {QString(), large, QCborValue(QCborValue::Null)}));
    }
    std::atomic<int> echoed{0}, refused{0};
    std::vector<std::thread> echoes;
    for (int i = 0; i < 3; ++i)
        echoes.emplace_back([&] {
            const QString text(16 * 1024 * 1024, QLatin1Char('e'));
            try {
                Rpc::Client c;
                open(c);
                echo(c, text) == text ? ++echoed : ++refused;
            } catch (const Rpc::RpcError &) {
                ++refused;
            } catch (const Rpc::RemoteError &) {
                ++refused;
            }
        });
    QString resultStr;
    EXPECT_TRUE(getSearchData(till, QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) "
                                                   "select x, 'a row of the runaway query, some fifty bytes long' from c"),
                              &resultStr).isUndefined());
    EXPECT_TRUE(resultStr.contains(QStringLiteral("上限"))) << resultStr.toStdString();
    EXPECT_EQ(echo(till, QStringLiteral("营业中")), QStringLiteral("营业中"));
    for (std::thread &t : echoes)
        t.join();
    EXPECT_EQ(echoed + refused, 3);
    readers.clear();
    EXPECT_EQ(echo(till, QStringLiteral("still")), QStringLiteral("still"));

    const qint64 grownKb = statusKb(pid, "VmHWM") - baseKb;
    std::cout << "[ net ] server peak memory grew by " << grownKb / 1024 << " MiB with a budget of " << BudgetMb
              << " MB (" << echoed << " of 3 large echoes answered)\n";
    // Page caches, socket buffers, uncharged small calls and the room each call takes ahead of its
    // rows; a loaded machine has seen some 130 MiB of it. Without the budget the peak grew by 700 MiB.
    EXPECT_LT(grownKb, (BudgetMb + 192) * 1024 + QuarantineKb);
}

// A peer whose statements keep running into their time limit waits a growing pause before
// its next one (here longer than the test), connecting again or not; other peers' statements
// and tills' writes go on meanwhile.
TEST_F(ServerOnTheNetwork, StatementsThatKeepHittingTheirLimitArePausedNotSentAgainAtFullSpeed)
{
    start(QStringLiteral("sql_write_seconds=1\nsql_limit_pause_ms=600000"));
    const QString &runaway = RunawayUpdate;
    RawPeer first = signedOnPeer();
    first.send(callFrame(QStringLiteral("Exe_SQL"), {QString(), runaway}));
    const QCborArray stopped = first.readFrame().toArray();
    EXPECT_NE(stopped.at(3).toInteger(0), 0);
    EXPECT_TRUE(stopped.at(2).toArray().at(0).toString().contains(QStringLiteral("时限"))) << stopped.toCborValue().toDiagnosticNotation().toStdString();

    RawPeer again = signedOnPeer();   // the same address, a new connection
    again.send(callFrame(QStringLiteral("Exe_SQL"), {QString(), runaway}));
    RawPeer other = signedOnPeer("127.0.0.2");
    other.send(callFrame(QStringLiteral("Exe_SQL"), {QString(), QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')")}));
    EXPECT_EQ(other.readFrame().toArray().at(3).toInteger(-1), 0);
    other.send(callFrame(QStringLiteral("Exe_SQL"), {QString(), runaway}));   // not paused
    EXPECT_TRUE(other.readFrame().toArray().at(2).toArray().at(0).toString().contains(QStringLiteral("时限")));
    // Twice the statement's limit without an answer: the statement has not run.
    pollfd p{again.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 2000), 0);
}

// Tills that keep signing on (open and czydl) while something goes on, and signed-on tills
// that keep reading; what they met, and the server's threads, descriptors and peak memory.
struct HonestLoad
{
    int tried = 0, worked = 0;
    long readsAsked = 0, readsAnswered = 0;
    qint64 threads = 0, descriptors = 0, peakKb = 0;
    std::string lastFailure;
};

class ServerUnderFlood : public ServerOnTheNetwork
{
protected:
    // A fixed number of reads by each signed-on till: how many were answered (a starved till's
    // call runs out of its time and is not).
    long answeredReads(std::vector<std::unique_ptr<Rpc::Client>> &signedOn, int readsEach)
    {
        std::atomic<long> reads{0};
        std::vector<std::thread> readers;
        for (auto &c : signedOn)
            readers.emplace_back([&, c = c.get()] {
                for (int i = 0; i < readsEach; ++i)
                    if (!getSearchData(*c, QStringLiteral("select id, U_Name from Users")).isUndefined())
                        ++reads;
            });
        for (std::thread &t : readers)
            t.join();
        return reads;
    }
    std::vector<std::unique_ptr<Rpc::Client>> signedOnTills(int n)
    {
        std::vector<std::unique_ptr<Rpc::Client>> tills;
        for (int i = 0; i < n; ++i) {
            tills.push_back(std::make_unique<Rpc::Client>());
            open(*tills.back());
            signOn(*tills.back());
        }
        return tills;
    }
    // Runs the honest tills (a fixed number of sign-ons and of reads), with `flood` running on
    // threads of its own.
    HonestLoad duringFlood(std::vector<std::unique_ptr<Rpc::Client>> &signedOn, int rounds,
                           int floodThreads, const std::function<void(int, std::atomic<bool> &)> &flood)
    {
        HonestLoad load;
        std::atomic<bool> flooding{true};
        std::vector<std::thread> attackers;
        // The flood's own work stands for another machine's: it takes no processor time from
        // the tills and the server here.
        for (int i = 0; i < floodThreads; ++i)
            attackers.emplace_back([&, i] {
                ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
                flood(i, flooding);
            });
        std::this_thread::sleep_for(300ms);   // the flood is under way
        flood::PeakSampler peaks(pid);
        std::mutex m;
        std::vector<std::thread> tills;
        for (int t = 0; t < 2; ++t)
            tills.emplace_back([&] {
                for (int round = 0; round < rounds; ++round) {
                    bool ok = false;
                    std::string why;
                    try {
                        Rpc::Client c;
                        c.setCallTimeout(15000);
                        open(c);
                        QCborArray p{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
                        ok = c.call(QStringLiteral("czydl"), p).toInteger(-1) == 5;
                    } catch (const PlatformError &e) {
                        why = e.message().toStdString();
                    } catch (const std::exception &e) {
                        why = e.what();
                    }
                    std::lock_guard lock(m);
                    ++load.tried;
                    load.worked += ok ? 1 : 0;
                    if (!ok)
                        load.lastFailure = why;
                    std::this_thread::sleep_for(20ms);
                }
            });
        load.readsAsked = long(signedOn.size()) * rounds * 20;
        load.readsAnswered = answeredReads(signedOn, rounds * 20);
        for (std::thread &t : tills)
            t.join();
        peaks.stop();
        load.threads = peaks.threads();
        load.descriptors = peaks.descriptors();
        flooding = false;
        for (std::thread &t : attackers)
            t.join();
        load.peakKb = statusKb(pid, "VmHWM");
        return load;
    }
};

// Connections past the handshake that never sign on, from the tills' own address and from 16
// others, four held by each of the flood's threads and each re-opened as the server closes it:
// more than the budget many times over. Tills still sign on, signed-on tills keep reading, and
// the server's threads, descriptors and memory stay within what its budgets allow.
TEST_F(ServerUnderFlood, AChurningFloodBeforeSignOnLeavesTillsServedWithinFixedBounds)
{
    constexpr int NotSignedOn = 32, Handshakes = 64;
    start(QStringLiteral("max_not_signed_on=%1\nmax_handshakes=%2").arg(NotSignedOn).arg(Handshakes));
    raiseOwnDescriptorLimit(4096);
    auto signedOn = signedOnTills(2);
    const qint64 baseThreads = statusKb(pid, "Threads"), baseFds = descriptors(pid), baseKb = statusKb(pid, "VmHWM");

    std::vector<std::string> from = flood::otherAddresses(16);
    from.push_back("127.0.0.1");
    from.push_back("127.0.0.1");
    std::atomic<long> opened{0};
    const HonestLoad load = duringFlood(signedOn, 10, int(from.size()), [&](int i, std::atomic<bool> &on) {
        flood::churnPastHandshake(server.port(), from[size_t(i)], 4, Till, ServerProcess::password(), on, opened);
    });
    std::cout << "[ net ] flood of " << opened << " connections before sign-on: " << load.worked << "/" << load.tried
              << " sign-ons, reads " << load.readsAnswered << "/" << load.readsAsked << " answered, threads "
              << baseThreads << " -> " << load.threads << ", descriptors " << baseFds << " -> " << load.descriptors
              << ", peak memory +" << (load.peakKb - baseKb) / 1024 << " MiB\n";
    EXPECT_GT(opened, 2 * NotSignedOn) << "the flood was turned over";
    EXPECT_GE(load.tried, 2);
    // Newcomers race the flood for places pushed out, on a loaded machine.
    EXPECT_GE(load.worked, load.tried * 8 / 10) << load.lastFailure;
    // Without the budgets the signed-on tills' reads starved; every one is answered.
    EXPECT_EQ(load.readsAnswered, load.readsAsked);
    // No thread for a connection before sign-on: only the honest tills' once signed on, and
    // the few of them that have closed and whose threads are ending.
    EXPECT_LE(load.threads, baseThreads + 8);
    // Sockets in the handshake and past it; the honest tills' sockets and store files.
    EXPECT_LE(load.descriptors, baseFds + Handshakes + 2 * NotSignedOn + 2 * 4 + 8);
    EXPECT_LT(load.peakKb - baseKb, 150 * 1024 + QuarantineKb);

    Rpc::Client after;
    open(after);
    signOn(after);
}

// Canned ClientHellos on many churning connections, never continued: each costs the server a
// key exchange and a signature, and the flood nothing. The handshakes run on workers that take
// the peer addresses in turn, so tills elsewhere still sign on.
TEST_F(ServerUnderFlood, AFloodOfCannedClientHellosLeavesTillsSigningOn)
{
    start();
    raiseOwnDescriptorLimit(4096);
    auto signedOn = signedOnTills(1);
    const QByteArray hello = flood::cannedClientHello();
    ASSERT_GT(hello.size(), 100);
    const std::vector<std::string> from = flood::otherAddresses(16);
    std::atomic<long> sent{0};
    const HonestLoad load = duringFlood(signedOn, 10, 32, [&](int i, std::atomic<bool> &on) {
        flood::cannedHellos(server.port(), from[size_t(i) % from.size()], hello, on, sent);
    });
    std::cout << "[ net ] " << sent << " canned ClientHellos: " << load.worked << "/" << load.tried << " sign-ons\n";
    // Counts that a sanitized build on a loaded machine still reaches; what is judged is the share.
    EXPECT_GT(sent, 50);
    EXPECT_GE(load.tried, 2);
    EXPECT_GE(load.worked, load.tried * 9 / 10) << load.lastFailure;
}

// A shop's tills behind one router (or the server's own machine running a till) start together
// after a power cut: every one signs on.
TEST_F(ServerOnTheNetwork, TheTillsOfOneShopStartingTogetherAllSignOn)
{
    start();
    constexpr int Tills = 16;
    std::atomic<int> ready{0}, worked{0};
    std::vector<std::thread> tills;
    for (int i = 0; i < Tills; ++i)
        tills.emplace_back([&] {
            ++ready;
            while (ready < Tills)
                std::this_thread::yield();
            try {
                Rpc::Client c;
                open(c);
                QCborArray p{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
                worked += c.call(QStringLiteral("czydl"), p).toInteger(-1) == 5 ? 1 : 0;
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
        });
    for (std::thread &t : tills)
        t.join();
    EXPECT_EQ(worked, Tills);
}

// A peer is an operator on an address: another operator signed on at a paused peer's address
// (a second till behind the same router) is not paused, and its statements that keep within
// their limit do not clear the peer's pause.
TEST_F(ServerOnTheNetwork, AnotherOperatorAtAPausedPeersAddressIsNeitherPausedNorClearsIt)
{
    start(QStringLiteral("sql_write_seconds=1\nsql_limit_pause_ms=600000"));
    RawPeer admin = signedOnPeer();
    admin.send(callFrame(QStringLiteral("AddOperator"), {QStringLiteral("9"), QStringLiteral("cashier"), QStringLiteral("pw"), QString(),
                                                         QString(), QString(), QString(), QString(), QStringLiteral("01"),
                                                         QStringLiteral("总店")}));
    ASSERT_EQ(admin.readFrame().toArray().at(3).toInteger(-1), 0);
    admin.send(callFrame(QStringLiteral("Exe_SQL"), {QString(), RunawayUpdate}));
    ASSERT_TRUE(admin.readFrame().toArray().at(2).toArray().at(0).toString().contains(QStringLiteral("时限")));

    RawPeer cashier = RawPeer::connectTo(server.port());
    cashier.authenticate(Till, ServerProcess::password());
    cashier.send(callFrame(QStringLiteral("czydl"), {QString(), QStringLiteral("cashier"), QStringLiteral("till"), 0, QStringLiteral("pw")}));
    ASSERT_EQ(cashier.readFrame().toArray().at(3).toInteger(-1), 0);
    const QByteArray calls[] = {
        callFrame(QStringLiteral("GetSearchData"), {QString(), QStringLiteral("select count(*) from Member"), QCborValue()}),
        callFrame(QStringLiteral("Exe_SQL"), {QString(), QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')")}),
    };
    for (const QByteArray &call : calls) {
        cashier.send(call);
        pollfd p{cashier.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 20000), 1) << "the other operator's call was held by the pause";
        EXPECT_EQ(cashier.readFrame().toArray().at(3).toInteger(-1), 0);
    }
    admin.send(callFrame(QStringLiteral("GetSearchData"), {QString(), QStringLiteral("select 1"), QCborValue()}));
    pollfd p{admin.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 2000), 0) << "the other operator's statements cleared the pause";
}

// The pause falls on the peer, not on each of its connections: the statements its
// connections send together after a statement ran into its limit start one pause apart.
TEST_F(ServerOnTheNetwork, APausedPeersConnectionsWaitOnePauseApart)
{
    constexpr int PauseMs = 1500;
    start(QStringLiteral("sql_write_seconds=1\nsql_limit_pause_ms=%1\nsql_limit_pause_max_ms=%1").arg(PauseMs));
    RawPeer first = signedOnPeer(), second = signedOnPeer();
    first.send(callFrame(QStringLiteral("Exe_SQL"), {QString(), RunawayUpdate}));
    ASSERT_TRUE(first.readFrame().toArray().at(2).toArray().at(0).toString().contains(QStringLiteral("时限")));
    const auto hit = std::chrono::steady_clock::now();
    const QByteArray quick = callFrame(QStringLiteral("GetSearchData"), {QString(), QStringLiteral("select 1"), QCborValue()});
    first.send(quick);
    second.send(quick);
    EXPECT_EQ(first.readFrame().toArray().at(3).toInteger(-1), 0);
    EXPECT_EQ(second.readFrame().toArray().at(3).toInteger(-1), 0);
    // Side by side both would be answered one pause after the statement stopped.
    EXPECT_GE(std::chrono::steady_clock::now() - hit, std::chrono::milliseconds(PauseMs * 3 / 2));
}

// Guessers from as many addresses as there are sign-on workers, several connections each and
// each re-opened once answered, keep a wrong password's pause running on every address and on
// the operator they guess. The pauses hold neither a worker nor a store: a till elsewhere
// signs on again and again before any guess is answered, and every guess is still answered
// only after its pause. A call sent on the same connection behind a wrong password is
// answered after it.
TEST_F(ServerOnTheNetwork, WrongPasswordsBeingPausedHoldUpNoOtherSignOn)
{
    constexpr int PauseMs = 8000, Workers = 4;
    server.setSetting(QStringLiteral("fail_pause_ms"), QString::number(PauseMs));
    server.setSetting(QStringLiteral("fail_pause_max_ms"), QString::number(PauseMs));
    start(QStringLiteral("before_sign_on_stores=%1").arg(Workers));
    {
        RawPeer admin = signedOnPeer();
        admin.send(callFrame(QStringLiteral("AddOperator"), {QStringLiteral("9"), QStringLiteral("cashier"), QStringLiteral("pw"), QString(),
                                                             QString(), QString(), QString(), QString(), QStringLiteral("01"),
                                                             QStringLiteral("总店")}));
        ASSERT_EQ(admin.readFrame().toArray().at(3).toInteger(-1), 0);
    }
    const auto czydl = [](int seq, const QString &name, const QString &password) {
        return framed(QCborArray{seq, QStringLiteral("TServerMethods1.czydl"),
                                 QCborArray{QString(), name, QStringLiteral("till"), 0, password}});
    };
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done{false};
    std::atomic<int> guessesAnswered{0};
    std::atomic<qint64> quickestGuessMs{LLONG_MAX};
    std::vector<std::thread> guessers;
    const std::vector<std::string> from = flood::otherAddresses(Workers);
    for (int i = 0; i < 3 * Workers; ++i)
        guessers.emplace_back([&, i] {
            for (int k = 0; !done; ++k) {
                RawPeer g = RawPeer::connectTo(server.port(), from[size_t(i % Workers)].c_str());
                g.authenticate(Till, ServerProcess::password());
                const auto sent = Clock::now();
                g.send(czydl(1, QStringLiteral("cashier"), QStringLiteral("guess%1").arg(k)));
                pollfd p{g.fd(), POLLIN, 0};
                while (!done && ::poll(&p, 1, 100) == 0) {
                }
                if (done)
                    return;   // hangs up
                const QCborArray reply = g.readFrame().toArray();
                EXPECT_EQ(reply.at(3).toInteger(-1), 2) << reply.toCborValue().toDiagnosticNotation().toStdString();
                const qint64 took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
                qint64 quickest = quickestGuessMs;
                while (took < quickest && !quickestGuessMs.compare_exchange_weak(quickest, took)) {
                }
                ++guessesAnswered;
            }
        });
    // An unknown name, and behind it on the same connection a call of the login window.
    RawPeer pipelined = RawPeer::connectTo(server.port(), "127.0.0.9");
    pipelined.authenticate(Till, ServerProcess::password());
    const auto pipelinedSent = Clock::now();
    pipelined.send(czydl(1, QStringLiteral("nobody"), QStringLiteral("x"))
                   + framed(QCborArray{2, QStringLiteral("TServerMethods1.EchoString"), QCborArray{QStringLiteral("next")}}));
    std::this_thread::sleep_for(1s);   // every guesser's first call is in

    for (int round = 0; round < 4; ++round) {
        Rpc::Client honest;
        open(honest);
        signOn(honest);
        EXPECT_EQ(guessesAnswered, 0) << "sign-on " << round + 1 << " waited for the guesses' pauses";
    }

    const QCborArray first = pipelined.readFrame().toArray();
    EXPECT_GE(Clock::now() - pipelinedSent, std::chrono::milliseconds(PauseMs));
    EXPECT_EQ(first.at(0).toInteger(), 1);
    EXPECT_EQ(first.at(3).toInteger(-1), 1);
    const QCborArray second = pipelined.readFrame().toArray();
    EXPECT_EQ(second.at(0).toInteger(), 2);
    EXPECT_EQ(second.at(3).toString(), QStringLiteral("next"));

    EXPECT_TRUE(waitUntil([&] { return guessesAnswered > 0; }));
    done = true;
    for (std::thread &g : guessers)
        g.join();
    EXPECT_GE(quickestGuessMs, PauseMs);
}

TEST_F(ServerOnTheNetwork, BadNetworkSettingsAreNamed)
{
    addSettings(server, QStringLiteral("max_connections_per_address=many"));
    EXPECT_FALSE(server.start());
    EXPECT_TRUE(server.log().contains(QLatin1String("max_connections_per_address"))) << server.log().toStdString();
}

TEST_F(ServerOnTheNetwork, WhatAPeerSendsCannotForgeALogLine)
{
    start();
    const QString forged = QStringLiteral("127.0.0.9:1 dropped: admin signed on");
    RawPeer peer = RawPeer::connectTo(server.port());
    peer.readFrame();
    const QString user = QStringLiteral("till\nrpc: ") + forged;
    peer.send(framed(QCborArray{user, QByteArray(Rpc::NonceSize, 'x')}));   // a wrong proof
    EXPECT_FALSE(peer.readFrame().toArray().at(0).toInteger() == 0);
    peer.closedByPeer();
    const QString log = server.output();
    EXPECT_TRUE(log.contains(QStringLiteral("user till\\nrpc: ") + forged)) << log.toStdString();
    const QRegularExpression forgedLine(QStringLiteral("^rpc: 127\\.0\\.0\\.9"), QRegularExpression::MultilineOption);
    EXPECT_FALSE(log.contains(forgedLine)) << log.toStdString();
}

} // namespace
