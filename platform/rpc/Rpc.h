#pragma once
// The remote-method session (in place of DataSnap over TCP/IP).
//   link:      TLS (1.2 at least) over TCP; the server shows a self-signed certificate whose
//              fingerprint the till pinned at first contact. Everything below runs inside it.
//   frame:     4-byte big-endian length, then one CBOR value; a call (and anything before
//              sign-on) may not pass 64 MiB, a reply may be as large as the server allows
//   handshake: server -> ["QZORIN", 1, nonce(32 bytes)]
//              client -> [user, HMAC-SHA256(password, nonce + user as UTF-8)]
//              server -> [0]  or  [1, reason] and the connection is closed
//   call:      [seq, "TServerMethods1.Name", [params]]  or  [seq, name, [params], {options}]
//              options: "rid" (text) the request id of a write, so that a repeat after a lost
//              reply is answered with the first result instead of being done again;
//              "extra" (true) the caller reads a fifth item of the reply when there is one;
//              "parts" (true) the caller takes a large packet of the answer in parts
//   parts:     before the reply, a signed-on connection that asked may be sent
//              [seq, 2, fields packet] (again: the rows so far are void), then
//              [seq, 3, count, rows] for each part, a frame each; the reply then holds, where
//              the packet belongs, a tail {"fields": [...], "rows": count} (Packet.h)
//   reply:     [seq, 0, [every param after the call], result]  or  [seq, 1, "message"]
//              or, asked for with "extra", [seq, 0, [params], result, {extra}]: what the
//              method read after its change (a till that does not ask never gets it)
// Both sides block on their calls: the till calls from the user-interface thread and the
// birthday worker (under the session lock), the server serves each signed-on connection on a
// thread (before sign-on, a few workers serve them all).

#include "platform/text/Error.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace Rpc {

// The most a till may send in one frame, and the most either side reads before sign-on.
constexpr quint32 MaxFrame = 64u * 1024u * 1024u;
// The most one frame can carry at all: a reply is bounded by the server's reply limit.
constexpr quint32 MaxReplyFrame = 0xFFFFFFFFu;
constexpr int NonceSize = 32;
// A call frame holds scalars, texts, byte strings (packets travel as bytes) and Currency
// values (a tag around a two-item array): three levels and some dozens of items at most.
// Anything deeper or larger is refused before it is decoded.
constexpr int CallMaxDepth = 4;
constexpr int CallMaxItems = 512;
// The user of a hello: the till sends "qzorin-" and 32 hex digits.
constexpr int HelloMaxUserBytes = 200;

// Transport failures (refused connection, lost connection, bad frame, timeout).
class RpcError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

// No answer within the call timeout (the connection is closed): the call may have been done.
class CallTimeout : public RpcError
{
public:
    using RpcError::RpcError;
};

// The server showed a certificate other than the one pinned: the link is not used.
class CertificateChanged : public RpcError
{
public:
    using RpcError::RpcError;
};

// The server answered [seq, 1, message]: the method raised.
class RemoteError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

QByteArray proof(const QString &password, const QByteArray &nonce, const QString &user);

namespace Tls {
struct Identity;
}

// --- client ---
class Client
{
public:
    Client();
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Connects and completes the handshake; throws RpcError with a clear reason
    // (unreachable host, refused proof, not our server...); CertificateChanged when the
    // server's certificate is not the pinned one. Closes an earlier connection first.
    void open(const QString &host, quint16 port, const QString &user, const QString &password,
              int connectTimeoutMs = 5000);
    void close();
    bool isOpen() const;
    // The SHA-256 fingerprint ("AB:CD:...") the server's certificate must have; empty takes
    // any (the first contact), and serverFingerprint() tells which one was met.
    void setPinnedFingerprint(const QString &fingerprint);
    QString pinnedFingerprint() const;
    // The fingerprint of the certificate the server showed on the last open (empty before).
    QString serverFingerprint() const;
    // A look at the socket without a round trip: false when the server has closed or reset the
    // connection (a restarted or killed server), or sent something nobody asked for.
    bool stillConnected() const;

    // Calls "TServerMethods1." + method. On return params holds every parameter as the
    // server left it (in-out values). Throws RpcError on transport failure (the connection
    // is then closed; CallTimeout when no answer came in time) and RemoteError when the
    // method raised.
    QCborValue call(const QString &method, QCborArray &params);
    // The same, carrying the request id of a write (empty: none).
    QCborValue call(const QString &method, QCborArray &params, const QString &requestId);
    // The same asking for the reply's extra item: `extra` gets it, or stays empty when the
    // server sent none (a method without one, or a server that does not know the option).
    QCborValue call(const QString &method, QCborArray &params, const QString &requestId, QCborMap *extra);

    // 0 = wait as long as it takes; a report query may take minutes.
    void setCallTimeout(int ms);
    // The methods (without the prefix) whose large data packets the till asks to take in
    // parts, each decoded as it arrives while the server still reads the rest; none at first.
    void setPartedMethods(const QStringList &methods);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// --- server ---
// What the frame said about a call besides its method and parameters.
struct CallInfo
{
    QString requestId;     // empty when the till sent none
    QString peerAddress;   // the peer's address without its port
    bool wantsExtra = false;   // the till reads a fifth item of the reply
    // Set when the thread that serves the call serves other connections too (before sign-on):
    // a call that has to wait throws CallLater instead of waiting there. Calling it (from any
    // thread, under no lock of the session's) runs the call it deferred again at once.
    std::function<void()> wake;
};

// Thrown by Session::call where CallInfo::wake is set, when the call has to wait: nothing of it
// is answered yet. The server calls the session again with the same call at `until`, or
// sooner once `wake` is called, and serves the connection nothing else meanwhile; a peer that
// hangs up meanwhile ends it.
struct CallLater
{
    std::chrono::steady_clock::time_point until;
    // The call is done and only its answer waits: the connection may make room for another
    // like one between calls (what it would lose is an answer it has earned no hurry for).
    // Otherwise its call is still under way, and it never does.
    bool onlyItsAnswer = false;
};

// One per connection, made after a good handshake; called on that connection's thread.
class Session
{
public:
    virtual ~Session() = default;
    // method without the "TServerMethods1." prefix. Throw any std::exception to answer
    // [seq, 1, what()] (PlatformError's message is used as is).
    virtual QCborValue call(const QString &method, QCborArray &params, const CallInfo &info) = 0;
    // Called from another thread when the peer is gone or the server stops while a call
    // runs: the session should abandon its work as soon as it can.
    virtual void interrupt() {}
    // Whether an operator has signed on (asked on the connection's thread after each call):
    // connections that have not are kept to a budget of their own. A session without
    // operators is signed on from the start.
    virtual bool signedOn() const { return true; }
    // What the last call read after its change, answered as the reply's fifth item to a
    // caller that asked (empty: none). Asked on the connection's thread right after call().
    virtual QCborMap answerExtra() { return {}; }
};

// What the server allows its peers; the defaults suit a shop's network.
// Connections pass three stages, each with a budget of its own, so that a flood of one stage
// never takes the place of another: in the handshake (no thread each: a descriptor and a
// small buffer, waited on by the accept thread; its steps, the TLS key exchange above all, run
// on a few handshake workers that serve the peer addresses in turn), past the handshake
// without a signed-on operator (no thread and no database connection of its own: the accept
// thread waits on its socket, and a few sign-on workers serve its calls, the peer addresses in
// turn), and signed on (a thread each, the rest of maxConnections). When the first two are full, a connection idle in
// that stage makes room: from the same address when that address's share is full, else from
// the address holding the most, so that a flood pays for itself and not its neighbours. An
// honest till passes either stage within a round trip, a flood only holds its places; a
// connection whose sign-on is under way (its session being made, a call begun) never makes
// room, and one that has just had an answer only when no other can. One pushed out still
// counts until its socket is closed, so no flood can open descriptors faster than they close.
// The handshake budget is large, so that even a flood from a till's own address takes longer
// to turn it over than a round trip.
struct ServerLimits
{
    int maxConnections = 384;            // past the handshake, signed on or not
    int maxConnectionsPerAddress = 64;   // signed-on sessions from one peer address
    int handshakeTimeoutMs = 5000;       // for a new connection to prove itself
    int maxHandshakes = 1024;            // connections in their handshake, in all
    int maxHandshakesPerAddress = 256;   // and from one address
    int handshakeWorkers = 2;            // threads that run the handshakes' steps
    int signOnWorkers = 4;               // threads that serve the calls of connections before sign-on
    int maxNotSignedOn = 128;            // past the handshake without an operator, in all
    // And from one address: a shop's tills behind one router, or the server's own machine
    // running a till, start together after a power cut or a restart of the server.
    int maxNotSignedOnPerAddress = 32;
    // How long after its answer a connection without an operator is left to make its next
    // call before a newcomer may push it out while others could go instead.
    int signOnGraceMs = 500;
    // A connection without an operator that starts no call for this long is closed; a till
    // at its login window reconnects silently.
    int notSignedOnIdleMs = 5 * 60 * 1000;
    // A signed-on connection that starts no call for this long is closed; the till
    // reconnects silently at its next call.
    qint64 idleTimeoutMs = 12LL * 3600 * 1000;
    // A frame being sent or received that makes no progress for this long: the peer is dropped.
    int transferTimeoutMs = 60000;
    quint64 replyLimit = 1024ull * 1024 * 1024;   // bytes of one reply
    // What the calls of every connection together hold in memory: the frames they receive
    // and their answers while these are built and sent (0: no bound). A call that would pass
    // it waits a moment for room, then is refused with a clear text.
    quint64 callMemoryBytes = 384ull * 1024 * 1024;
};

// For code that builds an answer on a call's thread (a query reading its rows): the answer
// holds `bytes` so far. Waits a moment for room in the server's memory budget, then throws
// PlatformError with a clear text. Outside a call of the server it does nothing.
void chargeAnswer(qint64 bytes);

class Server
{
public:
    using SessionFactory = std::function<std::unique_ptr<Session>(const QString &user)>;

    Server(SessionFactory factory, QString password);
    ~Server();   // stops

    // Binds and starts the accept thread; throws RpcError when the port cannot be bound.
    // Port 0 picks a free one (see port()).
    void listen(const QString &address, quint16 port);
    quint16 port() const;
    // Closes the listener and every connection and interrupts the calls that run. Waits up
    // to graceMs for the connection threads; false when some are still busy then (stuck in
    // the database, say): they are left to finish on their own, and the caller should exit.
    bool stop(int graceMs = 700);
    int connectionCount() const;        // connections being served (handshakes included)
    int handshakeCount() const;         // of which in their handshake
    // Before listen().
    void setLimits(const ServerLimits &limits);
    void setHandshakeTimeout(int ms);
    // The key and certificate the server shows; without one it makes a key of its own that
    // lasts until the object goes (a till pins it afresh on every run). Throws RpcError for a
    // key or certificate that cannot be used.
    void setIdentity(const Tls::Identity &identity);
    QString fingerprint() const;   // of the certificate shown; known once listening

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace Rpc
