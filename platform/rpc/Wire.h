#pragma once
// Socket and frame plumbing shared by the client and the server. Non-blocking POSIX sockets
// under TLS with poll() for deadlines: the client has no thread affinity and a connection
// thread of the server can be woken by shutdown().

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Tls.h"

#include <QByteArray>
#include <QCborValue>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace Rpc::Wire {

// Handshake frames are tiny; a peer that has not proven itself may not make us buffer more.
constexpr quint32 HandshakeMaxFrame = 64u * 1024u;

// A point in time after which a wait gives up; the default waits for ever.
class Deadline
{
public:
    Deadline() = default;
    static Deadline in(int ms);                 // ms <= 0 waits for ever
    bool isInfinite() const { return m_infinite; }
    int remainingMs() const;                    // -1 for ever, 0 when passed (for poll)

private:
    bool m_infinite = true;
    std::chrono::steady_clock::time_point m_at;
};

// When a wait on a socket gives up: at the deadline, or when the peer has made no progress
// for stallMs (0: no such limit) in the middle of a frame, whichever comes first.
struct Patience
{
    Patience() = default;
    Patience(Deadline d, int stall = 0) : deadline(d), stallMs(stall) {}
    bool isInfinite() const { return deadline.isInfinite() && stallMs <= 0; }
    int waitMs() const;   // for one poll(): -1 for ever

    Deadline deadline;
    int stallMs = 0;
};

// A failure on the wire; what() is a plain reason for the log or the user.
class WireError : public RpcError
{
public:
    // Closed: an orderly close between frames; Truncated: a close inside one.
    // TooComplex: a value nested deeper or holding more items than its frame allows.
    enum Kind { Closed, Truncated, Timeout, Io, TooLong, NotCbor, TooComplex };
    WireError(Kind kind, const QString &message) : RpcError(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Owns one socket descriptor.
class Socket
{
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { close(); }
    Socket(Socket &&o) noexcept : m_fd(o.release()) {}
    Socket &operator=(Socket &&o) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release();
    void close();

private:
    int m_fd = -1;
};

// One connection: its socket and the TLS session over it. Every frame goes through TLS.
class Link
{
public:
    Link() = default;
    Link(Socket socket, Tls::Ssl ssl) : m_socket(std::move(socket)), m_ssl(std::move(ssl)) {}
    Link(Link &&) noexcept = default;
    Link &operator=(Link &&o) noexcept;
    ~Link() { close(); }

    int fd() const { return m_socket.fd(); }
    ssl_st *ssl() const { return m_ssl.get(); }
    bool isValid() const { return m_socket.isValid() && m_ssl; }
    void close();

    // Reads at least one byte; midFrame tells how an orderly close is to be reported.
    qsizetype readSome(char *buf, qsizetype len, const Patience &patience, bool midFrame);
    void writeAll(const char *data, qsizetype len, const Patience &patience);
    // Reads what is ready without waiting: 0 when nothing is, with the poll() event to wait for.
    qsizetype tryRead(char *buf, qsizetype len, bool midFrame, short *waitFor);
    // Bytes TLS has decrypted and not handed out yet.
    bool hasPending() const;
    // Waits until the socket is readable, unless TLS already holds bytes: for a reply just
    // asked for, which cannot be there yet, this saves a read that would find nothing.
    void awaitReadable(const Patience &patience);

private:
    Socket m_socket;
    Tls::Ssl m_ssl;
};

// What one step of a TLS handshake wants next: done, or to wait for the socket to become
// readable or writable (a poll() event). Throws WireError when the handshake failed.
short handshakeStep(ssl_st *ssl, bool server);
// Runs the client's TLS handshake on a connected socket within the deadline.
Link startTls(Socket socket, const Tls::Context &context, Deadline deadline);

// Resolves host (name, IPv4 or IPv6 text) and connects to the first address that answers.
// Throws RpcError naming the endpoint and the cause.
// The socket is left non-blocking.
Socket connectTo(const QString &host, quint16 port, int timeoutMs);
// Low latency for small calls; a peer that vanished without a word (power cut, cable pulled)
// is noticed within about half a minute, idle or not.
void tuneConnection(int fd);
QString peerName(int fd);

void sendFrame(Link &link, const QCborValue &value, Patience patience);
// body is already encoded; throws TooLong (before sending anything) over maxLength.
void sendFrame(Link &link, const QByteArray &body, Patience patience, quint32 maxLength = MaxFrame);
// The same for a body in parts, sent as they are: the small ones gathered into full TLS
// records, a large one written from its own bytes.
void sendFrame(Link &link, const std::vector<QByteArray> &body, Patience patience, quint32 maxLength = MaxFrame);
// Reads frames from one connection. It buffers what the link has ready, so a small frame
// costs one read rather than two.
class FrameReader
{
public:
    explicit FrameReader(Link *link = nullptr) : m_link(link) {}
    void reset(Link *link);
    // Reads one frame and decodes it; the frame must hold exactly one whole CBOR value.
    QCborValue receiveFrame(quint32 maxLength, Patience patience);
    // Reads one frame's body as it came (never empty).
    QByteArray receiveBody(quint32 maxLength, Patience patience);
    // The same, telling beforeBody the length once the header is in (it may wait or throw).
    QByteArray receiveBody(quint32 maxLength, Patience patience, const std::function<void(quint32)> &beforeBody);
    // The answer to a frame just sent: its first bytes are waited for before they are read.
    QByteArray receiveReply(quint32 maxLength, Patience patience);
    // Bytes of a frame already read from the link and not handed out yet.
    bool hasBuffered() const { return m_pos < m_end; }

private:
    void readExact(char *dst, qsizetype len, const Patience &patience, bool atFrameStart);

    Link *m_link;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    char m_buffer[16 * 1024];
};

// Decodes bytes that must be exactly one CBOR value (throws WireError NotCbor).
QCborValue decodeOne(const QByteArray &bytes);
// Walks the one CBOR value in bytes without building it: throws TooComplex when it nests
// deeper than maxDepth containers or holds more than maxItems items (tags and map keys
// count), NotCbor when it is not well-formed. Costs no memory, so it runs before decodeOne.
void checkShape(const QByteArray &bytes, int maxDepth, int maxItems);

QString errnoText(int err);

// Text a peer sent, made safe for one log line: control and line-breaking characters
// escaped (backslash too, so an escape cannot be faked), at most maxChars kept.
QString printable(const QString &text, int maxChars = 200);

} // namespace Rpc::Wire
