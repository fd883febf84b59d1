/*
 * Loads a server over loopback and measures what it costs. connectFrom opens each connection from
 * a chosen 127.0.0.x address. pastHandshake then carries it through TLS and the session's
 * challenge-and-proof hello, while cannedHellos only sends a prebuilt first TLS flight. Both loops
 * run until their shared `on` flag drops and bump an atomic counter. PeakSampler's own thread
 * reads the server's /proc entries and keeps the largest values seen.
 */
#include "Flood.h"

#include "platform/rpc/Rpc.h"

#include <QCborArray>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <list>

namespace flood {

using namespace std::chrono_literals;

// Returns the first token after the key and its colon: "VmHWM:   5120 kB" gives 5120 and
// "Threads:\t7" gives 7. A missing file or key gives -1.
qint64 statusKb(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 descriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

std::vector<std::string> otherAddresses(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("127.0.0." + std::to_string(i + 2));
    return out;
}

int connectFrom(quint16 port, const char *from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The local port stays 0, so bind picks a free port on the given source address.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray cannedClientHello()
{
    Rpc::Tls::Context ctx = Rpc::Tls::clientContext();
    SSL *ssl = SSL_new(ctx.get());
    BIO *in = BIO_new(BIO_s_mem()), *out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    // The input BIO is empty, so the handshake stops once it has written the ClientHello, and that
    // is all the output BIO holds.
    SSL_connect(ssl);
    char *data = nullptr;
    const long n = BIO_get_mem_data(out, &data);
    // The bytes are copied before SSL_free, which also frees both BIOs handed to SSL_set_bio, and
    // with them the buffer that data points into.
    QByteArray hello(data, int(n));
    SSL_free(ssl);
    return hello;
}

Connection::~Connection()
{
    ssl.reset();
    if (fd >= 0)
        ::close(fd);
}

namespace {

bool readExact(Connection &c, char *buffer, int n, int timeoutMs)
{
    for (int got = 0; got < n;) {
        pollfd p{c.fd, POLLIN, 0};
        // Poll would not wake for decrypted bytes TLS already holds, so it is skipped while any
        // are pending. A timeout or poll error returns false.
        if (!SSL_has_pending(c.ssl.get()) && ::poll(&p, 1, timeoutMs) <= 0)
            return false;
        const int r = SSL_read(c.ssl.get(), buffer + got, n - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

QCborValue readFrame(Connection &c, int timeoutMs)
{
    char header[4];
    if (!readExact(c, header, 4, timeoutMs))
        return QCborValue(QCborValue::Invalid);
    // A frame is a 4-byte big-endian length followed by that many CBOR bytes. A length of 0 or
    // above 65536 is refused before the body is read.
    QByteArray body(qFromBigEndian<quint32>(header), Qt::Uninitialized);
    if (body.isEmpty() || body.size() > 64 * 1024 || !readExact(c, body.data(), int(body.size()), timeoutMs))
        return QCborValue(QCborValue::Invalid);
    return QCborValue::fromCbor(body);
}

bool sendAll(Connection &c, const QByteArray &bytes)
{
    return SSL_write(c.ssl.get(), bytes.constData(), int(bytes.size())) == int(bytes.size());
}

} // namespace

std::unique_ptr<Connection> pastHandshake(quint16 port, const char *from, const QString &user, const QString &password)
{
    static const Rpc::Tls::Context context = Rpc::Tls::clientContext();
    const int fd = connectFrom(port, from);
    if (fd < 0)
        return nullptr;
    auto c = std::make_unique<Connection>(fd, Rpc::Tls::newSsl(context, fd));
    if (SSL_connect(c->ssl.get()) != 1) {
        Rpc::Tls::lastError();
        return nullptr;
    }
    // A failed read gives Invalid, whose array is empty, so any bad hello fails the size check.
    // Element 2 holds the bytes the proof is built from.
    const QCborArray hello = readFrame(*c, 5000).toArray();
    if (hello.size() != 3)
        return nullptr;
    const QByteArray answer = QCborArray{user, Rpc::proof(password, hello.at(2).toByteArray(), user)}.toCborValue().toCbor();
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(answer.size()), frame.data());
    // The answer is framed as readFrame expects, and only a reply of exactly [0] counts as signed
    // on.
    if (!sendAll(*c, frame + answer) || readFrame(*c, 5000) != QCborValue(QCborArray{0}))
        return nullptr;
    return c;
}

bool closedByServer(Connection &c)
{
    pollfd p{c.fd, POLLIN, 0};
    // Poll waits zero time, so nothing readable means the connection still counts as open. A read
    // of 0 or an error means the server closed it, and any bytes read are dropped.
    if (!SSL_has_pending(c.ssl.get()) && ::poll(&p, 1, 0) <= 0)
        return false;
    char buffer[256];
    return SSL_read(c.ssl.get(), buffer, sizeof buffer) <= 0;
}

void churnPastHandshake(quint16 port, const std::string &from, int held, const QString &user, const QString &password,
                        const std::atomic<bool> &on, std::atomic<long> &opened)
{
    std::list<std::unique_ptr<Connection>> open;
    while (on) {
        // Closed connections are pruned first so their slots refill. A failed pastHandshake is
        // just retried on the next turn, and the list closes the rest when `on` drops.
        open.remove_if([](const std::unique_ptr<Connection> &c) { return closedByServer(*c); });
        if (int(open.size()) >= held) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (auto c = pastHandshake(port, from.c_str(), user, password)) {
            open.push_back(std::move(c));
            ++opened;
        }
    }
}

void cannedHellos(quint16 port, const std::string &from, const QByteArray &hello, const std::atomic<bool> &on,
                  std::atomic<long> &sent)
{
    while (on) {
        const int fd = connectFrom(port, from.c_str());
        if (fd < 0)
            continue;
        ::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
        ++sent;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 200);   // the server's flight, or not: gone either way
        ::close(fd);
    }
}

PeakSampler::PeakSampler(qint64 pid)
    : m_thread([this, pid] {
          while (m_on) {
              m_threads = std::max<qint64>(m_threads, statusKb(pid, "Threads"));
              m_descriptors = std::max<qint64>(m_descriptors, flood::descriptors(pid));
              std::this_thread::sleep_for(5ms);
          }
      })
{
}

PeakSampler::~PeakSampler()
{
    stop();
}

void PeakSampler::stop()
{
    m_on = false;
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace flood
