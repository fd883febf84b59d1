// Finding a running program by its file name, and starting one detached.

#include "platform/os/Process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The test binary's own process is the one running program this test can count on.
TEST(Process, FindsItsOwnProgramInAnyLetterCaseButNotByPrefix)
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(path).fileName();
    EXPECT_TRUE(FindProcess(name));
    EXPECT_TRUE(FindProcess(name.toUpper()));
    // The full path, lowercased, still matches, so the comparison ignores letter case on whole
    // paths as well as on file names.
    EXPECT_TRUE(FindProcess(path.toLower())) << "the whole program path matches too";
    // The name minus its last two characters must not match, so a prefix is never enough.
    EXPECT_FALSE(FindProcess(name.left(name.size() - 2)));
    EXPECT_FALSE(FindProcess(name + QStringLiteral("x")));
    // An empty name matches nothing.
    EXPECT_FALSE(FindProcess(QString()));
}

// A program name longer than the kernel's 15-character process name.
TEST(Process, FindsALongProgramNameWhileItRunsAndNotAfter)
{
    QTemporaryDir dir;
    // 28 characters, past the 15 the kernel keeps; left(15) gives "qzorin_process_", which must
    // not match.
    const QString longName = QStringLiteral("qzorin_process_probe_sleeper");
    const QString copy = dir.filePath(longName);
    // A copy of sleep under the long name, so the running process carries that file name.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);

    QProcess child;
    // Thirty seconds leaves ample time for the checks; the child is killed explicitly afterwards.
    child.start(copy, {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_TRUE(FindProcess(longName.toLower()));
    EXPECT_FALSE(FindProcess(longName.left(15))) << "the truncated kernel name is not the program name";
    EXPECT_FALSE(FindProcess(longName.chopped(1))) << "a prefix is not a match";
    child.kill();
    // Waiting for the child to finish ensures it is gone before the last check expects no match.
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_FALSE(FindProcess(longName));
}

TEST(Process, StartsAProgramFromAFolderDetached)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("starter.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script touches a marker beside itself through $0, which proves it ran from that
        // folder whatever the working directory.
        f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    }
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);

    ASSERT_TRUE(Process::startDetached(dir.path(), QStringLiteral("starter.sh")));
    const QString marker = dir.filePath(QStringLiteral("started"));
    // A detached start returns before the child has run, so poll for the marker for up to 60 s.
    for (QDeadlineTimer deadline(60000); !QFile::exists(marker) && !deadline.hasExpired();)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker));

    EXPECT_FALSE(Process::startDetached(dir.path(), QStringLiteral("missing")));
    // An empty program name would resolve to the folder itself, which must be refused.
    EXPECT_FALSE(Process::startDetached(dir.path(), QString())) << "a folder is not a program";
}

} // namespace
