// The registry of the other subsystems' functions and the cashier page's factory: what a
// subsystem installs at start is what the main window and its pages run.

#include "Session.h"

#include "core/logic/session/U_Public.h"
#include "shell/Unit1.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWriteLocker>

#include <gtest/gtest.h>

#include <optional>

namespace {

class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
        SetDataFolder(dir.path());
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("admin");
        Everyday = false;
        Telephone = false;
    }
    void TearDown() override
    {
        window.reset();
        for (const QString &name : defined)
            Actions::define(name, {});
        if (cashierFactory)
            SetCashierPageFactory(std::move(*cashierFactory));
        SetProgramFolder(QString());
        SetDataFolder(QString());
    }
    void define(const QString &name, Actions::Action action)
    {
        defined << name;
        Actions::define(name, std::move(action));
    }

    QTemporaryDir dir;
    MessageRecorder messages;
    std::unique_ptr<TForm1> window;
    QStringList defined;
    std::optional<CashierPageFactory> cashierFactory;   // the one a test replaced
};

TEST_F(Registry, ARegisteredFunctionOpensInsteadOfTheNotice)
{
    window = std::make_unique<TForm1>();
    QStringList opened;
    define(PageSeam::Hygl, [&](QWidget *parent) { opened << QStringLiteral("members over ") + parent->objectName(); });
    define(MainSeam::SetKX, [&](QWidget *parent) { opened << QStringLiteral("display over ") + parent->objectName(); });
    messages.clear();

    window->Fmember1->button(1)->click();
    window->findChild<QAction *>(QStringLiteral("actSetKX"))->trigger();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("members over Form1"), QStringLiteral("display over Form1")}));
    EXPECT_TRUE(messages.boxes().isEmpty());
    EXPECT_EQ(window->Fmember1->seamCalls(), QStringList{PageSeam::Hygl});

    // Taken back: the notice again, and the old action is not run.
    Actions::define(PageSeam::Hygl, {});
    window->Fmember1->button(1)->click();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("该功能尚未开放！")});
}

TEST_F(Registry, TheDailyRemindersOpenOnTheirTimerOnlyWhenRegistered)
{
    window = std::make_unique<TForm1>();
    messages.clear();
    window->Timer1Timer();
    EXPECT_TRUE(messages.boxes().isEmpty()) << "nobody asked for them";

    int shown = 0;
    define(MainSeam::Everyday, [&](QWidget *) { ++shown; });
    window->Timer1Timer();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(window->seamCalls().count(MainSeam::Everyday), 2);
}

// A cashier page of another subsystem: records what the main window hands it.
class OtherCashier : public CashierPage
{
public:
    using CashierPage::CashierPage;
    bool cashierKey(int key) override
    {
        keys << key;
        return key == Qt::Key_F4;
    }
    void findMember(const QString &cardNo) override { members << cardNo; }
    void ClearMember() override { ++cleared; }
    QList<HouseGrid *> grids() const override { return {}; }

    QList<int> keys;
    QStringList members;
    int cleared = 0;
};

TEST_F(Registry, TheInstalledCashierPageGetsTheKeysWhileInFront)
{
    OtherCashier *page = nullptr;
    cashierFactory = SetCashierPageFactory([&page](QWidget *parent) { return page = new OtherCashier(parent); });
    window = std::make_unique<TForm1>();
    window->show();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window->F_Consume1, page);
    EXPECT_EQ(window->currentPage(), page);
    EXPECT_EQ(page->objectName(), QStringLiteral("F_Consume1"));
    EXPECT_EQ(page->cleared, 1);   // emptied when the window is set up

    auto *box = new QLineEdit(page);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_F4);
    EXPECT_EQ(page->keys, QList<int>{Qt::Key_F4});
    // A key the page leaves goes on to the box's parents, each offering it again.
    QTest::keyClick(box, Qt::Key_F7);
    EXPECT_EQ(page->keys.count(Qt::Key_F4), 1);
    EXPECT_TRUE(page->keys.contains(Qt::Key_F7));

    const qsizetype offered = page->keys.size();
    window->pageButton(2)->click();
    QTest::keyClick(window->currentPage(), Qt::Key_F4);
    EXPECT_EQ(page->keys.size(), offered) << "not while another page is in front";
}

} // namespace
