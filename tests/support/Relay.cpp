/*
 * Relays loopback TCP between a till and the server, steered by Relay's atomic flags. One accept
 * thread pairs each accepted till socket with a fresh server socket and gives the pair its own
 * pump thread. Each pump polls both sides every PollMs and copies what it reads across. In
 * Sight::Plain each pump first ends TLS on both sides with the relay's own identity, so it can
 * read and rewrite the plain bytes; otherwise it copies TLS records untouched. The destructor sets
 * stopping and joins every thread.
 */
#include "Relay.h"

#include "platform/rpc/Tls.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every wait is short, so that the flags and the stop are seen within a few milliseconds.
constexpr int PollMs = 10;

// A close that sends a reset instead of an orderly end.
void resetClose(int fd)
{
    // Linger turned on with a zero timeout makes close drop any unsent data and send a reset.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// Send may take only part of the buffer, so this loops until all of it is gone. MSG_NOSIGNAL turns
// a write to a closed peer into an error instead of SIGPIPE.
bool sendAll(int fd, const char *data, ssize_t n)
{
    while (n > 0) {
        const ssize_t sent = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        n -= sent;
    }
    return true;
}

int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One side of a relayed connection: its socket, and the TLS the relay ends there when it
// reads the session's own bytes.
struct End
{
    int fd;
    Rpc::Tls::Ssl ssl;

    bool start(const Rpc::Tls::Context &context, bool server)
    {
        // A null context is Sight::Bytes: no TLS is set up, and receive and sendAll use the raw
        // socket.
        if (!context)
            return true;
        ssl = Rpc::Tls::newSsl(context, fd);
        return (server ? SSL_accept(ssl.get()) : SSL_connect(ssl.get())) == 1;
    }
    bool pending() const { return ssl && SSL_has_pending(ssl.get()); }
    ssize_t receive(char *buf, size_t n)
    {
        return ssl ? SSL_read(ssl.get(), buf, int(n)) : ::recv(fd, buf, n, 0);
    }
    bool sendAll(const char *data, ssize_t n)
    {
        if (ssl)
            return SSL_write(ssl.get(), data, int(n)) == n;
        return ::sendAll(fd, data, n);
    }
};

} // namespace

struct Relay::Impl
{
    Impl(Relay &r, quint16 port, Sight sight) : relay(r), serverPort(port)
    {
        if (sight == Sight::Plain) {
            identity = Rpc::Tls::makeIdentity(QStringLiteral("relay"));
            tillSide = Rpc::Tls::serverContext(identity);
            serverSide = Rpc::Tls::clientContext();
        }
    }

    Relay &relay;
    quint16 serverPort;
    Rpc::Tls::Identity identity;
    Rpc::Tls::Context tillSide, serverSide;
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> pumps;
    mutable std::mutex recordMutex;
    QByteArray tillBytes;
    QByteArray renameFrom, renameTo;

    void acceptLoop();
    void pump(int till, int server);
};

void Relay::Impl::acceptLoop()
{
    while (!stopping) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, PollMs) <= 0)
            continue;
        const int till = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (till < 0)
            continue;
        // A till whose server connection fails is reset and not counted.
        const int server = connectLoopback(serverPort);
        if (server < 0) {
            resetClose(till);
            continue;
        }
        ++relay.m_accepted;
        std::lock_guard lock(mutex);
        pumps.emplace_back([this, till, server] { pump(till, server); });
    }
}

void Relay::Impl::pump(int tillFd, int serverFd)
{
    End till{tillFd, nullptr}, server{serverFd, nullptr};
    char buf[64 * 1024];
    bool open = till.start(tillSide, true) && server.start(serverSide, false);
    while (open && !stopping) {
        // While silent nothing is read, so bytes wait in the kernel's buffers and both sockets
        // stay open.
        if (relay.m_silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
            continue;
        }
        pollfd p[2] = {{tillFd, POLLIN, 0}, {serverFd, POLLIN, 0}};
        const bool pending = till.pending() || server.pending();
        // Silent is checked again after the wait, so bytes that arrived just as it turned on are
        // not forwarded.
        if ((!pending && ::poll(p, 2, PollMs) <= 0) || relay.m_silent)
            continue;
        if (p[0].revents || till.pending()) {
            const ssize_t n = till.receive(buf, sizeof buf);
            // Exchange clears the flag, so only one read is dropped, on whichever connection gets
            // there first.
            if (n <= 0 || relay.m_resetNextRequest.exchange(false)) {
                till.ssl.reset();
                server.ssl.reset();
                resetClose(tillFd);
                ::close(serverFd);
                return;
            }
            {
                std::lock_guard lock(recordMutex);
                if (relay.m_recording)
                    tillBytes.append(buf, n);
                // Only matches lying within a single read are renamed. renameInRequests keeps both
                // lengths equal, so the result fits back into the same n bytes.
                if (!renameFrom.isEmpty()) {
                    QByteArray bytes(buf, n);
                    bytes.replace(renameFrom, renameTo);
                    std::memcpy(buf, bytes.constData(), size_t(n));
                }
            }
            open = server.sendAll(buf, n);
        }
        if (open && (p[1].revents || server.pending())) {
            const ssize_t n = server.receive(buf, sizeof buf);
            if (n <= 0 || relay.m_loseNextReply.exchange(false)) {
                till.ssl.reset();
                server.ssl.reset();
                resetClose(tillFd);
                ::close(serverFd);
                return;
            }
            // The delay is paid on each read from the server, not once per answer.
            if (const int delay = relay.m_replyDelayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            open = till.sendAll(buf, n);
        }
    }
    // The TLS objects are freed before the sockets they use are closed.
    till.ssl.reset();
    server.ssl.reset();
    ::close(tillFd);
    ::close(serverFd);
}

Relay::Relay(quint16 serverPort, Sight sight) : d(std::make_unique<Impl>(*this, serverPort, sight))
{
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 lets the kernel pick a port, and getsockname reads it back for port().
    if (::bind(d->listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(d->listener, 16) != 0
        || ::getsockname(d->listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        throw std::runtime_error("relay: cannot listen");
    m_port = ntohs(a.sin_port);
    // The acceptor starts last, so the listener and m_port are set before its loop runs.
    d->acceptor = std::thread([this] { d->acceptLoop(); });
}

void Relay::renameInRequests(const QByteArray &from, const QByteArray &to)
{
    if (from.size() != to.size())
        throw std::invalid_argument("relay: a rename must keep the length");
    std::lock_guard lock(d->recordMutex);
    d->renameFrom = from;
    d->renameTo = to;
}

QString Relay::fingerprint() const
{
    return Rpc::Tls::fingerprint(d->identity.certPem);
}

QByteArray Relay::tillBytes() const
{
    std::lock_guard lock(d->recordMutex);
    return d->tillBytes;
}

Relay::~Relay()
{
    d->stopping = true;
    // The acceptor is joined before the pumps, so no thread is added while they are being joined.
    // Every loop sees stopping within PollMs.
    d->acceptor.join();
    std::lock_guard lock(d->mutex);
    for (std::thread &t : d->pumps)
        t.join();
    ::close(d->listener);
}
