// The main window, with the cashier's own page, on the offscreen platform: pages, menu, hot
// keys, timers, closing, the exception filter, and the caller-ID box against the real server.
// What each cashier hot key does on the page: tests/app/cashier_page_test.cpp.

#include "ModalDialogs.h"
#include "ServerProcess.h"
#include "Session.h"

#include "app/CashierWiring.h"
#include "cashier/ui/P_Consume.h"

#include "core/logic/session/U_Public.h"
#include "core/logic/session/Xtcs.h"
#include "core/ui/Application.h"
#include "core/ui/GridServices.h"
#include "platform/devices/CallerId.h"
#include "platform/devices/RawPrinter.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Error.h"
#include "platform/widgets/HouseGrid.h"
#include "platform/widgets/SlidingPopup.h"
#include "shell/Unit1.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWriteLocker>

#include <qpa/qplatformwindow.h>

// Readable failure output for Qt texts.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Writes the three shared flags under StateLock's write lock. Everyday turns on Timer1's daily
// reminders, Telephone turns on the caller-ID box, and Czy is the operator shown in the status bar
// (Cashier1 gives "当前操作员：Cashier1").
void setState(bool everyday, bool telephone, const QString &operatorName)
{
    QWriteLocker lock(&StateLock());
    Everyday = everyday;
    Telephone = telephone;
    Czy = operatorName;
}

// Deletes every sliding popup still open, so popups left by one test are not counted by popupTexts
// in the next one.
void closePopups()
{
    for (SlidingPopup *p : SlidingPopup::openPopups())
        delete p;
}

// Records which buttons were pressed, by object name, while it lives.
class PressLog
{
public:
    // m_context is the context object of each connection, so the connections end when the log is
    // destroyed. A click after that appends to no log.
    void watch(QPushButton *b)
    {
        QObject::connect(b, &QPushButton::clicked, &m_context, [this, b] { names << b->objectName(); });
    }
    // findChildren searches recursively, so buttons nested anywhere under the frame are watched
    // too.
    void watchAll(QWidget *frame)
    {
        for (QPushButton *b : frame->findChildren<QPushButton *>())
            watch(b);
    }
    QStringList names;

private:
    QObject m_context;
};

// Each test gets a new temporary directory as its program and data folder. Grid and session ini
// files therefore start absent, and the operator is Cashier1, not admin.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
        SetDataFolder(dir.path());
        setState(false, false, QStringLiteral("Cashier1"));
    }
    void TearDown() override
    {
        // The window is destroyed first, while both folders still point at the temporary
        // directory.
        w.reset();
        closePopups();
        SetProgramFolder(QString());
        SetDataFolder(QString());
    }
    // The end-program hook only counts, so a test can check that the program would end. Messages
    // are cleared after show, so only boxes raised by the test's own steps are counted.
    void make(std::unique_ptr<CallerIdDevice> device = nullptr)
    {
        w = std::make_unique<TForm1>(std::move(device));
        w->setEndProgram([this] { ++ended; });
        w->show();
        messages.clear();
    }
    // The cashier's own page (cashier_wiring.cpp) and the member it shows.
    TF_Consume *cashier() const { return qobject_cast<ConsumePage *>(w->F_Consume1)->frame(); }
    // The cashier frame's Edit1 is the member search box. Label(3) shows the card number of the
    // member found, and it is empty when no member was looked up.
    QLineEdit *searchBox() const { return cashier()->Edit1(); }
    QString shownMember() const { return cashier()->Label(3)->text(); }
    // Sends the key to the search box, so it reaches the cashier page through the box's parents.
    void key(int k) { QTest::keyClick(searchBox(), Qt::Key(k)); }

    QTemporaryDir dir;
    MessageRecorder messages;
    std::unique_ptr<TForm1> w;
    int ended = 0;
};

// The caption a window system shows for a window's title (X11 and Wayland append the
// application's display name, when one is set, to every caption).
QString shownCaption(const QWidget &window)
{
    // The subclass exists only to make the protected static formatWindowTitle reachable. No
    // platform window is created.
    struct Platform : QPlatformWindow
    {
        using QPlatformWindow::formatWindowTitle;
    };
    // Given this separator, formatWindowTitle appends the application's display name when one is
    // set. An unchanged result means none is set.
    return Platform::formatWindowTitle(window.windowTitle(), QStringLiteral(" \u2014 "));
}

TEST_F(MainWindow, SetUpShowsTheCashierWithCaptionAndStatus)
{
    make();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("霁岚松会员管理系统 v7.0"));
    EXPECT_EQ(Msg::applicationTitle(), QStringLiteral("霁岚松会员"));
    // The captions stay exactly as set, the main window's and a dialog's alike.
    EXPECT_EQ(shownCaption(*w), QStringLiteral("霁岚松会员管理系统 v7.0"));
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("系统信息"));
    EXPECT_EQ(shownCaption(dialog), QStringLiteral("系统信息"));
    // Creating the window sets the global Form1 to it.
    EXPECT_EQ(Form1, w.get());
    EXPECT_EQ(w->currentPage(), w->F_Consume1);
    // zt is 0 while the cashier page is in front and 1 on every other page, as the page test below
    // checks.
    EXPECT_EQ(w->zt, 0);
    EXPECT_EQ(w->RzStatusPane1->text(), QStringLiteral("会员管理软件"));
    EXPECT_EQ(w->RzStatusPane2->text(), QStringLiteral("当前操作员：Cashier1"));
    EXPECT_EQ(w->RzStatusPane3->text(), QStringLiteral("Home键打开钱箱；End键打开普通客户信息"));
    // Everyday is off, so the reminder timer is never started.
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_FALSE(w->Timer4->isActive());   // Telephone off: the box is not opened
    // The cashier page exposes five grids, the same five whose row heights are saved as dxDBGrid1
    // to dxDBGrid5 on exit.
    EXPECT_EQ(w->F_Consume1->grids().size(), 5);
    EXPECT_TRUE(w->seamCalls().isEmpty());
}

TEST_F(MainWindow, CashierLayoutsComeFromGridIni)
{
    {
        // The inner block ends the IniFile before the window is made, so the window reads these
        // values when it is created and shown.
        IniFile ini(GridIniFile());
        ini.writeString(QStringLiteral("Form1"), QStringLiteral("dxDBGrid1.RowHeight"), QStringLiteral("22"));
        ini.writeString(QStringLiteral("Form1"), QStringLiteral("dxDBGrid4.RowHeight"), QStringLiteral("24"));
        // The bills grid's own section wins, read again when the window is shown.
        ini.writeString(QStringLiteral("F_Consume1"), QStringLiteral("dxDBGrid1.RowHeight"), QStringLiteral("31"));
        ini.writeString(QStringLiteral("F_Consume1"), QStringLiteral("dxDBGrid4.RowHeight"), QStringLiteral("33"));
    }
    make();
    const QList<HouseGrid *> grids = w->F_Consume1->grids();
    // The first grid takes 31 from F_Consume1's own section rather than Form1's 22.
    EXPECT_EQ(grids[0]->dataRowHeight(), 31);
    // The fourth grid keeps Form1's 24 although F_Consume1 gives 33 for it, so only the first grid
    // reads the page's own section here.
    EXPECT_EQ(grids[3]->dataRowHeight(), 24);
}

TEST_F(MainWindow, DailyRemindersFireOnceWhenEverydayIsOn)
{
    setState(true, false, QStringLiteral("Cashier1"));
    make();
    // With Everyday on, the window starts Timer1 at 3000 ms. The test restarts it at 10 ms so it
    // fires quickly.
    ASSERT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 3000);
    QSignalSpy spy(w.get(), &TForm1::seamReached);
    w->Timer1->setInterval(10);
    w->Timer1->start();
    // Once fired, it must not fire again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() > 0; }, 60000));
    // The extra 100 ms would give a repeating timer many more ticks. A count still at 1 shows that
    // the first tick stopped the timer.
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(w->seamCalls().count(MainSeam::Everyday), 1);
    // No Everyday action is registered, so reaching the seam shows no box.
    EXPECT_TRUE(messages.boxes().isEmpty()) << "nobody asked for it";
    EXPECT_FALSE(w->Timer1->isActive());
}

TEST_F(MainWindow, BirthdayTimerStartsAPassOnlyWhileTheSwitchIsOn)
{
    make();
    // Runs once with the switch off and once with it on. Each tick stops Timer5, and only the run
    // with the switch on starts a pass (1 against 0).
    for (bool on : {false, true}) {
        {
            QWriteLocker lock(&StateLock());
            hysr_SMS = on;
        }
        const int before = BirthdayPassesStarted();
        w->Timer5->start();
        w->Timer5Timer();
        EXPECT_FALSE(w->Timer5->isActive());
        EXPECT_EQ(BirthdayPassesStarted() - before, on ? 1 : 0);
        // There is no session here, so a started pass ends at once, and waiting when no pass was
        // started also returns true.
        EXPECT_TRUE(WaitForBirthdayPass(30000));   // no session here: the pass ends at once
    }
    // Restores the switch so windows in later tests start no passes.
    QWriteLocker lock(&StateLock());
    hysr_SMS = false;
}

TEST_F(MainWindow, EveryLeftBarButtonBringsItsPageToTheFront)
{
    make();
    QWidget *frames[] = {w->F_Consume1, w->Fmember1, w->Fspgl1, w->F_Report1, w->Fxtsz1};
    // The order returns to the cashier page and then visits page 3 again, so each move back and
    // forth is checked.
    for (int page : {1, 2, 3, 4, 0, 3}) {
        // The pane is filled before each click. Bringing any page other than the cashier to the
        // front must empty it, and nothing is checked for page 0.
        w->RzStatusPane4->setText(QStringLiteral("短信账号登录成功"));
        QTest::mouseClick(w->pageButton(page), Qt::LeftButton);
        EXPECT_EQ(w->currentPage(), frames[page]) << page;
        EXPECT_TRUE(frames[page]->isVisible()) << page;
        EXPECT_EQ(w->zt, page == 0 ? 0 : 1) << page;
        if (page != 0) {
            EXPECT_TRUE(w->RzStatusPane4->text().isEmpty()) << page;
        }
    }
}

TEST_F(MainWindow, MenuItemsPressTheirFrameButtons)
{
    make();
    struct Case
    {
        const char *action;
        ModuleFrame *frame;
        int button;
    };
    const Case cases[] = {
        {"actMember1", w->Fmember1, 1}, {"actMember2", w->Fmember1, 2}, {"actMember3", w->Fmember1, 3},
        {"actMember4", w->Fmember1, 4}, {"actGoods1", w->Fspgl1, 1},    {"actGoods2", w->Fspgl1, 2},
        {"actGoods3", w->Fspgl1, 3},    {"actGoods4", w->Fspgl1, 4},    {"actReport1", w->F_Report1, 1},
        {"actReport2", w->F_Report1, 2}, {"actReport5", w->F_Report1, 5}, {"actReport6", w->F_Report1, 6},
        {"actReport7", w->F_Report1, 7}, {"actReport3", w->F_Report1, 3}, {"actReport4", w->F_Report1, 4},
        {"actReport8", w->F_Report1, 8}, {"actSetup1", w->Fxtsz1, 1},   {"actSetup2", w->Fxtsz1, 2},
        {"actSetup3", w->Fxtsz1, 3},    {"actSetup4", w->Fxtsz1, 4},    {"actSetup5", w->Fxtsz1, 5},
        {"actSetup7", w->Fxtsz1, 7},    {"actSetup9", w->Fxtsz1, 9},    {"actSetup8", w->Fxtsz1, 8},
    };
    // The settings buttons open their windows (or the no-permission notice) modally: each
    // is closed at once, its name kept.
    ModalCloser closer;
    // A new PressLog is made for each case, so each action must click exactly one button:
    // AdvShapeButton<n> on its own frame, with the same text as the action.
    for (const Case &c : cases) {
        PressLog log;
        log.watchAll(c.frame);
        auto *action = w->findChild<QAction *>(QLatin1String(c.action));
        ASSERT_TRUE(action) << c.action;
        EXPECT_TRUE(action->isEnabled()) << c.action;
        action->trigger();
        EXPECT_EQ(log.names, QStringList{QStringLiteral("AdvShapeButton%1").arg(c.button)}) << c.action;
        EXPECT_EQ(c.frame->button(c.button)->text(), action->text()) << c.action;
    }
    // Settings buttons 6 and 10 are hidden and have no menu item in the list.
    EXPECT_TRUE(w->Fxtsz1->button(6)->isHidden());
    EXPECT_TRUE(w->Fxtsz1->button(10)->isHidden());

    // This item opens the modal TF_SET_UpdateDB, which the closer records and closes.
    w->findChild<QAction *>(QStringLiteral("actUpdateDB"))->trigger();
    ASSERT_FALSE(closer.opened.isEmpty());
    EXPECT_EQ(closer.opened.last(), QStringLiteral("TF_SET_UpdateDB"));
    // No SetKX action is registered, yet the seam call is still recorded.
    w->findChild<QAction *>(QStringLiteral("actSetKX"))->trigger();
    EXPECT_TRUE(w->seamCalls().contains(MainSeam::SetKX));
}

// Cashier1 gets the admin-only notice and never reaches the seam.
TEST_F(MainWindow, PaymentSettingsOnlyForAdmin)
{
    make();
    auto *pay = w->findChild<QAction *>(QStringLiteral("actPaySetup"));
    pay->trigger();
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));
    EXPECT_EQ(messages.boxes()[0].icon, Msg::Icon::Information);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("只能“admin”用户才有权限设置该功能！"));
    EXPECT_FALSE(w->seamCalls().contains(MainSeam::PaySetup));

    // Only the operator changes to admin. The seam is then reached, and with nothing registered
    // for it the not-open notice is shown.
    setState(false, false, QStringLiteral("admin"));
    messages.clear();
    pay->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("该功能尚未开放！")});
    EXPECT_TRUE(w->seamCalls().contains(MainSeam::PaySetup));
}

// 软件帮助 without the manual beside the program and 访问网站 without a home page say what
// is missing.
TEST_F(MainWindow, HelpAndWebPageNameWhatIsMissing)
{
    make();
    w->findChild<QAction *>(QStringLiteral("actHelp"))->trigger();
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));
    // The expected path is built with the platform's separators, as the message shows it.
    EXPECT_EQ(messages.texts()[0], QStringLiteral("没有找到软件帮助文件：")
                                       + QDir::toNativeSeparators(ProgramFile(QStringLiteral("澄穹会员管理系统操作说明.doc"))));

    messages.clear();
    // A HomePage of only spaces counts as no home page. The message names the key and the ini file
    // that holds it.
    IniFile(SessionConfig::iniFile()).writeString(QStringLiteral("user"), QStringLiteral("HomePage"), QStringLiteral("  "));
    w->findChild<QPushButton *>(QStringLiteral("AdvShapeButton3"))->click();
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("HomePage"))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QDir::toNativeSeparators(SessionConfig::iniFile())));
}

// A button, menu item or key whose window is still to come says so, once, and opens nothing.
TEST_F(MainWindow, WindowsStillToComeSayTheyAreNotAvailable)
{
    // Running as admin keeps the permission notice from answering instead of the not-open notice.
    setState(false, false, QStringLiteral("admin"));
    make();
    ModalCloser closer;
    struct Case
    {
        const char *what;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"SMS centre", [&] { w->findChild<QPushButton *>(QStringLiteral("AdvShapeButton9"))->click(); }},
        {"pole display", [&] { w->findChild<QAction *>(QStringLiteral("actSetKX"))->trigger(); }},
        {"top-up records", [&] { w->findChild<QAction *>(QStringLiteral("actMember2"))->trigger(); }},
        {"goods list", [&] { w->Fspgl1->button(1)->click(); }},
        {"comprehensive statistics", [&] { w->findChild<QAction *>(QStringLiteral("actReport8"))->trigger(); }},
        {"points settings", [&] { w->findChild<QAction *>(QStringLiteral("actSetup8"))->trigger(); }},
    };
    // Messages are cleared before each press, so each press is shown to raise exactly one
    // information box with the not-open notice.
    for (const Case &c : cases) {
        messages.clear();
        c.press();
        ASSERT_EQ(messages.boxes().size(), 1) << c.what;
        EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息")) << c.what;
        EXPECT_EQ(messages.boxes()[0].icon, Msg::Icon::Information) << c.what;
        EXPECT_EQ(messages.texts()[0], QStringLiteral("该功能尚未开放！")) << c.what;
    }
    // No modal window was opened by any of the presses.
    EXPECT_TRUE(closer.opened.isEmpty()) << closer.opened.join(',').toStdString();
    // Of the presses, only the goods list went through one of Fspgl1's page seams.
    EXPECT_EQ(w->Fspgl1->seamCalls(), QStringList{PageSeam::Spxx});

    // 清除信息(F10) is the cashier's own: it empties the search box and says nothing.
    messages.clear();
    searchBox()->setText(QStringLiteral("1001"));
    // F10 on the cashier page clears the search box without raising a message.
    key(Qt::Key_F10);
    EXPECT_TRUE(searchBox()->text().isEmpty());
    EXPECT_TRUE(messages.boxes().isEmpty());
}

TEST_F(MainWindow, CashierHotKeysDoNothingOnOtherPages)
{
    make();
    // The simulator takes the printer driver's place, so an attempt to open the cash drawer with
    // Home would be counted.
    auto printer = std::make_shared<RawPrinterSimulator>();
    const auto realPrinter = RawPrinter::setDriver(printer);
    for (int page = 1; page < 5; ++page) {
        w->pageButton(page)->click();
        for (int k : {Qt::Key_F12, Qt::Key_F8, Qt::Key_F9, Qt::Key_F10, Qt::Key_F4, Qt::Key_F3, Qt::Key_F5,
                      Qt::Key_F6, Qt::Key_F2, Qt::Key_Home, Qt::Key_End})
            QTest::keyClick(w->currentPage(), Qt::Key(k));
    }
    // The original driver is restored before the checks.
    RawPrinter::setDriver(realPrinter);
    EXPECT_EQ(printer->opens(), 0);
    // On the cashier page F4 and F3 would have asked for a member first, End and F2 looked up
    // the walk-in member.
    EXPECT_TRUE(messages.boxes().isEmpty()) << messages.texts().join('|').toStdString();
    // End and F2 on another page leave the search box empty.
    EXPECT_TRUE(searchBox()->text().isEmpty());
}

TEST_F(MainWindow, EscAsksOnEveryPageAndNoKeepsTheWindowOpen)
{
    make();
    // Every confirm box is answered No.
    messages.answer(Msg::Button::No);
    for (int page = 0; page < 5; ++page) {
        w->pageButton(page)->click();
        messages.clear();
        // Escape is sent to each page in turn, and each page raises the same exit question with No
        // as its default button.
        QTest::keyClick(w->currentPage(), Qt::Key_Escape);
        ASSERT_EQ(messages.boxes().size(), 1) << page;
        const Msg::Shown box = messages.boxes()[0];
        EXPECT_EQ(box.text, QStringLiteral("是否要退出该系统?"));
        EXPECT_EQ(box.caption, QStringLiteral("系统提示"));
        EXPECT_EQ(box.defaultButton, Msg::Button::No);
        EXPECT_TRUE(w->isVisible()) << page;
    }
    // No grid ini file exists after any of the No answers, so the layouts were not saved.
    EXPECT_FALSE(QFile::exists(GridIniFile()));
    EXPECT_EQ(ended, 0);
}

TEST_F(MainWindow, YesSavesTheLayoutsAndEndsTheProgram)
{
    make();
    messages.answer(Msg::Button::Yes);
    // The exit button asks the same question, and here it is answered Yes.
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("AdvShapeButton16")), Qt::LeftButton);
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("是否要退出该系统?")});
    const IniFile ini(GridIniFile());
    // Yes writes a row height for each of dxDBGrid1 to dxDBGrid5 under Form1.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(ini.valueExists(QStringLiteral("Form1"), QStringLiteral("dxDBGrid%1.RowHeight").arg(i))) << i;
    // The program is ended once through the hook set in make, and the window is hidden.
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindow, ExceptionFilterShowsErrorsAndDropsTheDatasetStateError)
{
    struct Case
    {
        std::function<void()> raise;
        // Each case pairs an exception with the text expected in a critical box. An empty text
        // means no box is shown at all.
        QString shown;   // empty: nothing shown
    };
    const Case cases[] = {
        {[] { throw PlatformError(QStringLiteral("金额格式不正确")); }, QStringLiteral("金额格式不正确")},
        {[] { throw std::runtime_error("out of range"); }, QStringLiteral("out of range")},
        {[] { throw PlatformError(QStringLiteral("CDS_Member: Dataset not in edit or insert mode")); }, QString()},
    };
    for (const Case &c : cases) {
        messages.clear();
        // The callable returns true if it finishes, so a false result can only come from the
        // filter catching the exception.
        EXPECT_FALSE(ExceptionFilter::guard([&] { c.raise(); return true; }));
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(messages.boxes().isEmpty());
        } else {
            ASSERT_EQ(messages.boxes().size(), 1);
            EXPECT_EQ(messages.boxes()[0].text, c.shown);
            EXPECT_EQ(messages.boxes()[0].icon, Msg::Icon::Critical);
        }
    }
    messages.clear();
    // With nothing thrown, guard passes on the callable's own true and shows nothing.
    EXPECT_TRUE(ExceptionFilter::guard([] { return true; }));
    EXPECT_TRUE(messages.boxes().isEmpty());
}

// --- the caller-ID box ---

TEST(CallerIdLibrary, MissingFileOrFunctionsIsAClearError)
{
    QString error;
    // A missing file gives nullptr, and the error names the path that was tried.
    EXPECT_EQ(TelephoneLibrary::load(QStringLiteral("/nonexistent/libTelephone.so"), error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/libTelephone.so"))) << error.toStdString();

    // A real library without the box's functions.
    error.clear();
    // The maths library loads but has none of the box's functions, so the error names SW_Init.
    EXPECT_EQ(TelephoneLibrary::load(QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6"), error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("SW_Init"))) << error.toStdString();
}

// The session is opened before the window, and the two members are inserted before it too, so the
// window's lookups can find them. Telephone is turned on and a two-line simulator is handed to the
// window.
class CallerId : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(OpenTillSession(server));
        ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), QString()));
        ASSERT_TRUE(Load_Xtcs());   // the cashier's member search reads the system parameters
        // The doubled quote in O''Brien is the SQL literal for the name O'Brien.
        ASSERT_TRUE(server.changeFile(QStringLiteral(
            "insert into Member (M_id,M_Name,M_Tel) values ('1001','张三','0571-88123456'),('1002','O''Brien','13900001111')")));
        setState(false, true, QStringLiteral("Cashier1"));
        auto device = std::make_unique<CallerIdSimulator>(2);
        box = device.get();
        make(std::move(device));
    }
    void TearDown() override
    {
        // The base TearDown destroys the window and its popups before the session is closed.
        MainWindow::TearDown();
        CloseTillSession();
        // SQL_Member and hysr_SMS are reset under the write lock, so later fixtures start from the
        // same state.
        setState(false, false, QString());   // the windows of later tests look for no caller-ID box
        QWriteLocker lock(&StateLock());
        SQL_Member.clear();
        hysr_SMS = false;
    }
    QList<QStringList> calls()
    {
        TClientDataSet ds;
        // Rows are ordered by id, so they come out in the order the calls were logged.
        EXPECT_TRUE(Select_SQL(QStringLiteral("select M_id,M_Name,Tel_HM,Date_Time from Tel_Record order by id"), ds));
        QList<QStringList> rows;
        for (ds.First(); !ds.Eof(); ds.Next())
            rows << QStringList{ds.FieldByName(QStringLiteral("M_id")).AsString(),
                                ds.FieldByName(QStringLiteral("M_Name")).AsString(),
                                ds.FieldByName(QStringLiteral("Tel_HM")).AsString(),
                                ds.FieldByName(QStringLiteral("Date_Time")).AsString()};
        return rows;
    }
    QStringList popupTexts()
    {
        QStringList out;
        for (SlidingPopup *p : SlidingPopup::openPopups()) {
            EXPECT_EQ(p->title(), QStringLiteral("来电提醒"));
            out << p->text();
        }
        return out;
    }

    ServerProcess server;
    CallerIdSimulator *box = nullptr;
};

TEST_F(CallerId, OpensTheBoxInOrderAndPollsEverySecond)
{
    // The box is set up once, with type 1, and L_Count takes the simulator's 2 lines.
    EXPECT_EQ(box->initCalls(), 1);
    EXPECT_EQ(box->typesSet(), QList<unsigned>{1});
    EXPECT_EQ(w->L_Count, 2);
    EXPECT_TRUE(w->Timer4->isActive());
    EXPECT_EQ(w->Timer4->interval(), 1000);
}

TEST_F(CallerId, ACallOnTheCashierPagePopsUpLogsAndSearches)
{
    // Date_Time has fixed-width fields, so comparing it as a string with a time taken before the
    // call orders it correctly.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // 88123456 is found as part of member 1001's 0571-88123456. The popup puts \r between the
    // member line and the number line.
    box->feed(1, QStringLiteral("88123456"));
    w->Timer4Timer();
    EXPECT_EQ(popupTexts(), QStringList{QStringLiteral("会员：张三\r电话：88123456")});
    const auto rows = calls();
    ASSERT_EQ(rows.size(), 1);
    // The log keeps the number as it was dialled, not the member's stored number.
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("88123456")}));
    EXPECT_GE(rows[0][3], before);
    EXPECT_EQ(rows[0][3].size(), 19);
    EXPECT_EQ(shownMember(), QStringLiteral("1001"));   // looked up as if typed into the search
    EXPECT_TRUE(w->Timer4->isActive());
}

TEST_F(CallerId, EachLineIsLookedUpWithItsOwnNumber)
{
    box->feed(0, QStringLiteral("13900001111"));
    box->feed(1, QStringLiteral("020-5550000"));
    // One tick takes a call from both lines. A member's popup and a stranger's popup differ in
    // their text.
    w->Timer4Timer();
    EXPECT_EQ(popupTexts(), (QStringList{QStringLiteral("会员：O'Brien\r电话：13900001111"),
                                         QStringLiteral("陌生人来电：020-5550000")}));
    const auto rows = calls();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{QStringLiteral("1002"), QStringLiteral("O'Brien"), QStringLiteral("13900001111")}));
    // A stranger is logged with an empty card number and name.
    EXPECT_EQ(rows[1].mid(0, 3), (QStringList{QString(), QString(), QStringLiteral("020-5550000")}));
    // The member of the first line handled is the one looked up on the cashier page.
    EXPECT_EQ(shownMember(), QStringLiteral("1002"));   // the first line's member
}

TEST_F(CallerId, QuotesInTheNumberChangeNothingElse)
{
    // The quotes are stored in the log unchanged, and the number matches no member.
    box->feed(0, QStringLiteral("1' or '1'='1"));
    w->Timer4Timer();
    EXPECT_EQ(popupTexts(), QStringList{QStringLiteral("陌生人来电：1' or '1'='1")});
    const auto rows = calls();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][2], QStringLiteral("1' or '1'='1"));
    EXPECT_TRUE(shownMember().isEmpty());
}

TEST_F(CallerId, OnOtherPagesACallIsOnlyShownAndLogged)
{
    // Page 1 is in front, so the call is shown and logged but not searched.
    w->pageButton(1)->click();
    box->feed(0, QStringLiteral("88123456"));
    w->Timer4Timer();
    EXPECT_EQ(popupTexts().size(), 1);
    EXPECT_EQ(calls().size(), 1);
    EXPECT_TRUE(searchBox()->text().isEmpty());
    EXPECT_TRUE(shownMember().isEmpty());
}

TEST_F(CallerId, AnOpenDialogKeepsItsMember)
{
    // The text is only typed in, not searched, so no member is shown yet.
    searchBox()->setText(QStringLiteral("1002"));
    QDialog dialog(w.get());
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    box->feed(0, QStringLiteral("88123456"));
    // While a modal dialog is active, the tick leaves the search box as it was and looks up
    // nothing.
    w->Timer4Timer();
    dialog.close();
    EXPECT_EQ(popupTexts().size(), 1);
    EXPECT_EQ(calls().size(), 1);
    EXPECT_EQ(searchBox()->text(), QStringLiteral("1002"));
    EXPECT_TRUE(shownMember().isEmpty());
}

TEST_F(CallerId, StopOnALineEndsTheTickButPollingGoesOn)
{
    box->stopAt(0);
    box->feed(1, QStringLiteral("88123456"));
    w->Timer4Timer();
    EXPECT_EQ(box->linesAsked(), QList<unsigned>{0});
    EXPECT_TRUE(popupTexts().isEmpty());
    EXPECT_TRUE(w->Timer4->isActive());

    // The next tick of the running timer takes the waiting call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popupTexts().isEmpty(); }, 60000));
    EXPECT_EQ(popupTexts().size(), 1);
    EXPECT_EQ(calls().size(), 1);
}

TEST_F(CallerId, AFailedLogIsReportedAndPollingGoesOn)
{
    // With the server stopped, the lookup finds no member and the log write fails. The failure
    // raises a box, and the popup names a stranger.
    server.stop();
    messages.clear();
    box->feed(0, QStringLiteral("88123456"));
    w->Timer4Timer();
    EXPECT_FALSE(messages.boxes().isEmpty());
    EXPECT_EQ(popupTexts(), QStringList{QStringLiteral("陌生人来电：88123456")});
    EXPECT_TRUE(w->Timer4->isActive());
}

TEST_F(CallerId, MissingLibraryIsReportedAndNothingPolls)
{
    // The window is rebuilt without a device, with Telephone still on from SetUp.
    w.reset();
    messages.clear();
    // No device given: libTelephone.so is looked for in the program's folder.
    w = std::make_unique<TForm1>();
    // libTelephone.so is absent from the temporary program folder, so one box names it, the device
    // stays null, and Timer4 is never started.
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("libTelephone.so"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(w->callerIdDevice(), nullptr);
    EXPECT_FALSE(w->Timer4->isActive());
}

} // namespace
