// How the real server sizes each database connection's page cache and the memory map: from
// the database file and the machine unless set, as its log says; a bad figure keeps it from
// starting.

#include "ServerProcess.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct Figures
{
    int cacheMb = -1;
    int mapMb = -1;
};

Figures logged(ServerProcess &server)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("memory: page cache (\\d+) MB per connection, map (\\d+) MB")).match(server.output());
    return m.hasMatch() ? Figures{m.captured(1).toInt(), m.captured(2).toInt()} : Figures{};
}

qint64 physicalMb() { return qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGE_SIZE) / (1024 * 1024); }

} // namespace

TEST(StoreMemory, SizedFromTheFileAndTheMachineUnlessSet)
{
    // A new database: the map leaves 256 MB for growth; the caches of all connections stay
    // within an eighth of the memory.
    ServerProcess fresh;
    ASSERT_TRUE(fresh.start()) << fresh.log().toStdString();
    Figures f = logged(fresh);
    EXPECT_EQ(f.mapMb, std::min<qint64>(256, physicalMb() / 2));
    EXPECT_GE(f.cacheMb, 2);
    EXPECT_LE(f.cacheMb, std::max<qint64>(2, physicalMb() / 8 / 256));

    // A file of some 40 MB: all of it and half as much again, on the next start.
    QString why;
    ASSERT_TRUE(fresh.changeFile(QStringLiteral("CREATE TABLE Filler (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                                "SELECT i + 1 FROM n WHERE i < 40) INSERT INTO Filler SELECT zeroblob(1048576) FROM n"),
                                 &why))
        << why.toStdString();
    fresh.stop();
    ASSERT_TRUE(fresh.start()) << fresh.log().toStdString();
    f = logged(fresh);
    EXPECT_GE(f.mapMb, 40 + 256);
    EXPECT_LE(f.mapMb, 42 + 256);

    // Set ones are kept; so many connections leave each the floor.
    const struct
    {
        std::vector<std::pair<const char *, const char *>> settings;
        int cacheMb;
        int mapMb;
    } cases[] = {
        {{{"cache_mb", "32"}, {"mmap_mb", "0"}}, 32, 0},
        {{{"cache_mb", "auto"}, {"mmap_mb", "100"}, {"max_connections", "100000"}}, 2, 100},
        {{{"cache_mb", "AUTO"}, {"mmap_mb", "auto"}}, -2, 256},
    };
    for (const auto &c : cases) {
        ServerProcess server;
        for (const auto &[key, value] : c.settings)
            ASSERT_TRUE(server.setSetting(QString::fromLatin1(key), QString::fromLatin1(value)));
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        const Figures got = logged(server);
        if (c.cacheMb > 0)
            EXPECT_EQ(got.cacheMb, c.cacheMb) << c.settings[0].second;
        else
            EXPECT_GE(got.cacheMb, 2);
        EXPECT_EQ(got.mapMb, std::min<qint64>(c.mapMb, c.mapMb == 256 ? physicalMb() / 2 : c.mapMb)) << c.settings[0].second;
    }
}

TEST(StoreMemory, ABadFigureKeepsTheServerFromStarting)
{
    for (const auto &[key, value] : {std::pair{"cache_mb", "lots"}, {"mmap_mb", "-1"}, {"cache_mb", "0"}}) {
        ServerProcess server;
        ASSERT_TRUE(server.setSetting(QString::fromLatin1(key), QString::fromLatin1(value)));
        EXPECT_FALSE(server.start()) << key;
        EXPECT_TRUE(server.log().contains(QStringLiteral("%1 的取值无效：%2").arg(QLatin1String(key), QLatin1String(value))))
            << server.log().toStdString();
        EXPECT_TRUE(server.log().contains(QStringLiteral("或 auto"))) << server.log().toStdString();
    }
}
