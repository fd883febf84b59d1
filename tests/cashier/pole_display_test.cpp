// The pole display as the cashier drives it, on the COM_KX routines over the display
// simulator: the settings window's port list, its test and save, the sale dialog's totals,
// and a port that cannot be opened, which the log notes while the sales go on.

#include "sale_fixture.h"

#include "../support/LogRecorder.h"

#include "cashier/logic/PoleDisplay.h"
#include "cashier/ui/TF_C_Consume.h"
#include "cashier/ui/TF_Set_KX.h"
#include "platform/devices/CustomerDisplay.h"
#include "platform/ini/IniFile.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Fixture that puts a ComKxPoleDisplay over a simulator in place of the till's display, and puts
// the previous display back after each test.
class PoleDisplayTest : public SaleServer
{
protected:
    void SetUp() override
    {
        SaleServer::SetUp();
        // SetPoleDisplay returns the display it replaced, and TearDown restores it so later tests
        // keep their own.
        previous = SetPoleDisplay(std::make_shared<ComKxPoleDisplay>(sim));
    }
    void TearDown() override
    {
        SetPoleDisplay(previous);
        SaleServer::TearDown();
    }
    // Writes the port that the settings window and the sale dialog read from Sys_Setup.ini. Zero
    // is the "no display" entry at the top of the list.
    static void storedPort(int port)
    {
        IniFile(DataFile("Sys_Setup.ini")).writeInteger("F_Set_KX", "COM_KX", port);
    }
    std::shared_ptr<CustomerDisplaySimulator> sim = std::make_shared<CustomerDisplaySimulator>();
    std::shared_ptr<PoleDisplay> previous;
};

// The settings window opens whichever port is chosen in its list, sends the typed amount on test,
// and stores the port on save.
TEST_F(PoleDisplayTest, SettingsWindowTriesEachPortTestsAndSaves)
{
    storedPort(0);
    {
        TF_Set_KX w;
        EXPECT_EQ(w.windowTitle(), "客显设置");
        QStringList items;
        for (int i = 0; i < w.ComboBox1()->count(); ++i)
            items << w.ComboBox1()->itemText(i);
        EXPECT_EQ(items, (QStringList{"不使用客显", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"}));
        EXPECT_TRUE(sim->calls().isEmpty());
        // With no display chosen, the test button sends nothing.
        w.Button(1)->click();
        EXPECT_TRUE(sim->calls().isEmpty()) << "no display chosen";

        // Each change of the list opens the new port at 2400 and rests the one opened before, as
        // the recorded calls show.
        w.ComboBox1()->setCurrentIndex(3);
        w.ComboBox1()->setCurrentIndex(5);
        EXPECT_EQ(sim->openPort(), 5);
        w.dxCurrencyEdit1()->setValue(25.5);
        w.Button(1)->click();
        w.Button(2)->click();
    }
    // Expected order: port 3 opened, cleared and rested; port 5 opened; the test's bytes; then
    // clears for save and close, and a final rest.
    EXPECT_EQ(sim->calls(), (QStringList{"init 3 2400", "send 0c", "rest", "init 5 2400", "send 0c", "send 1b 73 32",
                                         "send 1b 51 41 32 35 2e 35 0d", "send 0c", "send 0c", "rest"}));
    EXPECT_EQ(PoleDisplayPort(), 5);

    // Opening with a stored port opens it; leaving does not store.
    sim->clearRecords();
    {
        TF_Set_KX w;
        EXPECT_EQ(w.ComboBox1()->currentIndex(), 5);
        w.ComboBox1()->setCurrentIndex(0);
        // Escape leaves without saving, so the stored port stays 5 even though the list was moved
        // to the first entry.
        QTest::keyClick(&w, Qt::Key_Escape);
    }
    EXPECT_EQ(sim->calls(), (QStringList{"init 5 2400", "send 0c", "send 0c", "send 0c", "rest"}));
    EXPECT_EQ(PoleDisplayPort(), 5);
}

// On port 3 a sale sends the total when goods are added, and the dialog clears and rests the port
// when it closes.
TEST_F(PoleDisplayTest, SaleShowsEachTotalOnTheDisplay)
{
    storedPort(3);
    {
        TF_C_Consume d(member());
        d.show();
        d.Edit1()->setText("1002");
        QTest::keyClick(d.Edit1(), Qt::Key_Return);
        d.reject();
    }
    const QByteArray sent = sim->bytesSentTo(3);
    EXPECT_TRUE(sent.startsWith("\x0c")) << sent.toHex(' ').toStdString();
    EXPECT_TRUE(sent.contains(QByteArray("\x1bs2\x1bQA7.5\r"))) << sent.toHex(' ').toStdString();
    EXPECT_TRUE(sent.endsWith("\x0c\x0c")) << "cleared, then cleared on closing";
    EXPECT_EQ(sim->calls().last(), "rest");
    // No port is held once the dialog is gone.
    EXPECT_EQ(sim->openPort(), 0);
}

// The refused port is logged once across two sales. No message box shows, and each sale still
// totals 7.5.
TEST_F(PoleDisplayTest, PortThatCannotBeOpenedIsLoggedOnceAndTheSalesGoOn)
{
    sim->refuse(3, "客显端口COM3（/dev/ttyS2）无法打开：端口被占用或没有使用权限");
    storedPort(3);
    LogRecorder log;
    for (int sale = 0; sale < 2; ++sale) {
        TF_C_Consume d(member());
        d.show();
        d.Edit1()->setText("1002");
        QTest::keyClick(d.Edit1(), Qt::Key_Return);
        EXPECT_EQ(d.bill().total(), Money("7.5"));
        d.reject();
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(log.lines("pole display:"),
              QStringList{"pole display: 客显端口COM3（/dev/ttyS2）无法打开：端口被占用或没有使用权限 - the till goes on without it"});
    // Each dialog still tries to open the port, but nothing is sent after a failed open.
    EXPECT_EQ(sim->calls(), (QStringList{"init 3 2400", "init 3 2400"})) << "nothing is sent to a port that is not open";
}
