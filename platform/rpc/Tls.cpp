#include "platform/rpc/Tls.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rpc::Tls {

namespace {

struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
struct KeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CertFree
{
    void operator()(X509 *c) const { X509_free(c); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Long enough that no shop meets its end; the pin, not the date, is what a till checks.
constexpr long ValidSeconds = 30L * 365 * 24 * 3600;

[[noreturn]] void fail(const QString &what)
{
    throw RpcError(QStringLiteral("%1：%2").arg(what, lastError()));
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

Key readKey(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Cert readCert(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Written beside the target and renamed over it, owner-only from the first byte.
void writePrivate(const QString &path, const QByteArray &bytes)
{
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".new"));
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok || ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmp.constData());
        throw RpcError(QStringLiteral("无法写入文件 %1：%2").arg(path, qt_error_string(ok ? errno : err)));
    }
}

// TLS writes a socket with write(2), which raises SIGPIPE on a link the peer has reset (the
// plain frames used send() with MSG_NOSIGNAL): this process takes the error instead.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// One read() takes what the socket holds, rather than a record's header and then its body:
// half the system calls of a small call. What is read ahead waits inside TLS, so every wait
// on the socket asks TLS first (SSL_has_pending).
void readAhead(SSL_CTX *ctx)
{
    SSL_CTX_set_read_ahead(ctx, 1);
}

// The key file is the server's identity: one that others on the machine may read could be
// copied to stand in for the server, so it is not used, whatever it holds.
void refuseSharedKey(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 077) == 0)
        return;
    throw RpcError(QStringLiteral("服务器密钥文件 %1 的权限为 %2，同组或其他用户也能读取：密钥可能已被他人复制。"
                                  "请执行 chmod 600 %1 后再启动服务器（若怀疑已泄露，删去密钥和证书两个文件，"
                                  "服务器会另做一对，各收款机要重新记下新指纹）")
                       .arg(path, QString::number(st.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0'))));
}

// TLS 1.2 only with forward secrecy and an AEAD cipher: no CBC suites, no SHA-1 MACs, no RSA
// key transport. TLS 1.3 keeps OpenSSL's own suites, which are all of that kind.
const char Tls12Ciphers[] = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                            "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                            "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw RpcError(QStringLiteral("无法读取文件 %1：%2").arg(path, f.errorString()));
    return f.readAll();
}

} // namespace

QString lastError()
{
    QStringList parts;
    while (const unsigned long e = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        parts << QString::fromLatin1(text);
    }
    return parts.isEmpty() ? QStringLiteral("TLS 出错") : parts.join(QStringLiteral("; "));
}

Identity makeIdentity(const QString &commonName)
{
    ERR_clear_error();
    Key key(EVP_EC_gen("P-256"));
    Cert cert(X509_new());
    if (!key || !cert)
        fail(QStringLiteral("无法生成服务器密钥"));
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;   // a positive number
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    if (!serialSet || !X509_set_version(cert.get(), 2)
        || !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600)
        || !X509_gmtime_adj(X509_getm_notAfter(cert.get()), ValidSeconds)
        || !X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char *>(cn.constData()), int(cn.size()), -1, 0)
        || !X509_set_issuer_name(cert.get(), name) || !X509_set_pubkey(cert.get(), key.get())
        || !X509_sign(cert.get(), key.get(), EVP_sha256()))
        fail(QStringLiteral("无法生成服务器证书"));

    Bio keyOut(BIO_new(BIO_s_mem()));
    Bio certOut(BIO_new(BIO_s_mem()));
    if (!keyOut || !certOut || !PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)
        || !PEM_write_bio_X509(certOut.get(), cert.get()))
        fail(QStringLiteral("无法生成服务器证书"));
    return {bioBytes(keyOut.get()), bioBytes(certOut.get())};
}

Identity loadOrCreate(const QString &keyPath, const QString &certPath, bool *created)
{
    const bool haveKey = QFileInfo::exists(keyPath), haveCert = QFileInfo::exists(certPath);
    if (created)
        *created = false;
    if (!haveKey && !haveCert) {
        const Identity made = makeIdentity(QStringLiteral("Qzorin_Member_Server"));
        // The certificate last: a start cut short in between finds a key alone and says so.
        writePrivate(keyPath, made.keyPem);
        writePrivate(certPath, made.certPem);
        if (created)
            *created = true;
        return made;
    }
    if (!haveKey || !haveCert)
        throw RpcError(QStringLiteral("缺少服务器证书文件 %1（%2 还在）：两个都删去，服务器启动时会另做一对，各收款机要重新记下新指纹")
                           .arg(haveKey ? certPath : keyPath, haveKey ? keyPath : certPath));
    refuseSharedKey(keyPath);
    Identity id{readAll(keyPath), readAll(certPath)};
    ERR_clear_error();
    if (!readKey(id.keyPem))
        fail(QStringLiteral("服务器密钥文件 %1 无法读取").arg(keyPath));
    if (!readCert(id.certPem))
        fail(QStringLiteral("服务器证书文件 %1 无法读取").arg(certPath));
    return id;
}

QString fingerprint(const x509_st *cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!cert || !X509_digest(cert, EVP_sha256(), md, &n))
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(n)).toHex(':').toUpper());
}

QString fingerprint(const QByteArray &certPem)
{
    const Cert cert = readCert(certPem);
    ERR_clear_error();
    return fingerprint(cert.get());
}

QString normalizedFingerprint(const QString &text)
{
    QString hex;
    for (const QChar c : text) {
        if (c == u':' || c == u'-' || c.isSpace())
            continue;
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return QString();
        hex += c.toUpper();
    }
    if (hex.size() != 64)
        return QString();
    return QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()).toHex(':').toUpper());
}

Context serverContext(const Identity &identity)
{
    ignoreBrokenPipes();
    ERR_clear_error();
    Context ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    const Key key = readKey(identity.keyPem);
    const Cert cert = readCert(identity.certPem);
    if (!ctx || !key || !cert || !SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION)
        || SSL_CTX_set_cipher_list(ctx.get(), Tls12Ciphers) != 1 || SSL_CTX_use_certificate(ctx.get(), cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1
        || SSL_CTX_check_private_key(ctx.get()) != 1)
        fail(QStringLiteral("服务器证书无法使用"));
    // A till keeps its link open for the day: nothing to resume, and no ticket to send it.
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_num_tickets(ctx.get(), 0);
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
    // Hundreds of idle links: their buffers go back while they wait.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    readAhead(ctx.get());
    return ctx;
}

Context clientContext()
{
    ignoreBrokenPipes();
    ERR_clear_error();
    Context ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!ctx || !SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION)
        || SSL_CTX_set_cipher_list(ctx.get(), Tls12Ciphers) != 1)
        fail(QStringLiteral("无法建立 TLS"));
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);   // the pin is checked after the handshake
    SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    readAhead(ctx.get());
    return ctx;
}

void SslFree::operator()(ssl_st *ssl) const
{
    SSL_free(ssl);
}

Ssl newSsl(const Context &context, int fd)
{
    ERR_clear_error();
    Ssl ssl(SSL_new(context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1)
        fail(QStringLiteral("无法建立 TLS"));
    return ssl;
}

} // namespace Rpc::Tls
