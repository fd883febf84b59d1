#pragma once
// The remote-method session (in place of DataSnap over TCP/IP).
//   frame:     4-byte big-endian length, then one CBOR value; frames over 64 MiB are refused
//   handshake: server -> ["QZORIN", 1, nonce(32 bytes)]
//              client -> [user, HMAC-SHA256(password, nonce + user as UTF-8)]
//              server -> [0]  or  [1, reason] and the connection is closed
//   call:      [seq, "TServerMethods1.Name", [params]]  or  [seq, name, [params], {options}]
//              options: "rid" (text) the request id of a write, so that a repeat after a lost
//              reply is answered with the first result instead of being done again
//   reply:     [seq, 0, [every param after the call], result]  or  [seq, 1, "message"]
// Both sides use blocking sockets: the till calls from the user-interface thread and the
// birthday worker (under the session lock), the server serves each connection on a thread.

#include "platform/text/Error.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace Rpc {

constexpr quint32 MaxFrame = 64u * 1024u * 1024u;
constexpr int NonceSize = 32;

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

// The server answered [seq, 1, message]: the method raised.
class RemoteError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

QByteArray proof(const QString &password, const QByteArray &nonce, const QString &user);

// --- client ---
class Client
{
public:
    Client();
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Connects and completes the handshake; throws RpcError with a clear reason
    // (unreachable host, refused proof, not our server...). Closes an earlier connection first.
    void open(const QString &host, quint16 port, const QString &user, const QString &password,
              int connectTimeoutMs = 5000);
    void close();
    bool isOpen() const;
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

    // 0 = wait as long as it takes; a report query may take minutes.
    void setCallTimeout(int ms);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// --- server ---
// What the frame said about a call besides its method and parameters.
struct CallInfo
{
    QString requestId;   // empty when the till sent none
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
};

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
    void stop();                        // closes the listener and every connection, joins threads
    int connectionCount() const;        // connections being served (handshake included)
    // How long a new connection may take to prove itself (10 s unless set; before listen()).
    void setHandshakeTimeout(int ms);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Rpc
