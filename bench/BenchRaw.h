#pragma once
// What the benchmarks share for the raw-SQLite side and the session side of a comparison:
// statements run on the bench database directly, every row stepped and every column read as
// the server must, and the same text through the till's session into a dataset.

#include "core/logic/session/Gateway.h"
#include "core/logic/session/pdm.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/store/Store.h"

#include "ServerProcess.h"
#include "Session.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BenchRaw {

// The bench database opened directly (set by each bench's main).
inline sqlite3 *db = nullptr;

// Runs `sql` on `handle` or stops the bench with the engine's message.
inline void exec(sqlite3 *handle, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(200)), err);
        std::exit(1);
    }
}

inline void exec(sqlite3 *handle, const char *sql) { exec(handle, QString::fromUtf8(sql)); }

// Steps every row of a prepared statement and reads every column; the number of rows.
inline qint64 stepAll(sqlite3_stmt *st)
{
    qint64 rows = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
        }
        ++rows;
    }
    return rows;
}

// Raw SQLite: prepared once, every row stepped and every column read.
inline void query(benchmark::State &state, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        rows += stepAll(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.counters["rows"] = double(rows) / double(state.iterations());
}

// The same text through the till's session into a dataset.
inline void sessionQuery(benchmark::State &state, const QString &sql)
{
    qint64 rows = 0;
    for (auto _ : state) {
        TClientDataSet cds;
        if (!Select_SQL(sql, cds)) {
            state.SkipWithError("Select_SQL failed");
            return;
        }
        rows += cds.RecordCount();
    }
    state.counters["rows"] = double(rows) / double(state.iterations());
}

// The memory the server gives each connection to a file (its page cache and memory map),
// read from a store of the server's own code opened on that file, so that a raw side reads
// the file with what the server has, whatever the server's sizing makes of it.
struct ServerMemory
{
    qint64 cacheKb = 0;
    qint64 mapBytes = 0;
    std::string text() const
    {
        char buf[128];
        std::snprintf(buf, sizeof buf, "page cache %lld MiB, memory map %lld MiB", cacheKb / 1024, mapBytes >> 20);
        return buf;
    }
};

inline ServerMemory serverMemory(const QString &path)
{
    Store s(path);
    ServerMemory m;
    const qint64 cache = s.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();   // < 0: KiB, else pages
    m.cacheKb = cache < 0 ? -cache : cache * s.scalar(QStringLiteral("PRAGMA page_size")).toLongLong() / 1024;
    m.mapBytes = s.scalar(QStringLiteral("PRAGMA mmap_size")).toLongLong();
    return m;
}

// The raw side's memory, as given to every raw connection by useServerMemory().
inline ServerMemory rawMemory;

inline void useServerMemory(sqlite3 *handle, const QString &path)
{
    rawMemory = serverMemory(path);
    exec(handle, QStringLiteral("PRAGMA cache_size=-%1; PRAGMA mmap_size=%2;").arg(rawMemory.cacheKb).arg(rawMemory.mapBytes));
}

// The memory the running server gave its connections, as its log states it (it sizes both
// from the file and the machine, which a store opened in the bench does not): set on `handle`
// and kept as rawMemory. False, with nothing changed, when the log does not say.
inline bool runningServerMemory(ServerProcess &server, ServerMemory *memory)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("memory: page cache (\\d+) MB per connection, map (\\d+) MB")).match(server.output());
    if (!m.hasMatch())
        return false;
    memory->cacheKb = m.captured(1).toLongLong() * 1024;
    memory->mapBytes = m.captured(2).toLongLong() << 20;
    return true;
}

inline void useMemory(sqlite3 *handle, const ServerMemory &memory)
{
    exec(handle, QStringLiteral("PRAGMA cache_size=-%1; PRAGMA mmap_size=%2;").arg(memory.cacheKb).arg(memory.mapBytes));
}

inline bool useRunningServerMemory(sqlite3 *handle, ServerProcess &server)
{
    if (!runningServerMemory(server, &rawMemory))
        return false;
    useMemory(handle, rawMemory);
    return true;
}

// The line under every side-by-side table that says so.
inline void printRawMemory()
{
    std::printf("raw SQLite reads with the server's own memory settings: %s\n", rawMemory.text().c_str());
}

// The floor of any call over the network: one byte over TCP on 127.0.0.1 to an echo and back,
// with Nagle off as the session has it. Held open, so that a bench can take a trip between
// its other calls and the machine's load falls on all of them alike. The echo is a thread of
// the bench, or a process of its own as the server is: on a virtual machine a wake-up that
// switches to another process costs more than one within the same (some 1.5-2x the trip).
class Loopback
{
public:
    enum class Echo { Thread, Process };
    explicit Loopback(Echo echo = Echo::Thread)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || listen(m_listener, 1) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr *>(&at), &len) != 0)
            return;
        const int listener = m_listener;
        auto serve = [listener] {
            const int c = accept(listener, nullptr, nullptr);
            const int one = 1;
            if (c >= 0)
                setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char b;
            while (c >= 0 && recv(c, &b, 1, 0) == 1 && send(c, &b, 1, 0) == 1) {
            }
            if (c >= 0)
                close(c);
        };
        if (echo == Echo::Process) {
            // The child makes only system calls, as a child of a threaded program must.
            m_child = fork();
            if (m_child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                // Holds none of the bench's connections open: only its own listener.
                if (listener > 3)
                    close_range(3, unsigned(listener - 1), 0);
                close_range(unsigned(listener + 1), ~0u, 0);
                serve();
                _exit(0);
            }
            if (m_child < 0)
                return;
        } else {
            m_echo = std::thread(serve);
        }
        m_client = socket(AF_INET, SOCK_STREAM, 0);
        if (m_client >= 0 && connect(m_client, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0) {
            const int one = 1;
            setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_ok = true;
        }
    }
    ~Loopback()
    {
        if (m_client >= 0)
            close(m_client);   // ends the echo's wait
        if (!m_ok && (m_echo.joinable() || m_child > 0))
            shutdown(m_listener, SHUT_RDWR);   // an accept still waiting
        if (m_echo.joinable())
            m_echo.join();
        if (m_child > 0) {
            if (!m_ok)
                kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_listener >= 0)
            close(m_listener);
    }
    Loopback(const Loopback &) = delete;
    Loopback &operator=(const Loopback &) = delete;

    bool ok() const { return m_ok; }
    // One round trip in microseconds; a negative figure when the connection failed.
    double trip()
    {
        if (!m_ok)
            return -1;
        char b = 'x';
        const auto t0 = std::chrono::steady_clock::now();
        if (send(m_client, &b, 1, 0) != 1 || recv(m_client, &b, 1, 0) != 1) {
            m_ok = false;
            return -1;
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    // `trips` round trips in a row, in microseconds (fewer if the connection failed).
    std::vector<double> trips(int trips)
    {
        std::vector<double> us;
        for (int i = 0; i < trips; ++i) {
            const double t = trip();
            if (t < 0)
                break;
            us.push_back(t);
        }
        return us;
    }

private:
    int m_listener = -1;
    int m_client = -1;
    bool m_ok = false;
    std::thread m_echo;
    pid_t m_child = -1;
};

// The bench database: $`envVar`, else `name` in build/bench-data/; made by `generate` when
// missing, then opened read-only as `db` with the server's memory settings.
inline QString openDatabase(const char *envVar, const QString &name, const std::function<void(const QString &)> &generate)
{
    QString path = qEnvironmentVariable(envVar);
    if (path.isEmpty()) {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
        QDir().mkpath(dir);
        path = QDir(dir).absoluteFilePath(name);
    }
    if (!QFile::exists(path)) {
        // Made under another name first: a run stopped while making it leaves no half
        // database for the next run to measure.
        const QString part = path + QStringLiteral(".part");
        QFile::remove(part);
        generate(part);
        if (!QFile::rename(part, path)) {
            std::fprintf(stderr, "could not name the made database %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    useServerMemory(db, path);
    return path;
}

// The real server on the bench database and the till's session to it, signed on as admin;
// false with the reason printed.
inline bool startSession(ServerProcess &server, const QString &path)
{
    server.setDatabaseFile(path);
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.log()));
        return false;
    }
    CreateDM();
    GetGUID();
    DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")] = ServerProcess::password();
    if (!Load_Server(QStringLiteral("127.0.0.1"), QString::number(server.port()))) {
        std::fprintf(stderr, "cannot open the session\n");
        return false;
    }
    if (!SignOnTillSession(QStringLiteral("admin"), QString())) {
        std::fprintf(stderr, "cannot sign on as admin\n");
        return false;
    }
    return true;
}

// The console's table, and each benchmark's real time (in its unit) kept by its name, without
// the "/iterations:N" a fixed count adds, for the summary a bench prints after the table.
class TimesReporter : public benchmark::ConsoleReporter
{
public:
    double time(const std::string &name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const std::string name = r.benchmark_name();
            m_times[name.substr(0, name.find("/iterations:"))] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double> m_times;
};

// A line of /proc/<pid>/status ("VmRSS:", "VmHWM:", "RssAnon:"...) in KiB; 0 when absent.
inline qint64 statusKb(const char *what, qint64 pid = 0)
{
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(what))
            return line.mid(int(qstrlen(what))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Starts this process's peak resident count (VmHWM) afresh from what it holds now.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The table a bench closes with: each work measured on every side, side by side, with its
// goal and whether it holds.
class GoalTable
{
public:
    GoalTable(std::string title, std::vector<std::string> sides) : m_title(std::move(title)), m_sides(std::move(sides)) {}
    void add(std::string work, std::vector<std::string> cells, std::string goal, bool holds)
    {
        cells.resize(m_sides.size(), "–");
        m_rows.push_back({std::move(work), std::move(cells), std::move(goal), holds ? "yes" : "NO"});
    }
    // A row whose goal cannot be judged in this run (a side missing).
    void addUnjudged(std::string work, std::vector<std::string> cells, std::string goal, const char *why)
    {
        cells.resize(m_sides.size(), "–");
        m_rows.push_back({std::move(work), std::move(cells), std::move(goal), why});
    }
    void print() const
    {
        std::printf("\n%s\n\n| work |", m_title.c_str());
        for (const std::string &s : m_sides)
            std::printf(" %s |", s.c_str());
        std::printf(" goal | holds |\n|---|");
        for (size_t i = 0; i < m_sides.size(); ++i)
            std::printf("---:|");
        std::printf("---|---|\n");
        for (const Row &r : m_rows) {
            std::printf("| %s |", r.work.c_str());
            for (const std::string &c : r.cells)
                std::printf(" %s |", c.c_str());
            std::printf(" %s | %s |\n", r.goal.c_str(), r.holds.c_str());
        }
        std::fflush(stdout);
    }
    bool allHold() const
    {
        return std::all_of(m_rows.begin(), m_rows.end(), [](const Row &r) { return r.holds == "yes"; });
    }

private:
    struct Row
    {
        std::string work;
        std::vector<std::string> cells;
        std::string goal;
        std::string holds;
    };
    std::string m_title;
    std::vector<std::string> m_sides;
    std::vector<Row> m_rows;
};

// A number for a table cell.
inline std::string num(double v, int decimals = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace BenchRaw
