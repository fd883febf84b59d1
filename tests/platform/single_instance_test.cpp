// One running copy per user, and card numbers handed from a later copy to the running one.

#include "platform/os/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString TestName = QStringLiteral("QZorin_Member_Client_test");

class SingleInstanceTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, SecondInstanceIsRefusedUntilTheFirstEnds)
{
    auto first = std::make_unique<SingleInstance>(TestName, dir.path());
    ASSERT_EQ(first->state(), SingleInstance::State::Primary);
    {
        SingleInstance second(TestName, dir.path());
        EXPECT_TRUE(second.alreadyRunning());
        SingleInstance other(TestName + QStringLiteral("_other"), dir.path());
        EXPECT_EQ(other.state(), SingleInstance::State::Primary) << "another name is another program";
    }
    first.reset();
    SingleInstance third(TestName, dir.path());
    EXPECT_EQ(third.state(), SingleInstance::State::Primary);
}

TEST_F(SingleInstanceTest, AnOldLockOfALiveInstanceStillHolds)
{
    SingleInstance first(TestName, dir.path());
    ASSERT_EQ(first.state(), SingleInstance::State::Primary);
    // A till runs for days; its lock file ages, but the instance is alive.
    QFile lock(first.lockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    lock.close();
    SingleInstance second(TestName, dir.path());
    EXPECT_TRUE(second.alreadyRunning());
}

TEST_F(SingleInstanceTest, LeftoversOfACrashedInstanceDoNotBlockTheNextStart)
{
    // The pid of a process that has ended, as a crashed till would leave it.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    {
        QFile lock(dir.filePath(TestName + QStringLiteral(".lock")));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(deadPid) + "\ntest_platform\n\n");
        QFile sock(dir.filePath(TestName + QStringLiteral(".sock")));
        ASSERT_TRUE(sock.open(QIODevice::WriteOnly));
    }
    SingleInstance next(TestName, dir.path());
    ASSERT_EQ(next.state(), SingleInstance::State::Primary);

    QSignalSpy received(&next, &SingleInstance::messageReceived);
    SingleInstance sender(TestName, dir.path());
    ASSERT_TRUE(sender.alreadyRunning());
    ASSERT_TRUE(sender.sendMessage(QStringLiteral("0001")));
    ASSERT_TRUE(received.wait(3000));
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("0001"));
}

TEST_F(SingleInstanceTest, MessagesReachTheRunningInstanceInOrder)
{
    SingleInstance running(TestName, dir.path());
    ASSERT_EQ(running.state(), SingleInstance::State::Primary);
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    SingleInstance later(TestName, dir.path());
    ASSERT_TRUE(later.alreadyRunning());
    const QStringList cards = {QStringLiteral("88888888"), QStringLiteral("会员0002"), QString()};
    for (const QString &card : cards)
        ASSERT_TRUE(later.sendMessage(card));
    for (int i = 0; i < 50 && received.size() < cards.size(); ++i)
        received.wait(100);
    ASSERT_EQ(received.size(), cards.size());
    for (int i = 0; i < cards.size(); ++i)
        EXPECT_EQ(received.at(i).at(0).toString(), cards[i]);
}

TEST_F(SingleInstanceTest, BadMessagesAreRefusedAndNobodyListeningIsReported)
{
    SingleInstance running(TestName, dir.path());
    QSignalSpy received(&running, &SingleInstance::messageReceived);
    SingleInstance later(TestName, dir.path());
    EXPECT_FALSE(later.sendMessage(QStringLiteral("1\n2")));
    EXPECT_FALSE(later.sendMessage(QString(SingleInstance::maxMessageBytes + 1, u'9')));
    EXPECT_TRUE(later.sendMessage(QString(SingleInstance::maxMessageBytes, u'9')));
    ASSERT_TRUE(received.wait(3000));
    EXPECT_EQ(received.size(), 1);

}

TEST_F(SingleInstanceTest, AnUnusableFolderLetsTheProgramRunAlone)
{
    SingleInstance alone(TestName, dir.path() + QStringLiteral("/no/such/folder"));
    EXPECT_EQ(alone.state(), SingleInstance::State::Unavailable);
    EXPECT_FALSE(alone.alreadyRunning());
    EXPECT_FALSE(alone.sendMessage(QStringLiteral("1"))) << "nobody listens there";
}

} // namespace
