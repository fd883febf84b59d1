#pragma once
// A TCP relay between the till and the server for tests of a broken network: it forwards
// bytes both ways on a loopback port of its own, and on request resets a connection, goes
// silent (forwards nothing, closes nothing: a dead link), loses an answer after the request
// went through, or holds the server's bytes back for a while. It can also keep what the till
// sent. It forwards the bytes as they come (TLS records), or ends TLS on both sides with a key
// of its own, as a man in the middle would, to read and change the session's own bytes (a
// till that has not pinned the server's certificate lets it).

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <memory>

class Relay
{
public:
    enum class Sight { Bytes, Plain };
    explicit Relay(quint16 serverPort, Sight sight = Sight::Bytes);
    ~Relay();   // closes every connection and joins its threads
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    quint16 port() const { return m_port; }

    // The next bytes the till sends on an open connection are not forwarded: the till gets a
    // reset (as from a server restarted on another machine), the server side is closed.
    void resetOnNextRequest() { m_resetNextRequest = true; }
    // The next bytes the server sends are not forwarded: the request went through and was
    // served, its answer is lost, and the till's side is reset.
    void loseNextReply() { m_loseNextReply = true; }
    // Nothing is forwarded on any connection while on; nothing is closed either.
    void setSilent(bool on) { m_silent = on; }
    // The server's bytes are held this long before they go on (0: at once).
    void setReplyDelay(int ms) { m_replyDelayMs = ms; }

    int connectionsAccepted() const { return m_accepted; }
    // The relay's own certificate (Sight::Plain).
    QString fingerprint() const;

    // While on, every byte the till sends is also kept (all connections, in order).
    void setRecording(bool on) { m_recording = on; }
    QByteArray tillBytes() const;
    // Every `from` in the bytes the till sends becomes `to` (of the same length, so frames
    // keep their sizes): a server that does not know the method the till calls, say.
    void renameInRequests(const QByteArray &from, const QByteArray &to);

private:
    struct Impl;
    friend struct Impl;
    std::unique_ptr<Impl> d;
    quint16 m_port = 0;
    std::atomic<bool> m_resetNextRequest{false};
    std::atomic<bool> m_loseNextReply{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_replyDelayMs{0};
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_recording{false};
};
