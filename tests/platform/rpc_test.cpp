/*
 * Exercises the RPC layer end to end over loopback: a Server built from a session factory and a
 * password, Clients that sign on and call methods, raw peers that write hand-made frames, and fake
 * servers that answer as a foreign or broken peer would. A connection is greeted with an array
 * whose third item is a nonce, and signs on with [user, proof]. The factory then makes a Session
 * whose call() gets the method name without its TServerMethods1. prefix and may rewrite its
 * parameters in place. Global atomics let the tests watch calls running on the server's threads.
 * The later tests check the CBOR value converters and the frame encoder against Qt's own encoding.
 */
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "platform/rpc/Wire.h"

#include "RawPeer.h"

#include <QCborMap>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <QUrl>
#include <QUuid>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace rawpeer;

// The server fixture and every client share this password. Clients send only a proof built from
// it, as ChecksTheReplyAndNeverSendsThePassword shows.
const QString Password = QStringLiteral("session-secret");
// The user sent at sign-on, which Who answers back.
const QString User = QStringLiteral("qzorin-0123456789ABCDEF0123456789ABCDEF");

// n bytes that differ from those of another seed at every offset.
QByteArray patterned(qsizetype n, int seed)
{
    // Byte i is i*7 + (i >> 12) + seed, kept to 8 bits. With seed 1, byte 0 is 1 and byte 1 is 8.
    // The i >> 12 term adds one every 4096 bytes, so 4 KiB blocks are not copies of one another.
    // At any offset two seeds differ only by their difference.
    QByteArray b(n, Qt::Uninitialized);
    char *bytes = b.data();
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char(i * 7 + (i >> 12) + seed);
    return b;
}

// Counts interrupt() calls over all sessions. Only AHangUpInterruptsTheRunningCall resets it.
std::atomic<int> g_interrupts{0};
// True while a Spin call runs on a server thread.
std::atomic<bool> g_spinning{false};
// The number of Sleep calls under way.
std::atomic<int> g_sleeping{0};

// A tiny method table: enough to see every path of the dispatcher.
class TestSession : public Rpc::Session
{
public:
    // Each session keeps the user it was made for, which Who returns.
    explicit TestSession(QString user) : m_user(std::move(user)) {}

    // May be called while Spin runs on another thread, hence the atomic flag that Spin polls.
    void interrupt() override
    {
        ++g_interrupts;
        m_interrupted = true;
    }

    // params is in-out: what is left in it goes back to the client, as Swap shows. A throw reaches
    // the caller as a remote error and leaves the connection open.
    QCborValue call(const QString &method, QCborArray &params, const Rpc::CallInfo &) override
    {
        if (method == QLatin1String("EchoString"))
            return params.at(0);
        if (method == QLatin1String("Who"))
            return m_user;
        if (method == QLatin1String("Swap")) {   // two in-out texts
            const QCborValue first = params.at(0);
            params[0] = params.at(1);
            params[1] = first;
            return 7;
        }
        if (method == QLatin1String("Packet"))   // in-out packet, answers its size
            return qint64(RpcValue::toPacket(params.at(0)).size());
        // The PlatformError's message reaches the client unchanged in its RemoteError.
        if (method == QLatin1String("Fail"))
            throw PlatformError(params.at(0).toString());
        if (method == QLatin1String("StdFail"))
            throw std::runtime_error("plain std failure");
        // A thrown value that is not an exception reaches the client as a generic message that
        // names the method.
        if (method == QLatin1String("ThrowInt"))
            throw 42;
        // The sleep ignores interrupt(), so a stop has to give up waiting for it.
        if (method == QLatin1String("Sleep")) {   // deaf to interrupts, as a lock wait is
            ++g_sleeping;
            std::this_thread::sleep_for(std::chrono::milliseconds(params.at(0).toInteger()));
            --g_sleeping;
            return QCborValue();
        }
        if (method == QLatin1String("Spin")) {    // a runaway statement: runs until interrupted
            m_interrupted = false;
            g_spinning = true;
            // The 120 s cap ends a Spin that is never interrupted.
            const auto until = std::chrono::steady_clock::now() + 120s;
            while (!m_interrupted && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            g_spinning = false;
            // Spin fails either way, so its caller always gets an error.
            throw PlatformError(QStringLiteral("interrupted"));
        }
        if (method == QLatin1String("Blob"))
            return QByteArray(params.at(0).toInteger(), 'b');
        // With n = 10 the first out-packet is 10 bytes of seed 1, the second is 100 bytes of seed
        // 2, and the result is 10 / 2 + 1 = 6 bytes of seed 3.
        if (method == QLatin1String("Packets")) {   // [n, _] -> two packets out and one as the result
            const qsizetype n = params.at(0).toInteger();
            params[0] = RpcValue::fromPacket(patterned(n, 1));
            params[1] = RpcValue::fromPacket(patterned(100, 2));
            return RpcValue::fromPacket(patterned(n / 2 + 1, 3));
        }
        // Any other name ends here, with a message naming it.
        throw PlatformError(QStringLiteral("没有方法 %1").arg(method));
    }

private:
    QString m_user;
    std::atomic<bool> m_interrupted{false};
};

// The server calls this at sign-on with the user. A throw refuses the login, and its message
// becomes the client's error.
std::unique_ptr<Rpc::Session> makeSession(const QString &user)
{
    if (user == QLatin1String("banned"))
        throw PlatformError(QStringLiteral("这个终端已被停用"));
    return std::make_unique<TestSession>(user);
}

class RpcSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 500 ms handshake timeout keeps the silent-peer test short.
        server.setHandshakeTimeout(500);
        // Port 0 lets the system pick a free port, read back with port().
        server.listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_NE(server.port(), 0);
    }
    void open(Rpc::Client &c, const QString &user = User)
    {
        // The last argument, 30000, is the open timeout in milliseconds.
        c.open(QStringLiteral("127.0.0.1"), server.port(), user, Password, 30000);
    }
    QCborValue echo(Rpc::Client &c, const QString &text)
    {
        QCborArray params{text};
        return c.call(QStringLiteral("EchoString"), params);
    }
    // The server notices a closed connection on its own threads, so the count is polled until it
    // reaches n rather than read once.
    bool connectionsDropTo(int n) { return waitUntil([&] { return server.connectionCount() == n; }); }

    Rpc::Server server{makeSession, Password};
};

TEST_F(RpcSession, EchoAndInOutParameters)
{
    Rpc::Client c;
    open(c);
    EXPECT_TRUE(c.isOpen());
    // Chinese text and empty text both come back unchanged.
    EXPECT_EQ(echo(c, QStringLiteral("会员管理系统")), QCborValue(QStringLiteral("会员管理系统")));
    EXPECT_EQ(echo(c, QString()), QCborValue(QString()));

    QCborArray params{QStringLiteral("a"), QStringLiteral("b")};
    // Swap's result, 7, and its rewritten parameters both come back to the caller.
    EXPECT_EQ(c.call(QStringLiteral("Swap"), params), QCborValue(7));
    EXPECT_EQ(params, (QCborArray{QStringLiteral("b"), QStringLiteral("a")}));

    QCborArray none;
    EXPECT_EQ(c.call(QStringLiteral("Who"), none), QCborValue(User));
    // One client, one connection on the server.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(RpcSession, ListensAndConnectsByAddressOrName)
{
    // listen throws RpcError both for a port already taken and for a name that does not resolve.
    Rpc::Server clash(makeSession, Password);
    EXPECT_THROW(clash.listen(QStringLiteral("127.0.0.1"), server.port()), Rpc::RpcError);
    EXPECT_THROW(clash.listen(QStringLiteral("no-such-host.invalid"), 0), Rpc::RpcError);

    Rpc::Client c;
    // Opening by the name localhost reaches the server listening on 127.0.0.1.
    c.open(QStringLiteral("localhost"), server.port(), User, Password, 30000);
    EXPECT_EQ(echo(c, QStringLiteral("x")), QCborValue(QStringLiteral("x")));

    struct Case { const char *listen, *connect; } cases[] = {{"::1", "::1"}, {"", "127.0.0.1"}, {"::", "::1"}, {"::", "127.0.0.1"}};
    for (const Case &k : cases) {
        Rpc::Server other(makeSession, Password);
        other.listen(QString::fromLatin1(k.listen), 0);
        Rpc::Client oc;
        oc.open(QString::fromLatin1(k.connect), other.port(), User, Password, 30000);
        EXPECT_EQ(echo(oc, QStringLiteral("y")), QCborValue(QStringLiteral("y"))) << k.listen;
    }
}

TEST_F(RpcSession, RemoteErrorsKeepTheConnection)
{
    Rpc::Client c;
    open(c);
    struct Case { const char *method; QString expected; } cases[] = {
        {"Fail", QStringLiteral("会员卡号不存在")},
        {"StdFail", QStringLiteral("plain std failure")},
        {"ThrowInt", QStringLiteral("服务器方法 ThrowInt 出现未知错误")},
        {"NoSuchMethod", QStringLiteral("没有方法 NoSuchMethod")},
    };
    // Each failing method raises a RemoteError with its own message. The same client then carries
    // on with the next call.
    for (const Case &k : cases) {
        QCborArray params{QStringLiteral("会员卡号不存在")};
        try {
            c.call(QString::fromLatin1(k.method), params);
            ADD_FAILURE() << k.method << " did not raise";
        } catch (const Rpc::RemoteError &e) {
            EXPECT_EQ(e.message(), k.expected);
        }
        EXPECT_TRUE(c.isOpen());
        EXPECT_EQ(echo(c, QStringLiteral("still here")), QCborValue(QStringLiteral("still here")));
    }
}

TEST_F(RpcSession, RefusedLoginGivesTheReasonAndOthersKeepWorking)
{
    Rpc::Client good;
    open(good);
    // A wrong password and an empty one get the same reason. The banned user gets the factory's
    // message.
    struct Case { QString user, password, reason; } cases[] = {
        {User, QStringLiteral("wrong"), QStringLiteral("会话密码不正确，连接被拒绝")},
        {User, QString(), QStringLiteral("会话密码不正确，连接被拒绝")},
        {QStringLiteral("banned"), Password, QStringLiteral("这个终端已被停用")},
    };
    for (const Case &k : cases) {
        Rpc::Client bad;
        try {
            bad.open(QStringLiteral("127.0.0.1"), server.port(), k.user, k.password, 30000);
            ADD_FAILURE() << "login accepted";
        } catch (const Rpc::RpcError &e) {
            EXPECT_EQ(e.message(), k.reason);
        }
        EXPECT_FALSE(bad.isOpen());
        // The refused connection is closed on the server, which leaves only the good client's.
        EXPECT_TRUE(connectionsDropTo(1));
        EXPECT_EQ(echo(good, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
    }
}

TEST_F(RpcSession, BrokenPeerLosesOnlyItsOwnConnection)
{
    Rpc::Client good;
    open(good);

    // Random bytes from a fixed seed, the same on every run.
    QByteArray random(256, Qt::Uninitialized);
    QRandomGenerator gen(20240611);
    gen.generate(reinterpret_cast<quint32 *>(random.data()), reinterpret_cast<quint32 *>(random.data() + random.size()));
    // A well-formed call, [seq, full method name, params]. The cases below send it cut short, and
    // the end of the test sends it whole.
    const QByteArray call = QCborValue(QCborArray{1, QStringLiteral("TServerMethods1.EchoString"), QCborArray{1}}).toCbor();

    // authenticated says whether the peer signs on before sending its bytes. thenShutdown closes
    // its sending side afterwards, so the server sees a cut-off frame end.
    struct Case { const char *name; bool authenticated; QByteArray bytes; bool thenShutdown = false; } cases[] = {
        {"random bytes instead of a login", false, random},
        {"login of the wrong shape", false, framed(QCborArray{42})},
        {"oversized login frame", false, framed(QByteArray(70 * 1024, 'x'))},
        {"random bytes", true, random},
        {"random bytes in a frame", true, framed(random)},
        {"length over the limit", true, QByteArray::fromHex("ffffffff") + random},
        {"length one over 64 MiB", true, QByteArray::fromHex("04000001")},
        {"empty frame", true, framed(QByteArray())},
        {"not CBOR", true, framed(QByteArray::fromHex("ff"))},
        {"two values in one frame", true, framed(QByteArray::fromHex("0102"))},
        {"array claiming 2^64 items", true, framed(QByteArray::fromHex("9bffffffffffffffff"))},
        {"text claiming 4 GiB", true, framed(QByteArray::fromHex("7affffffff41"))},
        {"truncated call, then close", true, framed(call).left(10), true},
        {"reply instead of a call", true, framed(QCborArray{1, 0, QCborArray{}, QCborValue()})},
        {"call with text seq", true, framed(QCborArray{QStringLiteral("1"), QStringLiteral("TServerMethods1.EchoString"), QCborArray{}})},
        {"map envelope", true, framed(QCborMap{{QStringLiteral("seq"), 1}})},
        {"bare text", true, framed(QCborValue(QStringLiteral("hello")))},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RawPeer peer = RawPeer::connectTo(server.port());
        // A peer that does not sign on reads the greeting first, so its bytes stand where a login
        // would.
        if (k.authenticated)
            peer.authenticate(User, Password);
        else
            peer.readFrame();   // the server's greeting
        // Two connections: the good client's and this peer's.
        EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 2; }));
        peer.send(k.bytes);
        if (k.thenShutdown)
            peer.shutdownWrite();
        // The server closes the peer without answering, and the good client still gets replies.
        EXPECT_TRUE(peer.closedByPeer());
        EXPECT_TRUE(connectionsDropTo(1));
        EXPECT_EQ(echo(good, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
    }

    // A well-formed call on a raw connection is answered: the cases above fail on their bytes.
    RawPeer peer = RawPeer::connectTo(server.port());
    peer.authenticate(User, Password);
    peer.send(framed(call));
    // The reply has the form [seq, 0, out-params, result]: seq 1, params unchanged, and the echoed
    // 1 as the result.
    EXPECT_EQ(peer.readFrame(), QCborValue(QCborArray{1, 0, QCborArray{1}, 1}));
}

TEST_F(RpcSession, SilentPeerIsDroppedAfterTheHandshakeTimeout)
{
    // The clock starts before the server's does: only a drop before the time can pass under it.
    const auto start = std::chrono::steady_clock::now();
    RawPeer peer = RawPeer::connectTo(server.port());
    EXPECT_TRUE(peer.readFrame().isArray());
    EXPECT_TRUE(peer.closedByPeer());
    // The peer is dropped only after the 500 ms handshake timeout has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(connectionsDropTo(0));
}

TEST_F(RpcSession, TwoThreadsUnderOneLockNeverInterleave)
{
    Rpc::Client c;
    open(c);
    // Two threads share one client under one lock, 500 calls each. Any answer that is not the
    // thread's own counts as wrong.
    std::mutex sessionLock;
    std::atomic<int> wrong{0};
    auto worker = [&](int id) {
        for (int i = 0; i < 500; ++i) {
            const QString mine = QStringLiteral("%1-%2").arg(id).arg(i);
            QCborArray params{mine, QString::number(i)};
            std::lock_guard lock(sessionLock);
            const QCborValue answer = id == 0 ? echo(c, mine) : c.call(QStringLiteral("Swap"), params);
            if (id == 0 ? answer != QCborValue(mine)
                        : params != QCborArray{QString::number(i), mine})
                ++wrong;
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(RpcSession, StoppedServerFailsTheCallAndARestartReconnects)
{
    Rpc::Client c;
    open(c);
    const quint16 port = server.port();
    // stop closes every connection before returning, so the count is 0 without waiting.
    server.stop();
    EXPECT_EQ(server.connectionCount(), 0);
    // The first call after the stop fails on the dead link and closes the client. The second is
    // refused at once.
    EXPECT_THROW(echo(c, QStringLiteral("x")), Rpc::RpcError);
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(echo(c, QStringLiteral("x")), Rpc::RpcError);   // closed: no call is made

    // The same port can be bound again straight after stop.
    server.listen(QStringLiteral("127.0.0.1"), port);   // same port, right away
    open(c);
    EXPECT_EQ(echo(c, QStringLiteral("back")), QCborValue(QStringLiteral("back")));
}

TEST_F(RpcSession, CallTimeoutClosesTheConnection)
{
    Rpc::Client c;
    open(c);
    // A 100 ms call timeout against a 300 ms Sleep: the error names the timeout, and the client is
    // closed afterwards.
    c.setCallTimeout(100);
    QCborArray params{300};
    try {
        c.call(QStringLiteral("Sleep"), params);
        ADD_FAILURE() << "no timeout";
    } catch (const Rpc::RpcError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("100"))) << e.message().toStdString();
    }
    EXPECT_FALSE(c.isOpen());
}

TEST_F(RpcSession, LargePacketsTravelWholeAndTheLimitHolds)
{
    Rpc::Client c;
    open(c);
    // 20 MiB of patterned bytes go as an in-out packet. The server answers with its size, and the
    // packet comes back unchanged.
    const QByteArray packet = patterned(20 * 1024 * 1024, 0);
    QCborArray params{RpcValue::fromPacket(packet)};
    EXPECT_EQ(c.call(QStringLiteral("Packet"), params), QCborValue(packet.size()));
    EXPECT_EQ(RpcValue::toPacket(params.at(0)), packet);

    // A value of exactly MaxFrame bytes cannot fit in a frame along with its envelope.
    QCborArray tooBig{RpcValue::fromBytes(QByteArray(qsizetype(Rpc::MaxFrame), 'x'))};
    EXPECT_THROW(c.call(QStringLiteral("Packet"), tooBig), Rpc::RpcError);
    EXPECT_TRUE(c.isOpen());   // refused before a byte was sent
    EXPECT_EQ(echo(c, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
}

// Large packets of an answer are sent from their own buffers and read into the till's
// without a copy: the frame is still the very bytes of the answer's value, and what the till
// reads is what was sent, until its next call lets the reply go.
TEST_F(RpcSession, LargePacketRepliesAreSentAsTheirValueAndReadIdentically)
{
    // n = 3 × 1048576 + 5 = 3145733 bytes, so the result packet is 3145733 / 2 + 1 = 1572867
    // bytes.
    const qsizetype n = 3 * 1024 * 1024 + 5;
    // The reply as Qt would encode it: each packet is its bytes inside tag 24, encoded CBOR.
    const QCborValue expected(QCborArray{1, 0,
                                         QCborArray{QCborValue(QCborKnownTags::EncodedCbor, QCborValue(patterned(n, 1))),
                                                    QCborValue(QCborKnownTags::EncodedCbor, QCborValue(patterned(100, 2)))},
                                         QCborValue(QCborKnownTags::EncodedCbor, QCborValue(patterned(n / 2 + 1, 3)))});
    RawPeer raw = RawPeer::connectTo(server.port());
    raw.authenticate(User, Password);
    raw.send(framed(QCborArray{1, QStringLiteral("TServerMethods1.Packets"), QCborArray{n, QCborValue()}}));
    // readBody returns the raw reply body. Matching Qt's bytes shows that the server's own writer
    // produced the same encoding.
    EXPECT_TRUE(raw.readBody() == expected.toCbor());

    Rpc::Client c;
    open(c);
    QCborArray params{n, QCborValue()};
    const QCborValue result = c.call(QStringLiteral("Packets"), params);
    EXPECT_TRUE(RpcValue::toPacket(params.at(0)) == patterned(n, 1));
    EXPECT_TRUE(RpcValue::toPacket(params.at(1)) == patterned(100, 2));
    EXPECT_TRUE(RpcValue::toPacket(result) == patterned(n / 2 + 1, 3));

    // Sent on in the next call, a packet of the reply goes as its bytes.
    QCborArray again{params.at(0)};
    // A packet from the previous reply is passed straight on as the parameter of this call, and it
    // arrives whole.
    EXPECT_EQ(c.call(QStringLiteral("Packet"), again), QCborValue(n));
    EXPECT_TRUE(RpcValue::toPacket(again.at(0)) == patterned(n, 1));
    EXPECT_THROW(RpcValue::toPacket(result), Rpc::RpcError);   // its reply is let go
    EXPECT_EQ(echo(c, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
}

TEST_F(RpcSession, RepliesMayPassTheCallLimitUpToTheReplyLimit)
{
    Rpc::ServerLimits limits;
    // 90 × 1024 × 1024 = 94371840 bytes, the number the refusal below must contain.
    limits.replyLimit = 90u * 1024 * 1024;
    Rpc::Server big(makeSession, Password);
    big.setLimits(limits);
    big.listen(QStringLiteral("127.0.0.1"), 0);
    Rpc::Client c;
    c.open(QStringLiteral("127.0.0.1"), big.port(), User, Password, 30000);

    // Larger than MaxFrame by 10 MiB, yet under the 90 MiB reply limit, so it arrives whole.
    const qint64 over = qint64(Rpc::MaxFrame) + 10 * 1024 * 1024;
    QCborArray params{over};
    const QCborValue blob = c.call(QStringLiteral("Blob"), params);
    EXPECT_EQ(blob.toByteArray().size(), over);

    // 100 MiB is over the reply limit. The server refuses it as the method's error, and the
    // connection stays usable.
    QCborArray tooLarge{qint64(100) * 1024 * 1024};
    try {
        c.call(QStringLiteral("Blob"), tooLarge);
        ADD_FAILURE() << "a reply over the limit was sent";
    } catch (const Rpc::RemoteError &e) {
        EXPECT_TRUE(e.message().contains(QString::number(limits.replyLimit))) << e.message().toStdString();
    }
    EXPECT_EQ(echo(c, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
}

// A hello is read straight from its bytes: anything but [text of at most 200 bytes, 32 bytes]
// is dropped without an answer, whatever it would cost to decode.
TEST_F(RpcSession, HelloOfAnyOtherShapeIsDropped)
{
    // (major << 5) | 25 is the CBOR head for a 16-bit length, with the length following
    // big-endian. For text (major 3) of 150 bytes that gives 0x79 0x00 0x96.
    auto textHeader = [](int major, qsizetype n) {   // a CBOR head with a 2-byte length
        QByteArray h(3, Qt::Uninitialized);
        h[0] = char((major << 5) | 25);
        qToBigEndian(quint16(n), h.data() + 1);
        return h;
    };
    // Just under 64 KiB of one-item array heads, ending in the integer 0: nesting far deeper than
    // any hello.
    const QByteArray nested = QByteArray(64 * 1024 - 1, '\x81') + QByteArray(1, '\0');
    struct Case { const char *name; std::function<QByteArray(const QByteArray &nonce)> body; bool accepted; };
    // HelloMaxUserBytes ASCII characters take exactly that many UTF-8 bytes, so this user is at
    // the limit and one more character goes over it.
    const QString longest(Rpc::HelloMaxUserBytes, u'u');
    const Case cases[] = {
        {"the longest user", [&](const QByteArray &n) { return QCborValue(QCborArray{longest, Rpc::proof(Password, n, longest)}).toCbor(); }, true},
        {"a user one byte longer", [&](const QByteArray &n) { const QString u = longest + u'u'; return QCborValue(QCborArray{u, Rpc::proof(Password, n, u)}).toCbor(); }, false},
        {"a proof one byte short", [&](const QByteArray &n) { return QCborValue(QCborArray{User, Rpc::proof(Password, n, User).left(31)}).toCbor(); }, false},
        {"a proof with a byte more", [&](const QByteArray &n) { return QCborValue(QCborArray{User, Rpc::proof(Password, n, User) + 'x'}).toCbor(); }, false},
        {"a third item", [&](const QByteArray &n) { return QCborValue(QCborArray{User, Rpc::proof(Password, n, User), 1}).toCbor(); }, false},
        {"bytes after the hello", [&](const QByteArray &n) { return QCborValue(QCborArray{User, Rpc::proof(Password, n, User)}).toCbor() + '\0'; }, false},
        {"an array of unknown length", [&](const QByteArray &n) {
             return QByteArray("\x9f") + QCborValue(User).toCbor() + QCborValue(Rpc::proof(Password, n, User)).toCbor() + QByteArray("\xff");
         }, false},
        {"a user in chunks, too long in all", [&](const QByteArray &) {
             // Two chunks of 150 bytes each fit under the limit alone, but together they make 300,
             // which is over it.
             return QByteArray("\x82\x7f") + textHeader(3, 150) + QByteArray(150, 'a') + textHeader(3, 150) + QByteArray(150, 'a')
                 + QByteArray("\xff") + QCborValue(QByteArray(32, 'p')).toCbor();
         }, false},
        {"a user that claims 60 KiB", [&](const QByteArray &) { return QByteArray("\x82") + textHeader(3, 60000) + QByteArray(60000, 'a'); }, false},
        {"64 KiB of nested arrays", [&](const QByteArray &) { return nested.left(Rpc::Wire::HandshakeMaxFrame - 1) + QByteArray(1, '\0'); }, false},
        {"the user as bytes", [&](const QByteArray &n) { return QCborValue(QCborArray{User.toUtf8(), Rpc::proof(Password, n, User)}).toCbor(); }, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RawPeer peer = RawPeer::connectTo(server.port());
        // The greeting's third item is the nonce that the proof must cover.
        const QByteArray nonce = peer.readFrame().toArray().at(2).toByteArray();
        peer.send(framed(k.body(nonce)));
        if (k.accepted) {
            // The one accepted hello is answered with [0].
            EXPECT_EQ(peer.readFrame(), QCborValue(QCborArray{0}));
        } else {
            EXPECT_TRUE(peer.closedByPeer());   // no answer: a broken peer learns nothing
        }
    }
    // Each peer is closed when its loop pass ends, whether it was accepted or not, so no
    // connection is left.
    EXPECT_TRUE(connectionsDropTo(0));
}

TEST_F(RpcSession, CallsNestedOrLargerThanAnyMethodTakesAreDropped)
{
    Rpc::Client good;
    open(good);
    auto call = [](const QCborArray &params) {
        return framed(QCborArray{1, QStringLiteral("TServerMethods1.Swap"), params});
    };
    // Parameters 0, 4, 8 and so on up to 32 are currencies: nine of the 36.
    QCborArray widest;   // as many parameters as the largest method has, Currency among them
    for (int i = 0; i < 36; ++i)
        widest.append(i % 4 == 0 ? RpcValue::fromCurrency(Currency::fromRaw(i)) : QCborValue(i));
    QCborArray tooMany;
    // CallMaxItems parameters, each an array holding one item, so the call holds more than
    // CallMaxItems items in all.
    for (int i = 0; i < Rpc::CallMaxItems; ++i)
        tooMany.append(QCborArray{0});
    // Inside the params array this value sits four arrays deep.
    const QCborValue deep = QCborArray{QCborArray{QCborArray{QCborArray{1}}}};
    struct Case { const char *name; QByteArray bytes; bool answered; } cases[] = {
        {"the widest call", call(widest), true},
        {"a call with options", framed(QCborArray{1, QStringLiteral("TServerMethods1.Swap"), widest, QCborMap{{QStringLiteral("rid"), QStringLiteral("r-1")}}}), true},
        {"a parameter nested four deep", call(QCborArray{deep}), false},
        {"more items than any call has", call(tooMany), false},
        {"a map parameter", call(QCborArray{QCborMap{{1, QCborArray{QCborArray{QCborArray{2}}}}}}), false},
        {"a reference to a packet of this process", call(QCborArray{QCborValue(RpcValue::ShelfTag, QCborArray{1, 0})}), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RawPeer peer = RawPeer::connectTo(server.port());
        peer.authenticate(User, Password);
        peer.send(k.bytes);
        // Accepted calls are answered with their seq, 1. Refused ones close the connection without
        // a reply.
        if (k.answered)
            EXPECT_EQ(peer.readFrame().toArray().at(0), QCborValue(1));
        else
            EXPECT_TRUE(peer.closedByPeer());
    }
    EXPECT_TRUE(connectionsDropTo(1));
    EXPECT_EQ(echo(good, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
}

// A flood of handshakes makes room with its own oldest, from the same address first and then
// in all, so it never takes the place of a till that proves itself; signed-on sessions have
// a cap of their own and a till over it is told so.
TEST(RpcServerLimits, EachStageOfAConnectionHasItsOwnBudget)
{
    Rpc::ServerLimits limits;
    limits.maxConnections = 3;
    limits.maxHandshakes = 3;
    limits.maxHandshakesPerAddress = 2;
    limits.maxNotSignedOn = 1;            // leaves two places for signed-on sessions
    limits.handshakeTimeoutMs = 600000;   // a close seen at all is one to make room
    Rpc::Server server(makeSession, Password);
    server.setLimits(limits);
    server.listen(QStringLiteral("127.0.0.1"), 0);

    auto greeted = [](RawPeer &p) { return p.readFrame().isArray(); };
    std::list<RawPeer> held;
    for (const char *from : {"127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
        held.push_back(RawPeer::connectTo(server.port(), from));
        EXPECT_TRUE(greeted(held.back())) << from;
    }
    RawPeer thirdFromOne = RawPeer::connectTo(server.port(), "127.0.0.2");
    EXPECT_TRUE(greeted(thirdFromOne));
    EXPECT_TRUE(held.front().closedByPeer()) << "the oldest from the same address makes room";
    // The three places are full again. A peer from a new address closes the oldest one left
    // overall, the second held peer.
    RawPeer fromAnother = RawPeer::connectTo(server.port(), "127.0.0.4");
    EXPECT_TRUE(greeted(fromAnother));
    EXPECT_TRUE(std::next(held.begin())->closedByPeer()) << "the oldest of all makes room";
    EXPECT_FALSE(held.back().closedByPeer(100));
    EXPECT_EQ(server.handshakeCount(), 3);

    auto open = [&](Rpc::Client &c) { c.open(QStringLiteral("127.0.0.1"), server.port(), User, Password, 30000); };
    Rpc::Client first, second, third;
    open(first);
    open(second);
    QString refusal;
    // With two sessions signed on, the third sign-on is refused with a message that signed-on
    // connections are full.
    try {
        open(third);
    } catch (const Rpc::RpcError &e) {
        refusal = e.message();
    }
    EXPECT_TRUE(refusal.contains(QStringLiteral("已登录的连接已满"))) << refusal.toStdString();
    QCborArray params{QStringLiteral("x")};
    EXPECT_EQ(first.call(QStringLiteral("EchoString"), params), QCborValue(QStringLiteral("x")));
    second.close();   // its place is free again
    // The server frees the closed session's place in its own time, so the open is retried until it
    // succeeds.
    EXPECT_TRUE(waitUntil([&] {
        try {
            open(third);
            return true;
        } catch (const Rpc::RpcError &) {
            return false;
        }
    }));
    EXPECT_EQ(third.call(QStringLiteral("EchoString"), params), QCborValue(QStringLiteral("x")));
}

// Each limit is told apart from the others by the order of the drops, not by a clock: a
// stalled frame is dropped while a session silent for longer than a frame may stall is kept,
// a session that keeps calling outlives one that is silent, and a reader that takes nothing
// of its reply is dropped.
TEST(RpcServerLimits, IdleSessionsSlowSendersAndSlowReadersAreDropped)
{
    // A half frame passes 200 ms of stall long before a silent session reaches 1500 ms, so the
    // slow sender has to go first.
    Rpc::ServerLimits limits;
    limits.idleTimeoutMs = 1500;
    limits.transferTimeoutMs = 200;
    Rpc::Server server(makeSession, Password);
    server.setLimits(limits);
    server.listen(QStringLiteral("127.0.0.1"), 0);
    auto open = [&](Rpc::Client &c) { c.open(QStringLiteral("127.0.0.1"), server.port(), User, Password, 30000); };
    QCborArray params{QStringLiteral("x")};
    auto call = [&](Rpc::Client &c) {
        try {
            return c.call(QStringLiteral("EchoString"), params) == QCborValue(QStringLiteral("x"));
        } catch (const Rpc::RpcError &) {
            return false;
        }
    };

    Rpc::Client idle, busy;
    open(idle);
    open(busy);
    // Half a frame, sent after the idle session went silent: its stall is the shorter limit.
    RawPeer slowSender = RawPeer::connectTo(server.port());
    slowSender.authenticate(User, Password);
    // Only the first 12 bytes are sent, so the frame starts and never finishes.
    slowSender.send(framed(QCborArray{1, QStringLiteral("TServerMethods1.EchoString"), QCborArray{QStringLiteral("half")}}).left(12));
    int busyCalls = 0;
    // Calls busy once per poll until `until` holds. No call is made after one fails, and a failure
    // or a waitUntil timeout both return false.
    auto keepCalling = [&](const std::function<bool()> &until) {
        bool answered = true;
        const bool happened = waitUntil([&] {
            answered = answered && call(busy);
            ++busyCalls;
            return !answered || until();
        });
        EXPECT_TRUE(answered) << "the calling session was dropped at call " << busyCalls;
        return answered && happened;
    };
    EXPECT_TRUE(keepCalling([&] { return slowSender.closedByPeer(1); })) << "the stalled frame is dropped";
    EXPECT_TRUE(idle.stillConnected()) << "silent between calls for longer than a frame may stall: still open";

    EXPECT_TRUE(keepCalling([&] { return !idle.stillConnected(); })) << "the silent session is dropped";
    EXPECT_TRUE(busy.stillConnected()) << "after " << busyCalls << " calls";
    EXPECT_TRUE(call(busy));
    // The reader is alone, so that an idle drop of another peer cannot stand for its drop.
    busy.close();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 0; }));

    // A reader that takes nothing of a large reply: dropped once the socket buffers are full.
    RawPeer slowReader = RawPeer::connectTo(server.port());
    slowReader.authenticate(User, Password);
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));
    // A 64 MiB reply the peer never reads: once the socket buffers fill, the server's write
    // stalls, and the connection is dropped.
    slowReader.send(framed(QCborArray{1, QStringLiteral("TServerMethods1.Blob"), QCborArray{qint64(64) * 1024 * 1024}}));
    EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 0; }));
}

TEST(RpcServerLimits, AHangUpInterruptsTheRunningCall)
{
    Rpc::Server server(makeSession, Password);
    server.listen(QStringLiteral("127.0.0.1"), 0);
    // Reset so that the count covers this test alone.
    g_interrupts = 0;
    {
        RawPeer peer = RawPeer::connectTo(server.port());
        peer.authenticate(User, Password);
        // Spin runs until it is interrupted.
        peer.send(framed(QCborArray{1, QStringLiteral("TServerMethods1.Spin"), QCborArray{}}));
        EXPECT_TRUE(waitUntil([] { return g_spinning.load(); }));
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(g_interrupts, 0);   // a call that runs long is left alone while its till waits
    }
    // Leaving the block destroyed the peer and closed its socket. The server then interrupts the
    // running call, and Spin returns.
    EXPECT_TRUE(waitUntil([] { return !g_spinning; }));   // long before the call would end by itself
    EXPECT_GE(g_interrupts, 1);
    EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 0; }));
}

TEST(RpcServerLimits, StopInterruptsCallsAndDoesNotWaitForStuckOnes)
{
    // graceMs is how long stop may wait for running calls; joined is what stop is expected to
    // return.
    struct Case { const char *method; qint64 arg; int graceMs; bool joined; } cases[] = {
        {"Spin", 0, 60000, true},       // stops when interrupted, long before the grace time
        {"Sleep", 4000, 300, false},    // deaf to it: left behind after the grace time
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.method);
        Rpc::Server server(makeSession, Password);
        server.listen(QStringLiteral("127.0.0.1"), 0);
        Rpc::Client c;
        c.open(QStringLiteral("127.0.0.1"), server.port(), User, Password, 30000);
        std::atomic<bool> failed{false};
        // The call runs on its own thread, since it blocks until the server stops.
        std::thread caller([&] {
            QCborArray params{k.arg};
            try {
                c.call(QString::fromLatin1(k.method), params);
            } catch (const Rpc::RpcError &) {
                failed = true;
            }
        });
        // Waits until the call is running on the server.
        EXPECT_TRUE(waitUntil([&] { return g_spinning || g_sleeping == 1; }));
        EXPECT_EQ(server.stop(k.graceMs), k.joined);
        if (!k.joined) {
            // Stop has returned while Sleep is still under way.
            EXPECT_EQ(g_sleeping, 1) << "stop waited for the stuck call";
        }
        caller.join();
        // The caller gets an RpcError once its connection goes.
        EXPECT_TRUE(failed);
        // The one left behind finishes on its own.
        EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 0 && g_sleeping == 0; }));
    }
}

// Not signed on until it calls "SignOn"; every other call echoes its first parameter.
class LoginSession : public Rpc::Session
{
public:
    // Any method name is accepted. The reply is the first parameter, or an undefined value when
    // there are none.
    QCborValue call(const QString &method, QCborArray &params, const Rpc::CallInfo &) override
    {
        if (method == QLatin1String("SignOn"))
            m_signedOn = true;
        return params.isEmpty() ? QCborValue() : params.at(0);
    }
    // Reports signed on only after the first SignOn call; until then the connection stays in the
    // not-signed-on budget.
    bool signedOn() const override { return m_signedOn; }

private:
    std::atomic<bool> m_signedOn{false};
};

// Made in `ms`, as a session that opens a database takes a moment.
Rpc::Server::SessionFactory slowLogins(int ms, const QString &onlyFor = QString())
{
    // Captures by value, so the factory can outlive this call. With onlyFor empty every session
    // takes ms to make; otherwise only that user's does.
    return [ms, onlyFor](const QString &user) -> std::unique_ptr<Rpc::Session> {
        if (onlyFor.isEmpty() || user == onlyFor)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return std::make_unique<LoginSession>();
    };
}

int ownThreads()
{
    // On Linux this status file's "Threads:" line gives the process's thread count. -1 means it
    // could not be read.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

bool callsSignOn(Rpc::Client &c)
{
    // LoginSession echoes the first parameter, so a true result means the call went through.
    QCborArray params{QStringLiteral("on")};
    return c.call(QStringLiteral("SignOn"), params) == QCborValue(QStringLiteral("on"));
}

// A connection without an operator has no thread of its own, and one pushed out to make room
// keeps its place until it is closed: a flood that re-opens each connection as it closes,
// several at once, while sessions take a moment to make, starts no thread.
TEST(RpcServerLimits, AChurningFloodBeforeSignOnHoldsNoMoreThreadsThanItsBudget)
{
    Rpc::ServerLimits limits;
    limits.maxNotSignedOn = 4;
    limits.maxNotSignedOnPerAddress = 4;
    limits.maxConnections = 12;
    Rpc::Server server(slowLogins(50), Password);
    server.setLimits(limits);
    server.listen(QStringLiteral("127.0.0.1"), 0);

    const char *const from[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"};
    // The six flood threads belong to the test, so they are counted into the base. The server may
    // add at most two threads over it while the flood runs.
    const int base = ownThreads() + int(std::size(from));   // the flood's own threads too
    std::atomic<bool> flooding{true};
    std::atomic<int> admitted{0};
    std::vector<std::thread> flood;
    for (const char *address : from)
        flood.emplace_back([&, address] {
            while (flooding) {
                // tryPastHandshake returns a peer that got past the handshake, or null. The peer
                // waits up to a second to be closed, is then destroyed, and the loop connects
                // again.
                if (auto peer = RawPeer::tryPastHandshake(server.port(), address, User, Password)) {
                    ++admitted;
                    peer->closedByPeer(1000);
                }
            }
        });
    // Watched while the flood turns its connections over many times; the count of connections
    // admitted, not a time, decides how long (the 60 s only stops a server that admits none).
    int most = 0;
    // The thread count is sampled every 2 ms until 60 connections have been admitted.
    for (QDeadlineTimer stuck(60000); admitted < 60 && !stuck.hasExpired();) {
        most = std::max(most, ownThreads());
        std::this_thread::sleep_for(2ms);
    }
    flooding = false;
    for (std::thread &t : flood)
        t.join();
    EXPECT_GT(admitted, 20) << "the flood was turned over";
    EXPECT_LE(most, base + 2) << "threads before sign-on";

    // After the flood, an ordinary client still signs on.
    Rpc::Client after;
    after.open(QStringLiteral("127.0.0.1"), server.port(), User, Password, 30000);
    EXPECT_TRUE(callsSignOn(after));
}

// A connection whose session is still being made is not idle: a newcomer is refused rather
// than pushing it out, and its till signs on.
TEST(RpcServerLimits, AConnectionWhoseSessionIsBeingMadeIsNotPushedOut)
{
    Rpc::ServerLimits limits;
    limits.maxNotSignedOn = 1;
    limits.maxNotSignedOnPerAddress = 1;
    limits.maxConnections = 4;
    const QString slow = QStringLiteral("qzorin-slow");
    // Only the qzorin-slow user's session takes 400 ms to make; sessions for other users are made
    // at once.
    Rpc::Server server(slowLogins(400, slow), Password);
    server.setLimits(limits);
    server.listen(QStringLiteral("127.0.0.1"), 0);

    std::atomic<bool> signedOn{false};
    std::thread till([&] {
        Rpc::Client c;
        try {
            c.open(QStringLiteral("127.0.0.1"), server.port(), slow, Password, 30000);
            signedOn = callsSignOn(c);
        } catch (const Rpc::RpcError &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    });
    // One connection is past its handshake while the till's session is still being made.
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1 && server.handshakeCount() == 0; }));
    std::this_thread::sleep_for(50ms);   // its session is being made
    // The one place before sign-on is held by the session being made, so newcomers from either
    // address are refused instead of pushing it out.
    EXPECT_EQ(RawPeer::tryPastHandshake(server.port(), "127.0.0.1", User, Password), nullptr);
    EXPECT_EQ(RawPeer::tryPastHandshake(server.port(), "127.0.0.2", User, Password), nullptr);
    till.join();
    EXPECT_TRUE(signedOn);
}

TEST(RpcTransport, BothEndsProbeIdleLinksAndGiveUpOnUnacknowledgedData)
{
    Rpc::Server server(makeSession, Password);
    server.listen(QStringLiteral("127.0.0.1"), 0);
    // connectTo makes the client-side socket, and the options read below are those set on it.
    Rpc::Wire::Socket s = Rpc::Wire::connectTo(QStringLiteral("127.0.0.1"), server.port(), 30000);
    auto option = [&](int level, int name) {
        int v = -1;
        // v stays -1 if getsockopt fails, which fails the checks below.
        socklen_t len = sizeof v;
        ::getsockopt(s.fd(), level, name, &v, &len);
        return v;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = option(IPPROTO_TCP, TCP_KEEPIDLE), interval = option(IPPROTO_TCP, TCP_KEEPINTVL),
              probes = option(IPPROTO_TCP, TCP_KEEPCNT);
    // TCP_KEEPIDLE, TCP_KEEPINTVL and TCP_KEEPCNT count in seconds and probes: the idle wait plus
    // every probe interval.
    EXPECT_LE(idle + interval * probes, 60);   // a dead idle link is noticed within a minute
    // TCP_USER_TIMEOUT counts in milliseconds, hence the 60000 bound on how long data may go
    // unacknowledged.
    const int userTimeout = option(IPPROTO_TCP, TCP_USER_TIMEOUT);
    EXPECT_GT(userTimeout, 0);
    EXPECT_LE(userTimeout, 60000);
}

TEST(RpcTransport, PeerTextIsMadeSafeForOneLogLine)
{
    // Control characters, line and paragraph separators and direction marks become escapes, and a
    // backslash is doubled. Other Unicode passes unchanged. Text over 200 characters is cut to 200
    // plus a count of the rest, so 205 characters give 200 and "…(5 more)".
    struct Case { QString in, out; } cases[] = {
        {QStringLiteral("till-1"), QStringLiteral("till-1")},
        {QStringLiteral("a\nrpc: forged"), QStringLiteral("a\\nrpc: forged")},
        {QStringLiteral("a\\nb"), QStringLiteral("a\\\\nb")},   // a typed backslash cannot pose as an escape
        {QStringLiteral("\r\t\x1b[31m"), QStringLiteral("\\r\\t\\u001b[31m")},
        {QStringLiteral("x\u2028y\u202ez"), QStringLiteral("x\\u2028y\\u202ez")},
        {QStringLiteral("会员😀"), QStringLiteral("会员😀")},
        {QString(205, u'a'), QString(200, u'a') + QStringLiteral("…(5 more)")},
    };
    for (const Case &k : cases)
        EXPECT_EQ(Rpc::Wire::printable(k.in), k.out) << k.in.toStdString();
}

// Returns the open error's message, or "(opened)" when open succeeds. A failed open must leave the
// client closed.
QString openError(quint16 port, int timeoutMs = 30000)
{
    Rpc::Client c;
    try {
        c.open(QStringLiteral("127.0.0.1"), port, User, Password, timeoutMs);
    } catch (const Rpc::RpcError &e) {
        EXPECT_FALSE(c.isOpen());
        return e.message();
    }
    return QStringLiteral("(opened)");
}

TEST(RpcClient, RefusesPeersThatAreNotOurServer)
{
    // A plain TCP server that sends a text banner instead of a framed greeting.
    FakeServer ssh([](RawPeer &p) { p.send("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"); }, FakeServer::Plain);
    EXPECT_EQ(openError(ssh.port()), QStringLiteral("不是本系统的服务器"));

    // A framed greeting of the wrong shape.
    FakeServer wrongGreeting([](RawPeer &p) { p.send(framed(QCborArray{QStringLiteral("HELLO"), 1})); });
    EXPECT_EQ(openError(wrongGreeting.port()), QStringLiteral("不是本系统的服务器"));

    // Silent before TLS, and silent inside it.
    for (FakeServer::Link link : {FakeServer::Plain, FakeServer::Tls}) {
        // The 200 ms timeout ends the wait on a silent server, and the message still says the peer
        // is not this system's server.
        FakeServer silent([](RawPeer &) {}, link);
        const QString timedOut = openError(silent.port(), 200);
        EXPECT_TRUE(timedOut.contains(QStringLiteral("不是本系统的服务器"))) << timedOut.toStdString();
    }
}

TEST(RpcClient, UnreachableServerIsAClearError)
{
    // Binding port 0 on loopback takes a free port. Closing the socket leaves nothing listening on
    // that port.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);   // a port that is surely closed
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    const QString refused = openError(ntohs(a.sin_port));
    EXPECT_TRUE(refused.contains(QStringLiteral("拒绝连接"))) << refused.toStdString();

    Rpc::Client c;
    // Names under the reserved .invalid domain never resolve.
    EXPECT_THROW(c.open(QStringLiteral("no-such-host.invalid"), 8020, User, Password, 1000), Rpc::RpcError);
}

TEST(RpcClient, ChecksTheReplyAndNeverSendsThePassword)
{
    QCborValue login, request;
    FakeServer fake([&](RawPeer &p) {
        // A fixed nonce, so the expected proof can be computed below.
        const QByteArray nonce(Rpc::NonceSize, 'n');
        p.send(framed(QCborArray{QStringLiteral("QZORIN"), 1, nonce}));
        login = p.readFrame();
        p.send(framed(QCborArray{0}));
        request = p.readFrame();
        // Answers with the call's seq plus one, so the reply matches no call.
        p.send(framed(QCborArray{request.toArray().at(0).toInteger() + 1, 0, QCborArray{}, 5}));
    });
    Rpc::Client c;
    c.open(QStringLiteral("127.0.0.1"), fake.port(), User, Password, 30000);
    QCborArray params{QStringLiteral("p")};
    // A reply to another seq raises an RpcError and closes the client.
    EXPECT_THROW(c.call(QStringLiteral("EchoString"), params), Rpc::RpcError);
    EXPECT_FALSE(c.isOpen());

    // The login holds only the user and the proof; no item carries the password.
    EXPECT_EQ(login, QCborValue(QCborArray{User, Rpc::proof(Password, QByteArray(Rpc::NonceSize, 'n'), User)}));
    EXPECT_EQ(request, QCborValue(QCborArray{1, QStringLiteral("TServerMethods1.EchoString"), QCborArray{QStringLiteral("p")}}));
}

// A reply that is not whole CBOR of the reply's shape ends the call with a clear error and
// closes the link, small or large (a large one is read for packets in place), however it lies.
TEST(RpcClient, ABrokenReplyIsAClearErrorNeverACrash)
{
    // ShelvedBytes of padding make a reply large enough to be read for packets in place.
    const QByteArray padding(RpcValue::ShelvedBytes, 'p');
    // Builds levels one-item array heads ending in the integer 1.
    auto deep = [](int levels) { return QByteArray(levels, '\x81') + QByteArray(1, '\x01'); };
    auto bigPacket = [](const QByteArray &tail) {   // [1, 0, [24(h'...')], ...]: a packet in place, then tail
        return QByteArray::fromHex("84010081d8185a00010000") + QByteArray(65536, 'x') + tail;
    };
    struct Case { const char *what; QByteArray body; } cases[] = {
        {"truncated", QByteArray::fromHex("84010081")},
        {"a length past the frame", QByteArray::fromHex("840100815affffffff")},
        {"a break outside any container", QByteArray::fromHex("ff")},
        {"bytes after the reply", QByteArray::fromHex("84010080f6") + "x"},
        {"nested past any limit", QByteArray::fromHex("84010081") + deep(100000)},
        {"large and truncated", QByteArray::fromHex("840100815a00010000") + padding},
        {"large, nested deep", QByteArray::fromHex("84010081") + deep(100000) + padding},
        {"a large packet, then a result that lies", bigPacket(QByteArray::fromHex("5bffffffffffffffff"))},
        {"a large packet, then nothing", bigPacket(QByteArray())},
    };
    for (const Case &k : cases) {
        // The fake follows the real exchange up to the call: greeting with a nonce, the login read
        // and accepted, the call read, then the broken body.
        FakeServer fake([&](RawPeer &p) {
            p.send(framed(QCborArray{QStringLiteral("QZORIN"), 1, QByteArray(Rpc::NonceSize, 'n')}));
            p.readFrame();
            p.send(framed(QCborArray{0}));
            p.readFrame();
            p.send(framed(k.body));
        });
        Rpc::Client c;
        c.open(QStringLiteral("127.0.0.1"), fake.port(), User, Password, 30000);
        QCborArray params{QStringLiteral("p")};
        // A broken reply must raise an RpcError of the link, never a RemoteError that would pass
        // for the method's own failure.
        try {
            c.call(QStringLiteral("EchoString"), params);
            ADD_FAILURE() << k.what << ": accepted";
        } catch (const Rpc::RemoteError &e) {
            ADD_FAILURE() << k.what << ": taken as the method's error " << e.message().toStdString();
        } catch (const Rpc::RpcError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("服务器")) || e.message().contains(QStringLiteral("应答")))
                << k.what << ": " << e.message().toStdString();
        }
        EXPECT_FALSE(c.isOpen()) << k.what;
    }
}

TEST(RpcClient, ProofIsHmacSha256OfNonceThenUser)
{
    // The published HMAC-SHA256 example, split into nonce and user.
    EXPECT_EQ(Rpc::proof(QStringLiteral("key"), "The quick brown fox ", QStringLiteral("jumps over the lazy dog")).toHex(),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

// The same exchange on a bare loopback connection (no delay on either end), for a baseline:
// one small frame there and back, answered by a thread of this program.
class BareEcho
{
public:
    BareEcho()
    {
        quint16 port = 0;
        const int listener = listenOnLoopback(port);
        // The thread accepts one connection, closes the listener and echoes 48-byte frames until a
        // read fails.
        m_thread = std::thread([listener] {
            RawPeer peer(::accept(listener, nullptr, nullptr));
            ::close(listener);
            noDelay(peer.fd());
            char buf[256];
            while (peer.readExact(buf, Frame))
                peer.send(QByteArray(buf, Frame));
        });
        // TCP_NODELAY is set on both ends, so each small frame goes out at once.
        m_peer = std::make_unique<RawPeer>(RawPeer::connectPlain(port));
        noDelay(m_peer->fd());
    }
    ~BareEcho()
    {
        // Closing the client end first makes the thread's read fail, so the join can return.
        m_peer.reset();
        m_thread.join();
    }
    void roundTrip()
    {
        char buf[Frame];
        m_peer->send(QByteArray(Frame, 'e'));
        EXPECT_TRUE(m_peer->readExact(buf, Frame));
    }

private:
    static constexpr int Frame = 48;   // about an empty call's
    static void noDelay(int fd)
    {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    std::unique_ptr<RawPeer> m_peer;
    std::thread m_thread;
};

// An empty call costs what a bare exchange on loopback costs, give or take the work on both
// ends: a stall in the network stack (a frame held back for an acknowledgement that is
// itself delayed, some 40 ms) would make it hundreds of times dearer. Both are measured in
// turns, each side's fastest turn counts; the speed itself is bench_gateway's.
TEST_F(RpcSession, AnEmptyCallIsNotHeldBackByTheNetworkStack)
{
    Rpc::Client c;
    open(c);
    BareEcho bare;
    constexpr int Turns = 10, Calls = 300;
    auto perCall = [](const std::function<void()> &once) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Calls; ++i)
            once();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / Calls;
    };
    // Each turn times 300 calls of each kind. Only the fastest turn of each counts, so a busy
    // moment on the machine does not decide the result.
    double ours = std::numeric_limits<double>::max(), baseline = ours;
    for (int turn = 0; turn < Turns; ++turn) {
        ours = std::min(ours, perCall([&] { echo(c, QString()); }));
        baseline = std::min(baseline, perCall([&] { bare.roundTrip(); }));
    }
    std::cout << "[ rpc ] empty EchoString round trip on loopback: " << ours << " us, a bare exchange " << baseline << " us\n";
    // Twenty times the bare exchange leaves room for the work on both ends. A 40 ms stall would be
    // far above that.
    EXPECT_LT(ours, 20 * baseline);
}

// ---------------------------------------------------------------------------------------
// Values

QCborValue overTheWire(const QCborValue &v)
{
    // Encodes with Qt and decodes again, as a value crossing the wire does.
    return QCborValue::fromCbor(v.toCbor());
}

// Returns the RpcError's message, or "(accepted)" when the read does not throw.
QString kindError(const std::function<void()> &read)
{
    try {
        read();
    } catch (const Rpc::RpcError &e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

TEST(RpcValues, RoundTripEachKind)
{
    using namespace RpcValue;
    // Currency keeps its raw integer exactly, including both ends of the int64 range.
    for (int64_t raw : {int64_t(0), int64_t(15000), int64_t(-1), INT64_MAX, INT64_MIN})
        EXPECT_EQ(toCurrency(overTheWire(fromCurrency(Currency::fromRaw(raw)))).raw(), raw);
    EXPECT_EQ(fromCurrency(Currency::fromRaw(15000)).toCbor().toHex(), "c48223193a98");   // 4([-4, 15000])

    const QDateTime when(QDate(2024, 2, 29), QTime(23, 5, 9));
    // DateTime goes as "yyyy-MM-dd HH:mm:ss" text. An invalid value goes as null and null reads
    // back as invalid, while a date without a time reads as midnight.
    EXPECT_EQ(fromDateTime(when), QCborValue(QStringLiteral("2024-02-29 23:05:09")));
    EXPECT_EQ(toDateTime(overTheWire(fromDateTime(when))), when);
    EXPECT_TRUE(fromDateTime(QDateTime()).isNull());
    EXPECT_FALSE(toDateTime(QCborValue(QCborValue::Null)).isValid());
    EXPECT_EQ(toDateTime(QCborValue(QStringLiteral("2024-02-29"))), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));

    const QByteArray packet("\xa2\x01\x02", 3);
    EXPECT_EQ(fromPacket(packet).toCbor().toHex(), "d81843a20102");   // 24(h'a20102')
    EXPECT_EQ(toPacket(overTheWire(fromPacket(packet))), packet);
    // An empty packet is sent as null and reads back as empty.
    EXPECT_TRUE(fromPacket(QByteArray()).isNull());
    EXPECT_TRUE(toPacket(overTheWire(fromPacket(QByteArray()))).isEmpty());

    const QByteArray bytes("\x00\xff\x10", 3);
    EXPECT_EQ(toBytes(overTheWire(fromBytes(bytes))), bytes);
    // Null reads as empty bytes.
    EXPECT_TRUE(toBytes(QCborValue(QCborValue::Null)).isEmpty());

    EXPECT_EQ(toText(overTheWire(QStringLiteral("会员"))), QStringLiteral("会员"));
    // -5000000000 needs more than 32 bits and still survives the trip.
    EXPECT_EQ(toInt(overTheWire(qint64(-5000000000))), -5000000000);
    EXPECT_EQ(toDouble(overTheWire(2.5)), 2.5);
    EXPECT_TRUE(toBool(overTheWire(true)));
}

TEST(RpcValues, NeighbouringKindsAreAccepted)
{
    using namespace RpcValue;
    EXPECT_EQ(toDouble(QCborValue(3)), 3.0);
    // Currency counts ten-thousandths: raw 12345 reads as 1.2345, and the integer 12 becomes raw
    // 120000.
    EXPECT_EQ(toDouble(fromCurrency(Currency::fromRaw(12345))), 1.2345);
    EXPECT_EQ(toInt(QCborValue(4.0)), 4);
    EXPECT_EQ(toCurrency(QCborValue(12)).raw(), 120000);
    // As a double, 0.1 + 0.2 is 0.30000000000000004, which becomes raw 3000 at four places.
    EXPECT_EQ(toCurrency(QCborValue(0.1 + 0.2)).raw(), 3000);
    // Decimal fractions [exponent, mantissa] round to four places, halves to even. 1.234567 gives
    // 12346, 0.00005 gives 0, 0.00015 gives 2 and -0.00025 gives -2.
    struct Case { qint64 exponent, mantissa, raw; } decimals[] = {
        {-2, 150, 15000}, {0, 3, 30000}, {-6, 1234567, 12346}, {-5, 5, 0}, {-5, 15, 2}, {-5, -25, -2},
    };
    for (const Case &k : decimals)
        EXPECT_EQ(toCurrency(QCborValue(QCborKnownTags::Decimal, QCborArray{k.exponent, k.mantissa})).raw(), k.raw)
            << k.exponent << " " << k.mantissa;
    // Plain bytes are accepted as a packet.
    EXPECT_EQ(toPacket(QCborValue(QByteArray("ab"))), QByteArray("ab"));
}

// A shelved packet is written where its reference stands exactly as the packet's own value
// would be, however deep; it is followed only while its shelf lives.
TEST(RpcValues, ShelvedPacketsEncodeAsTheirValueWhileTheirShelfLives)
{
    using namespace RpcValue;
    // ShelvedBytes is the smallest size that is shelved: big is shelved, while small, one byte
    // shorter, stays inline.
    const QByteArray big = patterned(ShelvedBytes, 4), small = patterned(ShelvedBytes - 1, 5);
    // tree puts a in two places, one of them inside a foreign tag, and b inside a map, so
    // references are met at several depths.
    auto tree = [](const QCborValue &a, const QCborValue &b) {
        return QCborValue(QCborArray{7, a, QCborMap{{QStringLiteral("k"), QCborArray{b, 1.5}}},
                                     QCborValue(QCborTag(99), QCborArray{a}), fromCurrency(Currency::fromRaw(5))});
    };
    const QCborValue inline_ = tree(fromPacket(big), fromPacket(small));
    QCborValue referenced;
    {
        PacketShelf shelf;
        // Use makes this shelf the one that fromPacket and encode work with for the rest of the
        // scope.
        PacketShelf::Use use(shelf);
        const QCborValue a = fromPacket(big), b = fromPacket(small);
        EXPECT_NE(a, inline_.toArray().at(1));   // a reference, not the bytes
        EXPECT_EQ(b, inline_.toArray().at(2).toMap().value(QStringLiteral("k")).toArray().at(0));   // too small to shelve
        EXPECT_TRUE(toPacket(a) == big);
        referenced = tree(a, b);
        // encode writes the value in parts, with the shelved bytes as parts of their own. Their
        // total size and joined bytes equal Qt's encoding of the inline tree.
        const Encoded e = encode(referenced);
        EXPECT_GT(e.parts.size(), 2u);
        EXPECT_EQ(e.size, inline_.toCbor().size());
        EXPECT_TRUE(e.joined() == inline_.toCbor());
        EXPECT_TRUE(toCbor(inline_) == inline_.toCbor());
    }
    // Once the shelf is gone, a reference can be neither encoded nor read.
    EXPECT_THROW(encode(referenced), Rpc::RpcError);
    EXPECT_THROW(toPacket(referenced.toArray().at(1)), Rpc::RpcError);
    EXPECT_TRUE(fromPacket(big) == inline_.toArray().at(1));   // no shelf in use: inline again
}

// The frames are written by our own encoder; a peer decodes them with Qt's. Every kind, each
// head at the edges of its sizes, texts Qt must convert (a lone surrogate among them) and
// values decoded from a frame come out as Qt's encoder writes them.
TEST(RpcValues, TheEncoderWritesWhatQtWrites)
{
    using namespace RpcValue;
    // A lone high surrogate and a lone low surrogate: text with no valid UTF-8 form, which Qt must
    // convert when writing it.
    const QString lone = QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b") + QChar(0xdc00);
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80 会员 ü");
    // The integers sit on both sides of each CBOR head size, 23/24, 255/256, 65535/65536 and
    // 2^32-1/2^32, with negatives across the same edges, followed by doubles, texts, bytes, simple
    // values, tags and containers.
    QCborArray values{0, 23, 24, 255, 256, 65535, 65536, qint64(0xffffffff), qint64(0x100000000), qint64(INT64_MAX),
                      -1, -24, -25, -256, -257, -65537, qint64(INT64_MIN),
                      0.0, -0.0, 1.5, 1e300, 5e-324, std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                      -std::numeric_limits<double>::signaling_NaN(),
                      QString(), QStringLiteral("TServerMethods1.EchoString"), emoji, lone, QString(QChar(0xdc00)),
                      QString(300, u'x'), QString(24, u'中'),
                      QByteArray(), QByteArray("\x00\xff", 2), patterned(70000, 3),
                      true, false, QCborValue(QCborValue::Null), QCborValue(),
                      QCborValue(QCborSimpleType(0)), QCborValue(QCborSimpleType(32)), QCborValue(QCborSimpleType(255)),
                      fromCurrency(Currency::fromRaw(-15000)), fromPacket(QByteArray("\xa0", 1)),
                      QCborValue(QCborTag(quint64(1) << 40), QCborArray{1}),
                      QCborValue(QDateTime(QDate(2024, 2, 29), QTime(23, 5, 9), Qt::UTC)),
                      QCborValue(QUrl(QStringLiteral("http://example.com/a b"))),
                      QCborValue(QUuid::fromString(QStringLiteral("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"))),
                      QCborMap{{1, QStringLiteral("one")}, {QStringLiteral("k"), QCborArray{QCborMap{}, QCborArray{}}}}};
    QCborArray many;
    for (int i = 0; i < 300; ++i)
        many.append(i);
    values.append(many);
    // The whole array decoded back from Qt's bytes, whose texts are then held as UTF-8, the other
    // form the encoder must read.
    values.append(QCborValue::fromCbor(values.toCborValue().toCbor()));   // as decoded: texts kept as UTF-8
    for (const QCborValue &v : values)
        EXPECT_EQ(toCbor(v).toHex(), v.toCbor().toHex()) << v.toDiagnosticNotation().toStdString();
    // The whole array in one go also matches Qt's bytes.
    EXPECT_EQ(toCbor(values), values.toCborValue().toCbor());

    // A call's frame written item by item is the frame Qt writes for the same array.
    Encoder frame;
    // Arrays and maps take their item counts first, text can join two pieces into one string, and
    // finish returns the parts that make up the frame.
    frame.beginArray(4);
    frame.integer(-7);
    frame.text(u"TServerMethods1.", emoji);
    frame.value(QCborArray{lone, 2.5, fromCurrency(Currency::fromRaw(1))});
    frame.beginMap(2);
    frame.text(u"rid");
    frame.text(QString());
    frame.text(u"extra");
    frame.boolean(true);
    const QCborArray same{-7, QStringLiteral("TServerMethods1.") + emoji, QCborArray{lone, 2.5, fromCurrency(Currency::fromRaw(1))},
                          QCborMap{{QStringLiteral("rid"), QString()}, {QStringLiteral("extra"), true}}};
    EXPECT_EQ(frame.finish().joined().toHex(), same.toCborValue().toCbor().toHex());
}

TEST(RpcValues, WrongKindsNameWhatWasExpected)
{
    using namespace RpcValue;
    // missing is an undefined value, and it is refused as Text just as a number is.
    const QCborValue text(QStringLiteral("12")), missing;
    EXPECT_TRUE(kindError([&] { toCurrency(text); }).startsWith(QStringLiteral("参数类型不符：需要 Currency")));
    EXPECT_TRUE(kindError([&] { toText(QCborValue(12)); }).startsWith(QStringLiteral("参数类型不符：需要 Text")));
    EXPECT_TRUE(kindError([&] { toText(missing); }).startsWith(QStringLiteral("参数类型不符：需要 Text")));
    EXPECT_TRUE(kindError([&] { toInt(text); }).startsWith(QStringLiteral("参数类型不符：需要 Int")));
    // 2.5 is refused as Int, while 4.0 is accepted: only whole values convert.
    EXPECT_TRUE(kindError([&] { toInt(QCborValue(2.5)); }).startsWith(QStringLiteral("参数类型不符：需要 Int")));
    EXPECT_TRUE(kindError([&] { toDouble(text); }).startsWith(QStringLiteral("参数类型不符：需要 Double")));
    // The integer 1 is not taken as a Bool.
    EXPECT_TRUE(kindError([&] { toBool(QCborValue(1)); }).startsWith(QStringLiteral("参数类型不符：需要 Bool")));
    EXPECT_TRUE(kindError([&] { toDateTime(QCborValue(QStringLiteral("昨天"))); }).startsWith(QStringLiteral("参数类型不符：需要 DateTime")));
    EXPECT_TRUE(kindError([&] { toDateTime(QCborValue(5)); }).startsWith(QStringLiteral("参数类型不符：需要 DateTime")));
    EXPECT_TRUE(kindError([&] { toPacket(text); }).startsWith(QStringLiteral("参数类型不符：需要 Packet")));
    EXPECT_TRUE(kindError([&] { toBytes(text); }).startsWith(QStringLiteral("参数类型不符：需要 Bytes")));
    // Both are beyond Currency's range: raw counts ten-thousandths in 64 bits, so INT64_MAX ×
    // 10000 cannot be held.
    EXPECT_TRUE(kindError([&] { toCurrency(QCborValue(1e300)); }).startsWith(QStringLiteral("参数类型不符：需要 Currency")));
    EXPECT_TRUE(kindError([&] { toCurrency(QCborValue(qint64(INT64_MAX))); }).startsWith(QStringLiteral("参数类型不符：需要 Currency")));
    // A decimal with exponent 20 is likewise refused as out of range.
    EXPECT_TRUE(kindError([&] {
        toCurrency(QCborValue(QCborKnownTags::Decimal, QCborArray{20, 1}));
    }).startsWith(QStringLiteral("参数类型不符：需要 Currency")));
}

} // namespace
