#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"

#include <QCborMap>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString Password = QStringLiteral("session-secret");
const QString User = QStringLiteral("qzorin-0123456789ABCDEF0123456789ABCDEF");

// A tiny method table: enough to see every path of the dispatcher.
class TestSession : public Rpc::Session
{
public:
    explicit TestSession(QString user) : m_user(std::move(user)) {}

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
        if (method == QLatin1String("Fail"))
            throw PlatformError(params.at(0).toString());
        if (method == QLatin1String("StdFail"))
            throw std::runtime_error("plain std failure");
        if (method == QLatin1String("ThrowInt"))
            throw 42;
        if (method == QLatin1String("Sleep")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(params.at(0).toInteger()));
            return QCborValue();
        }
        throw PlatformError(QStringLiteral("没有方法 %1").arg(method));
    }

private:
    QString m_user;
};

std::unique_ptr<Rpc::Session> makeSession(const QString &user)
{
    if (user == QLatin1String("banned"))
        throw PlatformError(QStringLiteral("这个终端已被停用"));
    return std::make_unique<TestSession>(user);
}

QByteArray framed(const QByteArray &body)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

QByteArray framed(const QCborValue &v)
{
    return framed(v.toCbor());
}

// A plain socket that speaks bytes, for playing a broken peer on either side.
class RawPeer
{
public:
    explicit RawPeer(int fd) : m_fd(fd) {}
    static RawPeer connectTo(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        return RawPeer(fd);
    }
    RawPeer(RawPeer &&o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    ~RawPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void send(const QByteArray &bytes)
    {
        ASSERT_EQ(::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }
    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    // Reads exactly n bytes; false when the peer closed or nothing came in time.
    bool readExact(char *buf, qsizetype n, int timeoutMs = 2000)
    {
        for (qsizetype got = 0; got < n;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            const ssize_t r = ::recv(m_fd, buf + got, size_t(n - got), 0);
            if (r <= 0)
                return false;
            got += r;
        }
        return true;
    }
    QCborValue readFrame()
    {
        char header[4];
        if (!readExact(header, 4))
            return QCborValue(QCborValue::Invalid);
        QByteArray body(qFromBigEndian<quint32>(header), Qt::Uninitialized);
        if (!readExact(body.data(), body.size()))
            return QCborValue(QCborValue::Invalid);
        return QCborValue::fromCbor(body);
    }
    // True when the other side closes (or resets) the connection within the time.
    bool closedByPeer(int timeoutMs = 2000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (::recv(m_fd, buf, sizeof buf, 0) <= 0)
                return true;
        }
        return false;
    }
    void authenticate(const QString &user = User, const QString &password = Password)
    {
        const QCborArray hello = readFrame().toArray();
        ASSERT_EQ(hello.size(), 3);
        send(framed(QCborArray{user, Rpc::proof(password, hello.at(2).toByteArray(), user)}));
        ASSERT_EQ(readFrame(), QCborValue(QCborArray{0}));
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 2000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class RpcSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.setHandshakeTimeout(500);
        server.listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_NE(server.port(), 0);
    }
    void open(Rpc::Client &c, const QString &user = User)
    {
        c.open(QStringLiteral("127.0.0.1"), server.port(), user, Password, 2000);
    }
    QCborValue echo(Rpc::Client &c, const QString &text)
    {
        QCborArray params{text};
        return c.call(QStringLiteral("EchoString"), params);
    }
    bool connectionsDropTo(int n) { return waitUntil([&] { return server.connectionCount() == n; }); }

    Rpc::Server server{makeSession, Password};
};

TEST_F(RpcSession, EchoAndInOutParameters)
{
    Rpc::Client c;
    open(c);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(echo(c, QStringLiteral("会员管理系统")), QCborValue(QStringLiteral("会员管理系统")));
    EXPECT_EQ(echo(c, QString()), QCborValue(QString()));

    QCborArray params{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(c.call(QStringLiteral("Swap"), params), QCborValue(7));
    EXPECT_EQ(params, (QCborArray{QStringLiteral("b"), QStringLiteral("a")}));

    QCborArray none;
    EXPECT_EQ(c.call(QStringLiteral("Who"), none), QCborValue(User));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(RpcSession, ListensAndConnectsByAddressOrName)
{
    Rpc::Server clash(makeSession, Password);
    EXPECT_THROW(clash.listen(QStringLiteral("127.0.0.1"), server.port()), Rpc::RpcError);
    EXPECT_THROW(clash.listen(QStringLiteral("no-such-host.invalid"), 0), Rpc::RpcError);

    Rpc::Client c;
    c.open(QStringLiteral("localhost"), server.port(), User, Password, 2000);
    EXPECT_EQ(echo(c, QStringLiteral("x")), QCborValue(QStringLiteral("x")));

    struct Case { const char *listen, *connect; } cases[] = {{"::1", "::1"}, {"", "127.0.0.1"}, {"::", "::1"}, {"::", "127.0.0.1"}};
    for (const Case &k : cases) {
        Rpc::Server other(makeSession, Password);
        other.listen(QString::fromLatin1(k.listen), 0);
        Rpc::Client oc;
        oc.open(QString::fromLatin1(k.connect), other.port(), User, Password, 2000);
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
    struct Case { QString user, password, reason; } cases[] = {
        {User, QStringLiteral("wrong"), QStringLiteral("会话密码不正确，连接被拒绝")},
        {User, QString(), QStringLiteral("会话密码不正确，连接被拒绝")},
        {QStringLiteral("banned"), Password, QStringLiteral("这个终端已被停用")},
    };
    for (const Case &k : cases) {
        Rpc::Client bad;
        try {
            bad.open(QStringLiteral("127.0.0.1"), server.port(), k.user, k.password, 2000);
            ADD_FAILURE() << "login accepted";
        } catch (const Rpc::RpcError &e) {
            EXPECT_EQ(e.message(), k.reason);
        }
        EXPECT_FALSE(bad.isOpen());
        EXPECT_TRUE(connectionsDropTo(1));
        EXPECT_EQ(echo(good, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
    }
}

TEST_F(RpcSession, BrokenPeerLosesOnlyItsOwnConnection)
{
    Rpc::Client good;
    open(good);

    QByteArray random(256, Qt::Uninitialized);
    QRandomGenerator gen(20240611);
    gen.generate(reinterpret_cast<quint32 *>(random.data()), reinterpret_cast<quint32 *>(random.data() + random.size()));
    const QByteArray call = QCborValue(QCborArray{1, QStringLiteral("TServerMethods1.EchoString"), QCborArray{1}}).toCbor();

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
        if (k.authenticated)
            peer.authenticate();
        else
            peer.readFrame();   // the server's greeting
        EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 2; }));
        peer.send(k.bytes);
        if (k.thenShutdown)
            peer.shutdownWrite();
        EXPECT_TRUE(peer.closedByPeer());
        EXPECT_TRUE(connectionsDropTo(1));
        EXPECT_EQ(echo(good, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
    }

    // A well-formed call on a raw connection is answered: the cases above fail on their bytes.
    RawPeer peer = RawPeer::connectTo(server.port());
    peer.authenticate();
    peer.send(framed(call));
    EXPECT_EQ(peer.readFrame(), QCborValue(QCborArray{1, 0, QCborArray{1}, 1}));
}

TEST_F(RpcSession, SilentPeerIsDroppedAfterTheHandshakeTimeout)
{
    RawPeer peer = RawPeer::connectTo(server.port());
    EXPECT_TRUE(peer.readFrame().isArray());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(peer.closedByPeer(3000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_TRUE(connectionsDropTo(0));
}

TEST_F(RpcSession, TwoThreadsUnderOneLockNeverInterleave)
{
    Rpc::Client c;
    open(c);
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
    server.stop();
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_THROW(echo(c, QStringLiteral("x")), Rpc::RpcError);
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(echo(c, QStringLiteral("x")), Rpc::RpcError);   // closed: no call is made

    server.listen(QStringLiteral("127.0.0.1"), port);   // same port, right away
    open(c);
    EXPECT_EQ(echo(c, QStringLiteral("back")), QCborValue(QStringLiteral("back")));
}

TEST_F(RpcSession, CallTimeoutClosesTheConnection)
{
    Rpc::Client c;
    open(c);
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
    QByteArray packet(20 * 1024 * 1024, Qt::Uninitialized);
    char *bytes = packet.data();
    for (qsizetype i = 0; i < packet.size(); ++i)
        bytes[i] = char(i * 7 + (i >> 12));
    QCborArray params{RpcValue::fromPacket(packet)};
    EXPECT_EQ(c.call(QStringLiteral("Packet"), params), QCborValue(packet.size()));
    EXPECT_EQ(RpcValue::toPacket(params.at(0)), packet);

    QCborArray tooBig{RpcValue::fromBytes(QByteArray(qsizetype(Rpc::MaxFrame), 'x'))};
    EXPECT_THROW(c.call(QStringLiteral("Packet"), tooBig), Rpc::RpcError);
    EXPECT_TRUE(c.isOpen());   // refused before a byte was sent
    EXPECT_EQ(echo(c, QStringLiteral("ok")), QCborValue(QStringLiteral("ok")));
}

// A listener that runs a script against the first client, to play a server that is not ours.
class FakeServer
{
public:
    explicit FakeServer(std::function<void(RawPeer &)> script)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listener, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, script] {
            RawPeer peer(::accept(m_listener, nullptr, nullptr));
            script(peer);
            peer.closedByPeer(3000);   // keep the connection until the client gives up
        });
    }
    ~FakeServer()
    {
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener;
    quint16 m_port;
    std::thread m_thread;
};

QString openError(quint16 port, int timeoutMs = 2000)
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
    FakeServer ssh([](RawPeer &p) { p.send("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"); });
    EXPECT_EQ(openError(ssh.port()), QStringLiteral("不是本系统的服务器"));

    FakeServer wrongGreeting([](RawPeer &p) { p.send(framed(QCborArray{QStringLiteral("HELLO"), 1})); });
    EXPECT_EQ(openError(wrongGreeting.port()), QStringLiteral("不是本系统的服务器"));

    FakeServer silent([](RawPeer &) {});
    const QString timedOut = openError(silent.port(), 200);
    EXPECT_TRUE(timedOut.contains(QStringLiteral("不是本系统的服务器"))) << timedOut.toStdString();
}

TEST(RpcClient, UnreachableServerIsAClearError)
{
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
    EXPECT_THROW(c.open(QStringLiteral("no-such-host.invalid"), 8020, User, Password, 1000), Rpc::RpcError);
}

TEST(RpcClient, ChecksTheReplyAndNeverSendsThePassword)
{
    QCborValue login, request;
    FakeServer fake([&](RawPeer &p) {
        const QByteArray nonce(Rpc::NonceSize, 'n');
        p.send(framed(QCborArray{QStringLiteral("QZORIN"), 1, nonce}));
        login = p.readFrame();
        p.send(framed(QCborArray{0}));
        request = p.readFrame();
        p.send(framed(QCborArray{request.toArray().at(0).toInteger() + 1, 0, QCborArray{}, 5}));
    });
    Rpc::Client c;
    c.open(QStringLiteral("127.0.0.1"), fake.port(), User, Password, 2000);
    QCborArray params{QStringLiteral("p")};
    EXPECT_THROW(c.call(QStringLiteral("EchoString"), params), Rpc::RpcError);
    EXPECT_FALSE(c.isOpen());

    EXPECT_EQ(login, QCborValue(QCborArray{User, Rpc::proof(Password, QByteArray(Rpc::NonceSize, 'n'), User)}));
    EXPECT_EQ(request, QCborValue(QCborArray{1, QStringLiteral("TServerMethods1.EchoString"), QCborArray{QStringLiteral("p")}}));
}

TEST(RpcClient, ProofIsHmacSha256OfNonceThenUser)
{
    // The published HMAC-SHA256 example, split into nonce and user.
    EXPECT_EQ(Rpc::proof(QStringLiteral("key"), "The quick brown fox ", QStringLiteral("jumps over the lazy dog")).toHex(),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

TEST_F(RpcSession, EmptyCallRoundTripTime)
{
    Rpc::Client c;
    open(c);
    constexpr int Calls = 5000;
    for (int i = 0; i < 200; ++i)
        echo(c, QString());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Calls; ++i)
        echo(c, QString());
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / Calls;
    std::cout << "[ rpc ] empty EchoString round trip on loopback: " << us << " us\n";
    RecordProperty("round_trip_us", std::to_string(us));
    EXPECT_LT(us, 2000.0);   // far below a delayed-ACK stall (40 ms)
}

// ---------------------------------------------------------------------------------------
// Values

QCborValue overTheWire(const QCborValue &v)
{
    return QCborValue::fromCbor(v.toCbor());
}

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
    for (int64_t raw : {int64_t(0), int64_t(15000), int64_t(-1), INT64_MAX, INT64_MIN})
        EXPECT_EQ(toCurrency(overTheWire(fromCurrency(Currency::fromRaw(raw)))).raw(), raw);
    EXPECT_EQ(fromCurrency(Currency::fromRaw(15000)).toCbor().toHex(), "c48223193a98");   // 4([-4, 15000])

    const QDateTime when(QDate(2024, 2, 29), QTime(23, 5, 9));
    EXPECT_EQ(fromDateTime(when), QCborValue(QStringLiteral("2024-02-29 23:05:09")));
    EXPECT_EQ(toDateTime(overTheWire(fromDateTime(when))), when);
    EXPECT_TRUE(fromDateTime(QDateTime()).isNull());
    EXPECT_FALSE(toDateTime(QCborValue(QCborValue::Null)).isValid());
    EXPECT_EQ(toDateTime(QCborValue(QStringLiteral("2024-02-29"))), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));

    const QByteArray packet("\xa2\x01\x02", 3);
    EXPECT_EQ(fromPacket(packet).toCbor().toHex(), "d81843a20102");   // 24(h'a20102')
    EXPECT_EQ(toPacket(overTheWire(fromPacket(packet))), packet);
    EXPECT_TRUE(fromPacket(QByteArray()).isNull());
    EXPECT_TRUE(toPacket(overTheWire(fromPacket(QByteArray()))).isEmpty());

    const QByteArray bytes("\x00\xff\x10", 3);
    EXPECT_EQ(toBytes(overTheWire(fromBytes(bytes))), bytes);
    EXPECT_TRUE(toBytes(QCborValue(QCborValue::Null)).isEmpty());

    EXPECT_EQ(toText(overTheWire(QStringLiteral("会员"))), QStringLiteral("会员"));
    EXPECT_EQ(toInt(overTheWire(qint64(-5000000000))), -5000000000);
    EXPECT_EQ(toDouble(overTheWire(2.5)), 2.5);
    EXPECT_TRUE(toBool(overTheWire(true)));
}

TEST(RpcValues, NeighbouringKindsAreAccepted)
{
    using namespace RpcValue;
    EXPECT_EQ(toDouble(QCborValue(3)), 3.0);
    EXPECT_EQ(toDouble(fromCurrency(Currency::fromRaw(12345))), 1.2345);
    EXPECT_EQ(toInt(QCborValue(4.0)), 4);
    EXPECT_EQ(toCurrency(QCborValue(12)).raw(), 120000);
    EXPECT_EQ(toCurrency(QCborValue(0.1 + 0.2)).raw(), 3000);
    struct Case { qint64 exponent, mantissa, raw; } decimals[] = {
        {-2, 150, 15000}, {0, 3, 30000}, {-6, 1234567, 12346}, {-5, 5, 0}, {-5, 15, 2}, {-5, -25, -2},
    };
    for (const Case &k : decimals)
        EXPECT_EQ(toCurrency(QCborValue(QCborKnownTags::Decimal, QCborArray{k.exponent, k.mantissa})).raw(), k.raw)
            << k.exponent << " " << k.mantissa;
    EXPECT_EQ(toPacket(QCborValue(QByteArray("ab"))), QByteArray("ab"));
}

TEST(RpcValues, WrongKindsNameWhatWasExpected)
{
    using namespace RpcValue;
    const QCborValue text(QStringLiteral("12")), missing;
    EXPECT_TRUE(kindError([&] { toCurrency(text); }).startsWith(QStringLiteral("参数类型不符：需要 Currency")));
    EXPECT_TRUE(kindError([&] { toText(QCborValue(12)); }).startsWith(QStringLiteral("参数类型不符：需要 Text")));
    EXPECT_TRUE(kindError([&] { toText(missing); }).startsWith(QStringLiteral("参数类型不符：需要 Text")));
    EXPECT_TRUE(kindError([&] { toInt(text); }).startsWith(QStringLiteral("参数类型不符：需要 Int")));
    EXPECT_TRUE(kindError([&] { toInt(QCborValue(2.5)); }).startsWith(QStringLiteral("参数类型不符：需要 Int")));
    EXPECT_TRUE(kindError([&] { toDouble(text); }).startsWith(QStringLiteral("参数类型不符：需要 Double")));
    EXPECT_TRUE(kindError([&] { toBool(QCborValue(1)); }).startsWith(QStringLiteral("参数类型不符：需要 Bool")));
    EXPECT_TRUE(kindError([&] { toDateTime(QCborValue(QStringLiteral("昨天"))); }).startsWith(QStringLiteral("参数类型不符：需要 DateTime")));
    EXPECT_TRUE(kindError([&] { toDateTime(QCborValue(5)); }).startsWith(QStringLiteral("参数类型不符：需要 DateTime")));
    EXPECT_TRUE(kindError([&] { toPacket(text); }).startsWith(QStringLiteral("参数类型不符：需要 Packet")));
    EXPECT_TRUE(kindError([&] { toBytes(text); }).startsWith(QStringLiteral("参数类型不符：需要 Bytes")));
    EXPECT_TRUE(kindError([&] { toCurrency(QCborValue(1e300)); }).startsWith(QStringLiteral("参数类型不符：需要 Currency")));
    EXPECT_TRUE(kindError([&] { toCurrency(QCborValue(qint64(INT64_MAX))); }).startsWith(QStringLiteral("参数类型不符：需要 Currency")));
    EXPECT_TRUE(kindError([&] {
        toCurrency(QCborValue(QCborKnownTags::Decimal, QCborArray{20, 1}));
    }).startsWith(QStringLiteral("参数类型不符：需要 Currency")));
}

} // namespace
