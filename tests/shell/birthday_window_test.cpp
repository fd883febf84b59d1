// The birthday greeting pass on its worker while the main window uses the session.

#include "birthday_session.h"

#include "shell/Unit1.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

TEST_F(BirthdayPass, RunsOnTheWorkerWhileTheUserInterfaceUsesTheSession)
{
    // Six members share the birthday "12-29", and each gets its own id and phone from the index: i
    // = 3 gives id W3 and phone 13700000003. This gives six greetings to send and six numbers
    // starting with 137 for the reads below to count.
    for (int i = 0; i < 6; ++i) {
        const QByteArray id = QStringLiteral("W%1").arg(i).toUtf8();
        const QByteArray tel = QStringLiteral("1370000000%1").arg(i).toUtf8();
        add({id.constData(), "会员", tel.constData(), "12-29", 0, ""});
    }
    // Z9's birthday is "06-01", so it is not greeted, and its row must read the same throughout
    // the pass.
    add({"Z9", "不在窗口", "13600000000", "06-01", 0, ""});
    // Spacing the greetings out keeps the pass running long enough that the loop below reads the
    // session at least once while the worker is busy.
    SetBirthdaySpacing(30);
    TForm1 window;
    // The gateway's balance of 560 is what the status text later shows as 56.
    gateway->setBalance(560);

    ASSERT_TRUE(StartBirthdayPass(Today));
    // Whether the pass has started is checked before a new pass is started, so a second call made
    // while the first pass runs returns false and starts nothing.
    EXPECT_FALSE(StartBirthdayPass(Today));   // a tick while a pass runs starts none

    int calls = 0;
    // Each round reads the session from this thread while the worker uses it, and each read must
    // still see the rows unchanged. processEvents delivers what the worker has queued for this
    // thread.
    while (BirthdayPassRunning()) {
        TClientDataSet cds;
        ASSERT_TRUE(Select_SQL(QStringLiteral("select M_Name from Member where M_id='Z9'"), cds));
        ASSERT_EQ(cds.RecordCount(), 1);
        EXPECT_EQ(cds.FieldByName(QStringLiteral("M_Name")).AsString(), QStringLiteral("不在窗口"));
        TClientDataSet count;
        ASSERT_TRUE(Select_SQL(QStringLiteral("select count(*) as n from Member where M_Tel like '137%'"), count));
        EXPECT_EQ(count.FieldByName(QStringLiteral("n")).AsInteger(), 6);
        QCoreApplication::processEvents();
        ++calls;
    }
    // Waits up to 60000 ms for the worker to finish, so the counts below are final.
    ASSERT_TRUE(WaitForBirthdayPass(60000));
    EXPECT_GT(calls, 0);
    EXPECT_EQ(gateway->sent().size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(greetedYear(QStringLiteral("W%1").arg(i)), QStringLiteral("2026")) << i;
    EXPECT_EQ(greetedYear(QStringLiteral("Z9")), QString());

    // The worker's sign-on result reached the window's status bar on this thread.
    QCoreApplication::processEvents();
    // The sign-on text and the balance reach the status pane only after the queued events are run
    // on this thread.
    EXPECT_EQ(window.RzStatusPane4->text(), QStringLiteral("短信账号登录成功；短信余额：56"));
    EXPECT_FALSE(window.Timer5->isActive());
    EXPECT_TRUE(messages.texts().isEmpty());
}
