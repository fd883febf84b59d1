/*
 * Tests the TLS layer of the RPC server and client: how a server key and certificate are created,
 * reloaded and refused on disk, how certificate fingerprints are computed and normalized, how a
 * client with a pinned fingerprint refuses a server showing another certificate, and which
 * protocol versions and TLS 1.2 cipher suites the server completes a handshake with. The
 * TlsSession fixture gives each of its tests a server holding a fresh identity and listening on a
 * loopback port chosen by the system. RawPeer and bare OpenSSL contexts probe that server below
 * the Rpc::Client API, while Rpc::Client checks what a normal client sees.
 */
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Tls.h"

#include "RawPeer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using namespace rawpeer;

// Given to every Rpc::Server and Rpc::Client in this file, so the two sides always hold the same
// password.
const QString Password = QStringLiteral("session-secret");
// Passed as the user to Client::open, and also sent inside the clear-text frame of the
// plain-socket probe.
const QString User = QStringLiteral("qzorin-0123456789ABCDEF0123456789ABCDEF");

// Session whose every call returns its first parameter, which lets the last test check a full
// round trip through EchoString.
class EchoSession : public Rpc::Session
{
public:
    QCborValue call(const QString &, QCborArray &params, const Rpc::CallInfo &) override { return params.at(0); }
};

// Factory given to each Rpc::Server; it ignores its string argument and returns a new EchoSession
// on every call.
std::unique_ptr<Rpc::Session> makeSession(const QString &) { return std::make_unique<EchoSession>(); }

// The SHA-256 of the certificate's DER bytes, worked out apart from OpenSSL's digest.
QString derFingerprint(const QByteArray &certPem)
{
    // Joins every line except the BEGIN/END armour lines, leaving the base64 text of the DER
    // encoding.
    QByteArray base64;
    for (const QByteArray &line : certPem.split('\n'))
        if (!line.startsWith("-----"))
            base64 += line;
    // toHex(':') gives lower-case pairs joined by colons; toUpper brings the result to the
    // server's form, so a 32-byte digest becomes 64 hex digits plus 31 colons, 95 characters.
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromBase64(base64), QCryptographicHash::Sha256).toHex(':').toUpper());
}

int mode(const QString &path)
{
    // Zero-initialised so that when stat fails on a missing file the result is 0, which the
    // broken-file test expects for an absent key.
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so an absent file compares equal to an
    // empty expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Owner-only, as the server makes its own files.
void write(const QString &path, const QByteArray &bytes, int mode = 0600)
{
    QFile f(path);
    // An ASSERT in a void helper returns from the helper only; the calling test carries on after a
    // failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Set after writing, so the file ends with exactly the mode the case asks for, e.g. 0644 for
    // the group- and world-readable key case.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

TEST(RpcTls, TheServerKeyIsMadeOnceOwnerOnlyAndKept)
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("s.key")), cert = dir.filePath(QStringLiteral("s.crt"));
    bool created = false;
    // The first call finds neither file and must make both, reporting that through the
    // out-parameter.
    const Rpc::Tls::Identity first = Rpc::Tls::loadOrCreate(key, cert, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(mode(key), 0600);
    EXPECT_EQ(mode(cert), 0600);
    EXPECT_EQ(contents(key), first.keyPem);
    EXPECT_TRUE(contents(key).contains("PRIVATE KEY"));

    // The second call must load the same files rather than make a new key, so created turns false
    // and both PEMs match.
    const Rpc::Tls::Identity again = Rpc::Tls::loadOrCreate(key, cert, &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(again.keyPem, first.keyPem);
    EXPECT_EQ(again.certPem, first.certPem);

    const QString fp = Rpc::Tls::fingerprint(first.certPem);
    // SHA-256 gives 32 bytes, hence 31 colon-terminated pairs followed by one last pair.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$")).match(fp).hasMatch()) << fp.toStdString();
    // Checked against derFingerprint, which hashes the DER bytes with QCryptographicHash rather
    // than through the TLS layer.
    EXPECT_EQ(fp, derFingerprint(first.certPem));
    EXPECT_NE(fp, Rpc::Tls::fingerprint(Rpc::Tls::makeIdentity(QStringLiteral("x")).certPem)) << "every server has a key of its own";
}

TEST(RpcTls, ABrokenKeyOrCertificateStopsTheServerAndIsLeftAlone)
{
    const Rpc::Tls::Identity good = Rpc::Tls::makeIdentity(QStringLiteral("x"));
    // alsoNamed defaults to an empty string, which every message contains, so only the two mode
    // cases check for an extra word. keyMode defaults to the owner-only mode the server itself
    // uses.
    struct Case { const char *name; QByteArray key, cert; const char *named; int keyMode = 0600; const char *alsoNamed = ""; } cases[] = {
        {"the certificate missing", good.keyPem, QByteArray(), "s.crt"},
        {"the key missing", QByteArray(), good.certPem, "s.key"},
        {"a key that is not one", "garbage", good.certPem, "s.key"},
        {"a certificate that is not one", good.keyPem, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", "s.crt"},
        {"a good key that others may read", good.keyPem, good.certPem, "s.key", 0644, "0644"},
        {"a good key that its group may read", good.keyPem, good.certPem, "s.key", 0640, "0640"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh directory per case, so files written for one case cannot affect the next.
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("s.key")), cert = dir.filePath(QStringLiteral("s.crt"));
        // An empty key in the case means the key file is left absent, not written empty.
        if (!k.key.isEmpty())
            write(key, k.key, k.keyMode);
        if (!k.cert.isEmpty())
            write(cert, k.cert);
        try {
            Rpc::Tls::loadOrCreate(key, cert);
            ADD_FAILURE() << "accepted";
        } catch (const Rpc::RpcError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(k.named))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(k.alsoNamed))) << e.message().toStdString();
        }
        // An absent key reads as mode 0 through mode(); a present key must keep the exact mode
        // written, so loading must not chmod it.
        EXPECT_EQ(mode(key) & 0777, k.key.isEmpty() ? 0 : k.keyMode) << "the mode is the owner's to change";
        // The files must read back byte for byte, so a broken pair is never replaced by a newly
        // made identity.
        EXPECT_EQ(contents(key), k.key) << "nothing is made over what is there";
        EXPECT_EQ(contents(cert), k.cert);
    }
    // A key that is not the certificate's cannot be served.
    Rpc::Server server(makeSession, Password);
    // The key comes from the identity made for "y" but the certificate from good, so the pair does
    // not match and setIdentity must throw.
    EXPECT_THROW(server.setIdentity({Rpc::Tls::makeIdentity(QStringLiteral("y")).keyPem, good.certPem}), Rpc::RpcError);
}

TEST(RpcTls, FingerprintsAreReadAsTheUserTypesThem)
{
    const QString fp = Rpc::Tls::fingerprint(Rpc::Tls::makeIdentity(QStringLiteral("x")).certPem);
    QString bare = fp;
    bare.remove(u':');
    // Upper case with colons, bare lower case, and spaces with surrounding whitespace must all
    // give the canonical form; anything of the wrong length or with a non-hex digit gives an empty
    // string.
    struct Case { QString in, out; } cases[] = {
        {fp, fp},
        {bare.toLower(), fp},
        {QStringLiteral("  ") + fp.toLower().replace(u':', u' ') + QStringLiteral("\n"), fp},
        {fp.left(fp.size() - 3), QString()},          // a byte short
        {fp + QStringLiteral(":00"), QString()},       // a byte over
        {QString(fp).replace(0, 1, u'G'), QString()},  // not hex
        {QString(), QString()},
    };
    for (const Case &k : cases)
        EXPECT_EQ(Rpc::Tls::normalizedFingerprint(k.in), k.out) << k.in.toStdString();
}

class TlsSession : public ::testing::Test
{
protected:
    // Runs before each TlsSession test; listening on port 0 lets the system choose a free port,
    // which server.port() then reports.
    void SetUp() override
    {
        server.setIdentity(Rpc::Tls::makeIdentity(QStringLiteral("ours")));
        server.listen(QStringLiteral("127.0.0.1"), 0);
    }
    void open(Rpc::Client &c, quint16 port = 0)
    {
        // A port of 0 stands for the fixture's own server, so open(c) alone reaches it.
        c.open(QStringLiteral("127.0.0.1"), port ? port : server.port(), User, Password, 30000);
    }
    // A member initialiser, so the server exists before SetUp gives it an identity and starts it
    // listening.
    Rpc::Server server{makeSession, Password};
};

TEST_F(TlsSession, TheTillPinsTheFirstCertificateAndRefusesAnother)
{
    Rpc::Client first;
    open(first);
    // A client with no pin opens and records the fingerprint of the certificate it was shown.
    EXPECT_EQ(first.serverFingerprint(), server.fingerprint());

    Rpc::Client pinned;
    // The pin is given in lower case without colons, as a user might type it; the open only
    // succeeds if the client normalizes it before comparing.
    pinned.setPinnedFingerprint(server.fingerprint().toLower().remove(u':'));   // as typed
    open(pinned);
    EXPECT_TRUE(pinned.isOpen());

    // Another server on the same address, or a relay that ends TLS with a key of its own.
    Rpc::Server impostor(makeSession, Password);
    impostor.listen(QStringLiteral("127.0.0.1"), 0);
    // Both a real fingerprint of the wrong server and a pin that is not a fingerprint at all must
    // end in CertificateChanged.
    for (const QString &pin : {server.fingerprint(), QStringLiteral("not a fingerprint")}) {
        SCOPED_TRACE(pin.toStdString());
        Rpc::Client c;
        c.setPinnedFingerprint(pin);
        try {
            open(c, impostor.port());
            ADD_FAILURE() << "opened";
        } catch (const Rpc::CertificateChanged &e) {
            // The message must start with a fixed Chinese phrase and name the address with its
            // port, the fingerprint actually seen and a settings location.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("服务器证书已改变"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:%1").arg(impostor.port())));
            EXPECT_TRUE(e.message().contains(impostor.fingerprint()));
            EXPECT_TRUE(e.message().contains(QStringLiteral("数据库设置")));
        }
        EXPECT_FALSE(c.isOpen());
        // Even after refusing, the client keeps the fingerprint it was shown.
        EXPECT_EQ(c.serverFingerprint(), impostor.fingerprint());
    }
}

TEST_F(TlsSession, ARefusedCertificateHearsNoProof)
{
    // Starts true, so the test fails unless the fake server positively reads no frame after
    // sending its hello.
    std::atomic<bool> heard{true};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Bound to loopback with port 0; getsockname then fills in the port the system chose.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    std::thread fake([&] {
        RawPeer peer(::accept(listener, nullptr, nullptr));
        // The client pins the fixture server's fingerprint and expects CertificateChanged, so the
        // certificate this peer serves must not match that pin.
        peer.serveTls();
        // A hello frame carrying a Rpc::NonceSize nonce; a client that distrusts the certificate
        // must not answer it.
        peer.send(framed(QCborArray{QStringLiteral("QZORIN"), 1, QByteArray(Rpc::NonceSize, 'n')}));
        // readFrame gives an invalid value when the client closes without sending anything.
        heard = !peer.readFrame().isInvalid();
    });
    Rpc::Client c;
    c.setPinnedFingerprint(server.fingerprint());
    EXPECT_THROW(open(c, ntohs(a.sin_port)), Rpc::CertificateChanged);
    // Joined before reading heard and closing the listener, since the thread uses both through its
    // reference captures.
    fake.join();
    ::close(listener);
    EXPECT_FALSE(heard) << "the till answered a server it does not trust";
}

// TLS 1.2 is served with forward secrecy and an AEAD cipher only; TLS 1.3 as OpenSSL has it.
TEST_F(TlsSession, Tls12IsServedOnlyWithEcdheAndAeadSuites)
{
    // Only the three ECDHE suites with GCM or ChaCha20-Poly1305 may complete; CBC suites and plain
    // RSA key exchange must fail.
    struct Case { const char *suite; bool served; } cases[] = {
        {"ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"ECDHE-ECDSA-AES256-GCM-SHA384", true},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"ECDHE-ECDSA-AES128-SHA", false},      // CBC with SHA-1
        {"ECDHE-ECDSA-AES256-SHA", false},
        {"ECDHE-ECDSA-AES128-SHA256", false},   // CBC
        {"AES128-GCM-SHA256", false},           // no forward secrecy
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.suite);
        RawPeer peer = RawPeer::connectPlain(server.port());
        // A bare context rather than clientContext, so the client offers exactly the one suite
        // under test.
        Rpc::Tls::Context ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
        // Capped at TLS 1.2 because the cipher list set below governs only TLS 1.2 and earlier;
        // TLS 1.3 suites are configured separately.
        SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
        // Security level 0 keeps the client itself from dropping weak suites, so any refusal comes
        // from the server.
        SSL_CTX_set_security_level(ctx.get(), 0);
        ASSERT_EQ(SSL_CTX_set_cipher_list(ctx.get(), k.suite), 1);
        Rpc::Tls::Ssl ssl = Rpc::Tls::newSsl(ctx, peer.fd());
        const bool served = SSL_connect(ssl.get()) == 1;
        Rpc::Tls::lastError();
        EXPECT_EQ(served, k.served);
        if (served) {
            // When the handshake succeeds it must have used the one suite offered.
            EXPECT_STREQ(SSL_get_cipher_name(ssl.get()), k.suite);
        }
    }
    // A client with default settings must end up on TLS 1.3.
    RawPeer modern = RawPeer::connectTo(server.port());
    EXPECT_EQ(SSL_version(modern.ssl()), TLS1_3_VERSION);
}

TEST_F(TlsSession, NothingButTls12OrLaterIsServed)
{
    RawPeer modern = RawPeer::connectTo(server.port());
    EXPECT_EQ(SSL_version(modern.ssl()), TLS1_3_VERSION);
    EXPECT_EQ(modern.serverFingerprint(), server.fingerprint());
    // The server's first frame must arrive already inside TLS.
    EXPECT_TRUE(modern.readFrame().isArray()) << "the server's hello comes inside TLS";

    // An old till speaking frames in clear, and a client that offers only TLS 1.1.
    RawPeer plain = RawPeer::connectPlain(server.port());
    // A frame sent without TLS must make the server close the connection.
    plain.send(framed(QCborArray{User, QByteArray(32, 'p')}));
    EXPECT_TRUE(plain.closedByPeer());

    RawPeer old = RawPeer::connectPlain(server.port());
    Rpc::Tls::Context ctx = Rpc::Tls::clientContext();
    // Offering only TLS 1.0 and 1.1, this handshake must fail.
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_1_VERSION);
    Rpc::Tls::Ssl ssl = Rpc::Tls::newSsl(ctx, old.fd());
    EXPECT_NE(SSL_connect(ssl.get()), 1);
    Rpc::Tls::lastError();

    Rpc::Client c;
    // After all the refused connections, a normal client must still open and get its parameter
    // echoed back.
    open(c);
    QCborArray params{QStringLiteral("ok")};
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), params), QCborValue(QStringLiteral("ok")));
}

} // namespace
