#pragma once
// A hostile peer's floods and what they cost the server, shared by the flood tests and the
// connection-budget bench: connections made as a flood makes them, the loops that keep them
// churning, and the server process's threads, descriptors and memory read from /proc.

#include "platform/rpc/Tls.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace flood {

// A line of /proc/<pid>/status as a number (VmHWM and VmRSS in kB, Threads); -1 when unread.
qint64 statusKb(qint64 pid, const char *key);
// Descriptors the process holds open.
qint64 descriptors(qint64 pid);

// The loopback addresses a flood comes from besides the tills' own (127.0.0.1).
std::vector<std::string> otherAddresses(int n);

// A blocking TCP connection to the loopback port from the given loopback address; -1 when refused.
int connectFrom(quint16 port, const char *from);

// The first flight of a TLS client, made once: a flood sends these bytes and never goes on,
// so that the server does the key exchange and the signature and the flood does nothing.
QByteArray cannedClientHello();

// A connection through TLS and the session's hello: its (blocking) socket and TLS.
struct Connection
{
    Connection(int socket, Rpc::Tls::Ssl tls) : fd(socket), ssl(std::move(tls)) {}
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int fd;
    Rpc::Tls::Ssl ssl;
};
// As a flood makes them, from `from`: nullptr when the server would not have it at any step.
std::unique_ptr<Connection> pastHandshake(quint16 port, const char *from, const QString &user, const QString &password);
// Whether the server has closed it (it sends nothing else to a connection that calls nothing).
bool closedByServer(Connection &c);

// Holds `held` connections past the handshake from `from` that never sign on, each re-opened
// the moment the server closes it, until `on` is false; counts those opened.
void churnPastHandshake(quint16 port, const std::string &from, int held, const QString &user, const QString &password,
                        const std::atomic<bool> &on, std::atomic<long> &opened);
// Canned ClientHellos from `from`, one connection after another, never continued.
void cannedHellos(quint16 port, const std::string &from, const QByteArray &hello, const std::atomic<bool> &on,
                  std::atomic<long> &sent);

// The most threads and descriptors of a process while it lives.
class PeakSampler
{
public:
    explicit PeakSampler(qint64 pid);
    ~PeakSampler();
    PeakSampler(const PeakSampler &) = delete;
    PeakSampler &operator=(const PeakSampler &) = delete;
    void stop();
    qint64 threads() const { return m_threads; }
    qint64 descriptors() const { return m_descriptors; }

private:
    std::atomic<bool> m_on{true};
    std::atomic<qint64> m_threads{0}, m_descriptors{0};
    std::thread m_thread;
};

} // namespace flood
