// The real server's memory after a burst of large answers: eight tills fetch 100,000 bills
// each at once, and once they are done the server gives what it built for them back to the
// system (its resident set falls under a bound), rather than keeping it for later.

#include "RawTill.h"
#include "ServerProcess.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int Bills = 100000;
constexpr qint64 AtRestBoundKb = 100 * 1024;

// A figure of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when not there.
qint64 statusKb(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key) && line.size() > qsizetype(qstrlen(key)) && line[qstrlen(key)] == ':')
            return line.mid(qstrlen(key) + 1).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace

TEST(ServerMemory, ABurstOfLargeAnswersIsGivenBackAtRest)
{
    if (underSanitizer())
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in its quarantine";
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    QString why;
    ASSERT_TRUE(server.changeFile(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") + QString::number(Bills)
            + QStringLiteral(") INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, Cash, U_Name, Consume_BZ) "
                       "SELECT printf('XF%010d', i), printf('2024-01-01 %05d', i), printf('M%05d', i % 999), i % 500, "
                       "i % 500, 'admin', '会员消费' FROM n"),
        &why))
        << why.toStdString();

    const qint64 pid = server.pid();
    std::vector<std::thread> tills;
    std::atomic<int> fetched{0};
    for (int t = 0; t < 8; ++t) {
        tills.emplace_back([&] {
            RawTill till(server, QStringLiteral("qzorin-memory-test"));
            if (till.signOn(QStringLiteral("admin"), QString()) != 5)
                return;
            for (int i = 0; i < 2; ++i) {
                TClientDataSet rows;
                if (till.query(QStringLiteral("select * from M_Consume"), nullptr, &rows) == 0 && rows.RecordCount() == Bills)
                    ++fetched;
            }
        });
    }
    for (std::thread &t : tills)
        t.join();
    ASSERT_EQ(fetched, 16);
    // The burst did take more than the bound: the check below says something.
    EXPECT_GT(statusKb(pid, "VmHWM"), AtRestBoundKb);

    // At rest, polled a while: a memory check, not a time check.
    qint64 rss = statusKb(pid, "VmRSS");
    for (int i = 0; i < 300 && rss >= AtRestBoundKb; ++i) {
        QThread::msleep(100);
        rss = statusKb(pid, "VmRSS");
    }
    EXPECT_LT(rss, AtRestBoundKb) << "kB at rest after the burst; peak " << statusKb(pid, "VmHWM") << " kB";
}
