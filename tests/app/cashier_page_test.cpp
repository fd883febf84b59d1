// The cashier frame as the main window's cashier page, as the program wires it, against the
// real server: each hot key, the IC card, the cash drawer, the caller-ID box and a card
// number another program sends, and a call that comes in while a sale is open.

#include "../members/member_fixture.h"

#include "app/CashierWiring.h"
#include "cashier/logic/CountUse.h"
#include "cashier/logic/HistoryTabs.h"
#include "cashier/ui/P_Consume.h"
#include "core/logic/session/Helpers.h"
#include "members/logic/MemberRecord.h"
#include "platform/devices/CallerId.h"
#include "platform/devices/CardReader.h"
#include "platform/devices/RawPrinter.h"
#include "platform/ini/IniFile.h"
#include "platform/os/SingleInstance.h"
#include "platform/widgets/SlidingPopup.h"
#include "shell/Unit1.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Builds the main window around a caller-ID simulator with the cashier page installed. The sale
// dialog runner is swapped for one that records each opening and runs duringSale while the sale is
// open. TearDown puts everything back.
class CashierPageInWindow : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        // Skips the rest when the server fixture failed.
        if (HasFatalFailure())
            return;
        searchSettings(false, false, false, QString());
        {
            // Telephone is switched on under the state's write lock before the window is built,
            // and switched off again in TearDown.
            QWriteLocker lock(&StateLock());
            Telephone = true;
        }
        previousFactory = InstallCashier(&instance);
        // Shows no dialog and always reports true, so each sale returns at once unless duringSale
        // blocks.
        previousRunner = TF_Consume::SetSaleDialogRunner([this](QWidget *, const SaleOpening &o) {
            openings << o;
            if (duringSale)
                duringSale();
            return true;
        });
        auto device = std::make_unique<CallerIdSimulator>(1);
        // The raw pointer stays valid only while w owns the device.
        box = device.get();
        w = std::make_unique<TForm1>(std::move(device));
        w->show();
        // Drops the messages that building the window produced.
        messages.clear();
    }
    void TearDown() override
    {
        // The window goes first; popups left open are deleted by hand before the hooks are
        // restored.
        w.reset();
        for (SlidingPopup *p : SlidingPopup::openPopups())
            delete p;
        TF_Consume::SetSaleDialogRunner(previousRunner);
        SetCashierPageFactory(previousFactory);
        {
            QWriteLocker lock(&StateLock());
            Telephone = false;
        }
        MemberServer::TearDown();
    }
    // The cast relies on F_Consume1 being a ConsumePage, which HotKeysDriveTheFrame asserts.
    TF_Consume *frame() const { return static_cast<ConsumePage *>(w->F_Consume1)->frame(); }
    QString shown() const { return frame()->Label(3)->text(); }
    // Every key goes to the frame's Edit1.
    void key(int k) { QTest::keyClick(frame()->Edit1(), Qt::Key(k)); }

    // CallerIdAndAnotherProgramFindTheMember opens a second instance with the same name and folder
    // to reach this window.
    SingleInstance instance{QStringLiteral("cashier-page-test"), folder.path()};
    std::unique_ptr<TForm1> w;
    CallerIdSimulator *box = nullptr;
    QList<SaleOpening> openings;
    std::function<void()> duringSale;
    CashierPageFactory previousFactory;
    TF_Consume::SaleDialogRunner previousRunner;
};

TEST_F(CashierPageInWindow, HotKeysDriveTheFrame)
{
    ASSERT_NE(qobject_cast<ConsumePage *>(w->F_Consume1), nullptr);
    EXPECT_EQ(w->F_Consume1->objectName(), QStringLiteral("F_Consume1"));
    EXPECT_EQ(w->F_Consume1->grids().size(), 5);

    key(Qt::Key_F4);   // nobody shown yet
    EXPECT_EQ(messages.texts(), QStringList{ConsumeText::SelectFirst});

    {
        IniFile ini(ProgramFile(QStringLiteral("Sys_Setup.ini")));
        // IC on with type 1, so F12 reads an M1 card from the simulated reader.
        ini.writeBool(QStringLiteral("IC"), QStringLiteral("ICzt"), true);
        ini.writeInteger(QStringLiteral("IC"), QStringLiteral("IClx"), 1);
    }
    auto reader = std::make_shared<SimulatedCardReader>();
    SetCardReader(reader);
    reader->queueM1(QStringLiteral("1001"));
    key(Qt::Key_F12);
    // The reader is removed right away so that later keys read nothing.
    SetCardReader(nullptr);
    EXPECT_EQ(shown(), QStringLiteral("1001"));

    key(Qt::Key_End);
    EXPECT_EQ(shown(), ConsumeText::WalkInMember);
    key(Qt::Key_F4);
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(openings[0].cardNo, ConsumeText::WalkInMember);
    key(Qt::Key_F10);
    EXPECT_TRUE(shown().isEmpty());
}

// Each hot key runs its own action on the member in the panel, and only it; Home kicks the
// cash drawer through the receipt printer.
TEST_F(CashierPageInWindow, EachHotKeyRunsItsAction)
{
    // A paid bill of 1001, which F6 cannot take back as a hung one.
    changeFile(QStringLiteral("insert into M_Consume (Consume_id,M_id,C_Gd,Date_Time) values ('T1','1001',0,'2026-01-02 10:00:00')"));
    struct Case
    {
        int key;
        QStringList dialogs;   // "object name|caption|card box" of each dialog opened
        QStringList texts;
        QString opened;        // the sale dialog's opening: "sale 1001", "return 1001"
        QString shownAfter;
    };
    const QString member = QStringLiteral("1001");
    // Each case starts with 1001 shown, so every row tests one key alone.
    const Case cases[] = {
        {Qt::Key_F8, {"Fhyxx|" + MemberEditorText::AddCaption + "|00001"}, {}, {}, member},   // the next free number
        {Qt::Key_F9, {"Fhyxx|" + MemberEditorText::EditCaption + "|1001"}, {}, {}, member},
        {Qt::Key_F10, {}, {}, {}, QString()},
        {Qt::Key_F4, {}, {}, QStringLiteral("sale 1001"), member},
        {Qt::Key_F3, {}, {}, QStringLiteral("return 1001"), member},
        {Qt::Key_F5, {}, {CountUseText::NoCountCard}, {}, member},
        {Qt::Key_F6, {}, {HistoryText::NotHung}, {}, member},
        {Qt::Key_F2, {}, {}, QStringLiteral("sale 88888888"), ConsumeText::WalkInMember},
        {Qt::Key_F7, {}, {}, {}, member},
    };
    for (const Case &c : cases) {
        w->F_Consume1->findMember(member);
        ASSERT_EQ(shown(), member);
        messages.clear();
        // Counted before the key, so that only this key's openings are compared.
        const qsizetype before = openings.size();
        QStringList dialogs;
        {
            // Closes every modal dialog the key opens and records each one; its scope ends with
            // the key.
            ModalCloser closer([&](QDialog &d) {
                auto *card = d.findChild<QLineEdit *>(QStringLiteral("Edit1"));
                dialogs << d.objectName() + '|' + d.windowTitle() + '|' + (card ? card->text() : QString());
            });
            key(c.key);
        }
        QString opened;
        for (const SaleOpening &o : openings.mid(before))
            opened += QString(o.mode == SaleOpening::Mode::Sale ? "sale " : "return ") + o.cardNo;
        EXPECT_EQ(dialogs, c.dialogs) << c.key;
        EXPECT_EQ(messages.texts(), c.texts) << c.key;
        EXPECT_EQ(opened, c.opened) << c.key;
        EXPECT_EQ(shown(), c.shownAfter) << c.key;
    }

    IniFile(ProgramFile(QStringLiteral("Sys_Setup.ini")))
        .writeString(QStringLiteral("printer"), QStringLiteral("printer_name"), QStringLiteral("POS58"));
    auto printer = std::make_shared<RawPrinterSimulator>();
    // The simulated driver is in place only for the Home key, then the real one comes back.
    const auto realPrinter = RawPrinter::setDriver(printer);
    messages.clear();
    key(Qt::Key_Home);
    RawPrinter::setDriver(realPrinter);
    ASSERT_EQ(printer->documents().size(), 1);
    EXPECT_EQ(printer->documents()[0].printer, QStringLiteral("POS58"));
    EXPECT_EQ(printer->documents()[0].bytes, QByteArray("\x1b\x70\x00\x3c\x3f", 5));
    // The drawer kick raises no message box.
    EXPECT_TRUE(messages.boxes().isEmpty());
    EXPECT_EQ(shown(), member);
}

// F12 reads the IC card into the search box and searches only when a card was read.
TEST_F(CashierPageInWindow, F12SearchesOnlyWhenACardWasRead)
{
    {
        IniFile ini(ProgramFile(QStringLiteral("Sys_Setup.ini")));
        ini.writeBool(QStringLiteral("IC"), QStringLiteral("ICzt"), true);
        ini.writeInteger(QStringLiteral("IC"), QStringLiteral("IClx"), 1);
    }
    auto reader = std::make_shared<SimulatedCardReader>();
    SetCardReader(reader);
    frame()->Edit1()->setText(QStringLiteral("old"));
    key(Qt::Key_F12);
    // A read that finds no card leaves the old text and runs no search.
    EXPECT_EQ(frame()->Edit1()->text(), QStringLiteral("old"));
    EXPECT_TRUE(shown().isEmpty());

    reader->queueM1(QStringLiteral("2002"));
    key(Qt::Key_F12);
    EXPECT_EQ(shown(), QStringLiteral("2002"));
    // Both reads count, the empty one too.
    EXPECT_EQ(reader->readsM1(), 2);
    SetCardReader(nullptr);
    EXPECT_TRUE(messages.boxes().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(CashierPageInWindow, CallerIdAndAnotherProgramFindTheMember)
{
    box->feed(0, QStringLiteral("0001111"));   // 1001's phone
    // Runs the timer's slot directly instead of waiting for the timer.
    w->Timer4Timer();
    EXPECT_EQ(shown(), QStringLiteral("1001"));

    SingleInstance other(QStringLiteral("cashier-page-test"), folder.path());
    // The fixture's instance already holds the name, so this one sees it as running and sends to
    // it.
    ASSERT_TRUE(other.alreadyRunning());
    ASSERT_TRUE(other.sendMessage(QStringLiteral("2002")));
    // The message arrives asynchronously, so the test waits up to 60 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("2002"); }, 60000)) << shown().toStdString();
}

TEST_F(CashierPageInWindow, CallDuringASaleDoesNotSwapTheMember)
{
    key(Qt::Key_End);
    QString during;
    // Runs inside the sale runner, that is, while the sale is open.
    duringSale = [&] {
        box->feed(0, QStringLiteral("0001111"));
        w->Timer4Timer();
        // Gives the caller-ID handling time to act before the panel is read.
        QTest::qWait(200);
        during = shown();
    };
    key(Qt::Key_F4);
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(during, ConsumeText::WalkInMember);
    // The call's member shows only after the sale runner returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("1001"); }, 60000)) << shown().toStdString();   // once the sale is over
}
