// A large packet of an answer in parts, over real TCP: put together it is byte for byte the
// packet that would have come whole, whatever the kinds of its columns did on the way; a till
// that does not ask gets the answer as before; parts that break the rules are refused with a
// clear error and leave the caller nothing.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"

#include "RawPeer.h"

#include <QCborMap>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

namespace {

using namespace rawpeer;

const QString Password = QStringLiteral("session-secret");
const QString User = QStringLiteral("qzorin-0123456789ABCDEF0123456789ABCDEF");
constexpr int RowsPerPart = 100;

std::atomic<int> g_partedAnswers{0};

std::vector<FieldDef> rowFields(bool lateFraction)
{
    return {{QStringLiteral("id"), FieldType::Integer, 0},
            {QStringLiteral("name"), FieldType::String, 20},
            {QStringLiteral("amount"), lateFraction ? FieldType::Float : FieldType::Integer, 0}};
}

// Rows as a query builds them: the last row's amount has a fraction when lateFraction, so the
// column announced Integer turns out Float. Sent in parts of RowsPerPart rows when a taker is
// there and the rows pass one part; failAfter > 0 raises after that many rows.
QByteArray buildRows(int rows, bool lateFraction, int failAfter, PacketParts *parts)
{
    PacketBuilder b;
    bool begun = false;
    int sent = 0;
    for (int i = 0; i < rows; ++i) {
        if (failAfter > 0 && i == failAfter)
            throw PlatformError(QStringLiteral("查询失败：第 %1 行出错").arg(i));
        b.beginRow();
        b.addInt(i);
        b.addText(QStringLiteral("会员%1").arg(i));
        if (lateFraction && i == rows - 1)
            b.addDouble(2.5);
        else
            b.addInt(i * 3);
        b.endRow();
        if (parts && b.rowCount() == RowsPerPart) {
            if (!begun)
                parts->begin(rowFields(false));
            begun = true;
            parts->rows(b.rowCount(), b.rows());
            sent += b.rowCount();
            b.clearRows();
        }
    }
    if (!begun)
        return b.finish(rowFields(lateFraction));
    ++g_partedAnswers;
    if (b.rowCount() > 0)
        parts->rows(b.rowCount(), b.rows());
    return Packet::tail(rowFields(lateFraction), sent + b.rowCount());
}

// Rows: [rows, lateFraction, failAfter, out packet] -> the packet in the fourth parameter.
class PartsSession : public Rpc::Session
{
public:
    QCborValue call(const QString &method, QCborArray &params, const Rpc::CallInfo &) override
    {
        if (method == QLatin1String("EchoString"))
            return params.at(0);
        if (method != QLatin1String("Rows"))
            throw PlatformError(QStringLiteral("没有方法 %1").arg(method));
        const QByteArray packet = buildRows(int(params.at(0).toInteger()), params.at(1).toBool(),
                                            int(params.at(2).toInteger()), Packet::claimParts());
        params[3] = RpcValue::fromPacket(packet);
        return 0;
    }
};

class AnswerInParts : public ::testing::Test
{
protected:
    void SetUp() override { server.listen(QStringLiteral("127.0.0.1"), 0); }
    void open(Rpc::Client &c, bool inParts)
    {
        if (inParts)
            c.setPartedMethods({QStringLiteral("Rows")});
        c.open(QStringLiteral("127.0.0.1"), server.port(), User, Password, 30000);
    }
    static QByteArray rows(Rpc::Client &c, int n, bool lateFraction, int failAfter = 0)
    {
        QCborArray params{n, lateFraction, failAfter, QCborValue()};
        c.call(QStringLiteral("Rows"), params);
        return RpcValue::toPacket(params.at(3));
    }

    Rpc::Server server{[](const QString &) { return std::make_unique<PartsSession>(); }, Password};
};

TEST_F(AnswerInParts, PutTogetherTheyAreTheWholePacketByteForByte)
{
    Rpc::Client parted, whole;
    open(parted, true);
    open(whole, false);
    struct Case
    {
        int rows;
        bool lateFraction;
        bool inParts;   // the rows pass one part
    };
    const Case cases[] = {{350, false, true}, {300, false, true}, {350, true, true}, {RowsPerPart - 1, false, false}, {0, false, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << " rows, late fraction " << k.lateFraction);
        const QByteArray expected = buildRows(k.rows, k.lateFraction, 0, nullptr);
        const int before = g_partedAnswers;
        const QByteArray got = rows(parted, k.rows, k.lateFraction);
        EXPECT_EQ(g_partedAnswers - before, k.inParts ? 1 : 0);
        EXPECT_TRUE(got == expected);
        EXPECT_TRUE(rows(whole, k.rows, k.lateFraction) == expected);
        EXPECT_EQ(g_partedAnswers - before, k.inParts ? 1 : 0) << "a till that does not ask gets it whole";

        // What the dataset reads from it is what it reads from the whole packet.
        TClientDataSet fromParts, fromWhole;
        fromParts.SetData(got);
        fromWhole.SetData(expected);
        ASSERT_EQ(fromParts.RecordCount(), k.rows);
        ASSERT_EQ(fromParts.FieldDefAt(2).type, k.lateFraction ? FieldType::Float : FieldType::Integer);
        EXPECT_TRUE(fromParts.Data() == fromWhole.Data());
        if (k.rows > 0) {
            fromParts.Last();
            EXPECT_EQ(fromParts.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("会员%1").arg(k.rows - 1));
            EXPECT_EQ(fromParts.FieldByName(QStringLiteral("amount")).AsFloat(), k.lateFraction ? 2.5 : 3.0 * (k.rows - 1));
        }
    }
}

// Without the option a till gets the frame it always got; with it, the fields and the parts
// come first, each a frame of its own, then the reply with the tail in the packet's place.
TEST_F(AnswerInParts, OnlyATillThatAsksIsSentParts)
{
    const QByteArray packet = buildRows(250, false, 0, nullptr);
    RawPeer raw = RawPeer::connectTo(server.port());
    raw.authenticate(User, Password);
    raw.send(framed(QCborArray{1, QStringLiteral("TServerMethods1.Rows"), QCborArray{250, false, 0, QCborValue()}}));
    EXPECT_TRUE(raw.readBody()
                == QCborValue(QCborArray{1, 0, QCborArray{250, false, 0, QCborValue(QCborKnownTags::EncodedCbor, packet)}, 0})
                       .toCbor());

    raw.send(framed(QCborArray{2, QStringLiteral("TServerMethods1.Rows"), QCborArray{250, false, 0, QCborValue()},
                               QCborMap{{QStringLiteral("parts"), true}}}));
    const QCborArray begin = QCborValue::fromCbor(raw.readBody()).toArray();
    ASSERT_EQ(begin.size(), 3);
    EXPECT_EQ(begin.at(0), QCborValue(2));
    EXPECT_EQ(begin.at(1), QCborValue(2));
    EXPECT_TRUE(begin.at(2).toByteArray() == Packet::empty(rowFields(false)));
    qint64 rowsSeen = 0;
    for (int part = 0; part < 3; ++part) {
        const QCborArray a = QCborValue::fromCbor(raw.readBody()).toArray();
        ASSERT_EQ(a.size(), 4);
        EXPECT_EQ(a.at(1), QCborValue(3));
        rowsSeen += a.at(2).toInteger();
    }
    EXPECT_EQ(rowsSeen, 250);
    EXPECT_EQ(QCborValue::fromCbor(raw.readBody()),
              QCborValue(QCborArray{2, 0, QCborArray{250, false, 0, QCborValue(QCborKnownTags::EncodedCbor, Packet::tail(rowFields(false), 250))}, 0}));

    // A malformed option is a broken peer.
    raw.send(framed(QCborArray{3, QStringLiteral("TServerMethods1.EchoString"), QCborArray{QStringLiteral("x")},
                               QCborMap{{QStringLiteral("parts"), 1}}}));
    EXPECT_TRUE(raw.closedByPeer());
}

// A failure after some parts went is the method's error, and the connection serves on.
TEST_F(AnswerInParts, AFailureAfterSomePartsIsTheCallsErrorAlone)
{
    Rpc::Client c;
    open(c, true);
    try {
        rows(c, 500, false, 320);
        ADD_FAILURE() << "the failure was not reported";
    } catch (const Rpc::RemoteError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 320 行出错"))) << e.message().toStdString();
    }
    EXPECT_TRUE(c.isOpen());
    EXPECT_TRUE(rows(c, 350, false) == buildRows(350, false, 0, nullptr));
}

// The parts count towards the reply limit as one whole answer would.
TEST(AnswerInPartsLimits, ThePartsCountTowardsTheReplyLimit)
{
    Rpc::ServerLimits limits;
    limits.replyLimit = 64 * 1024;
    Rpc::Server small([](const QString &) { return std::make_unique<PartsSession>(); }, Password);
    small.setLimits(limits);
    small.listen(QStringLiteral("127.0.0.1"), 0);
    Rpc::Client c;
    c.setPartedMethods({QStringLiteral("Rows")});
    c.open(QStringLiteral("127.0.0.1"), small.port(), User, Password, 30000);
    const QByteArray fits = buildRows(1000, false, 0, nullptr);
    ASSERT_LT(fits.size(), 60 * 1024);
    QCborArray params{1000, false, 0, QCborValue()};
    c.call(QStringLiteral("Rows"), params);
    EXPECT_TRUE(RpcValue::toPacket(params.at(3)) == fits);
    ASSERT_GT(buildRows(5000, false, 0, nullptr).size(), 64 * 1024);
    QCborArray tooMany{5000, false, 0, QCborValue()};
    try {
        c.call(QStringLiteral("Rows"), tooMany);
        ADD_FAILURE() << "parts past the reply limit were sent";
    } catch (const Rpc::RemoteError &e) {
        EXPECT_TRUE(e.message().contains(QString::number(limits.replyLimit))) << e.message().toStdString();
    }
    EXPECT_TRUE(c.isOpen());
    QCborArray echo{QStringLiteral("ok")};
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), echo), QCborValue(QStringLiteral("ok")));
}

// A stand-in server that greets and signs on the till, then answers its first call by `reply`.
FakeServer answeringServer(std::function<void(RawPeer &, qint64 seq)> reply)
{
    return FakeServer([reply](RawPeer &peer) {
        peer.send(framed(QCborArray{QStringLiteral("QZORIN"), 1, QByteArray(Rpc::NonceSize, 'n')}));
        peer.readFrame();
        peer.send(framed(QCborArray{0}));
        const QCborValue request = peer.readFrame();
        reply(peer, request.toArray().at(0).toInteger());
    });
}

// n rows of `width` cells.
QByteArray rowBytes(int n, int width = 2)
{
    PacketBuilder b;
    for (int i = 0; i < n; ++i) {
        b.beginRow();
        b.addInt(i);
        for (int c = 1; c < width; ++c)
            b.addText(QStringLiteral("r%1").arg(i));
        b.endRow();
    }
    return b.rows().toByteArray();
}

const std::vector<FieldDef> TwoFields{{QStringLiteral("n"), FieldType::Integer, 0}, {QStringLiteral("s"), FieldType::String, 5}};

QByteArray beginFrame(qint64 seq)
{
    return framed(QCborArray{seq, 2, Packet::empty(TwoFields)});
}
QByteArray partFrame(qint64 seq, int count, const QByteArray &rows)
{
    return framed(QCborArray{seq, 3, count, rows});
}
// The reply to a call of no parameters whose result is the packet.
QByteArray replyFrame(qint64 seq, const QByteArray &packet)
{
    return framed(QCborArray{seq, 0, QCborArray{}, QCborValue(QCborKnownTags::EncodedCbor, packet)});
}
QByteArray tailFrame(qint64 seq, int rows)
{
    return replyFrame(seq, Packet::tail(TwoFields, rows));
}

// Set once the client under test gave up: a stand-in that sends without end stops then.
std::atomic<bool> g_clientDone{false};

QString callError(quint16 port, int callTimeoutMs)
{
    Rpc::Client c;
    c.setPartedMethods({QStringLiteral("Rows")});
    c.setCallTimeout(callTimeoutMs);
    c.open(QStringLiteral("127.0.0.1"), port, User, Password, 30000);
    QCborArray params;
    try {
        const QCborValue result = c.call(QStringLiteral("Rows"), params);
        return QStringLiteral("(answered %1 bytes)").arg(RpcValue::toPacket(result).size());
    } catch (const Rpc::RemoteError &e) {
        return QStringLiteral("(remote error) ") + e.message();
    } catch (const Rpc::RpcError &e) {
        EXPECT_FALSE(c.isOpen()) << "a broken answer closes the connection";
        return e.message();
    }
}

TEST(PacketPartsPeer, PartsThatBreakTheRulesAreRefused)
{
    struct Case
    {
        const char *what;
        std::function<void(RawPeer &, qint64)> reply;
        const char *error;   // a part of the message
    };
    const Case cases[] = {
        {"a part longer than it announced",
         [](RawPeer &p, qint64 s) { p.send(beginFrame(s) + partFrame(s, 1, rowBytes(2)) + tailFrame(s, 2)); },
         "past the 1 rows it announced"},
        {"a part shorter than it announced",
         [](RawPeer &p, qint64 s) { p.send(beginFrame(s) + partFrame(s, 3, rowBytes(2)) + tailFrame(s, 3)); },
         "fewer than the 3"},
        {"a row of the wrong width",
         [](RawPeer &p, qint64 s) { p.send(beginFrame(s) + partFrame(s, 1, rowBytes(1, 3)) + tailFrame(s, 1)); },
         "has 3 cells, the packet has 2 fields"},
        {"rows before their fields",
         [](RawPeer &p, qint64 s) { p.send(partFrame(s, 2, rowBytes(2)) + tailFrame(s, 2)); },
         "rows before their fields"},
        {"an end that counts other rows",
         [](RawPeer &p, qint64 s) { p.send(beginFrame(s) + partFrame(s, 2, rowBytes(2)) + tailFrame(s, 3)); },
         "counts 3 rows, its parts held 2"},
        {"an end with no parts",
         [](RawPeer &p, qint64 s) { p.send(tailFrame(s, 0)); },
         "without its parts"},
        {"a part of another call",
         [](RawPeer &p, qint64 s) { p.send(beginFrame(s + 1) + tailFrame(s, 0)); },
         "不属于这次调用"},
        {"a part whose bytes run past its frame",
         [](RawPeer &p, qint64 s) {
             QByteArray body = QCborValue(QCborArray{s, 3, 1, rowBytes(1)}).toCbor();
             body.chop(1);
             p.send(beginFrame(s) + framed(body));
         },
         "格式不正确"},
        // Bounded by the call's time limit (and by what one packet can hold, see below).
        {"a series that never ends",
         [](RawPeer &p, qint64 s) {
             p.send(beginFrame(s));
             QByteArray parts;
             for (int i = 0; i < 1000; ++i)
                 parts += partFrame(s, 1, rowBytes(1));
             while (!g_clientDone)
                 p.send(parts);
         },
         "没有应答"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        g_clientDone = false;
        const FakeServer fake = answeringServer(k.reply);
        const bool endless = std::string_view(k.what) == "a series that never ends";
        const QString error = callError(fake.port(), endless ? 1000 : 30000);
        g_clientDone = true;
        EXPECT_TRUE(error.contains(QString::fromUtf8(k.error))) << error.toStdString();
    }
}

// A part after the reply belongs to no call: the next call is refused, the link given up.
TEST(PacketPartsPeer, APartAfterTheEndIsRefusedByTheNextCall)
{
    std::atomic<bool> sent{false};
    const FakeServer fake = answeringServer([&](RawPeer &p, qint64 s) {
        p.send(beginFrame(s) + partFrame(s, 2, rowBytes(2)) + tailFrame(s, 2) + partFrame(s, 1, rowBytes(1)));
        sent = true;
    });
    Rpc::Client c;
    c.setPartedMethods({QStringLiteral("Rows")});
    c.open(QStringLiteral("127.0.0.1"), fake.port(), User, Password, 30000);
    QCborArray params;
    TClientDataSet rows;
    rows.SetData(RpcValue::toPacket(c.call(QStringLiteral("Rows"), params)));
    EXPECT_EQ(rows.RecordCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return sent.load(); }));
    ASSERT_TRUE(waitUntil([&] { return !c.stillConnected(); })) << "the stray bytes are noticed between calls";
    EXPECT_THROW(c.call(QStringLiteral("Rows"), params), Rpc::RpcError);
    EXPECT_FALSE(c.isOpen());
}

// What all the parts of one packet may hold is bounded, starts over included; a refused
// assembly keeps nothing, and an assembler can be used again.
TEST(PacketAssembler, TheBytesOfAllPartsAreBounded)
{
    PacketAssembler a(64 * 1024);
    const QByteArray fields = Packet::empty(TwoFields);
    const QByteArray part = rowBytes(100);
    a.begin(fields);
    int parts = 0;
    try {
        for (; parts < 10000; ++parts) {
            a.addRows(100, part);
            if (parts % 3 == 2)
                a.begin(fields);   // a start over does not reset the bound
        }
        ADD_FAILURE() << "parts went on without end";
    } catch (const DataSetError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("more than 65536 bytes"))) << e.message().toStdString();
    }
    EXPECT_LT(parts, 64 * 1024 / part.size() + 1);
    EXPECT_FALSE(a.started());
    EXPECT_THROW(a.finish(Packet::tail(TwoFields, 100)), DataSetError);
}

// Room reserved for the parts to fill is handed back when the packet is whole: a till holding
// many datasets must not hold each one's reservation too.
TEST(PacketAssembler, ThePacketPutTogetherKeepsNoRoomItDoesNotUse)
{
    PacketAssembler a(qint64(1) << 30);
    const QByteArray part = rowBytes(100);
    a.begin(Packet::empty(TwoFields));
    for (int i = 0; i < 3; ++i)
        a.addRows(100, part);
    const QByteArray packet = a.finish(Packet::tail(TwoFields, 300));
    EXPECT_LE(packet.capacity(), 2 * packet.size() + 4096) << "a packet of " << packet.size() << " bytes";
    TClientDataSet ds;
    ds.SetData(packet);
    EXPECT_EQ(ds.RecordCount(), 300);
}

} // namespace
