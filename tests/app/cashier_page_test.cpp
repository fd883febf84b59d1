// The cashier frame as the main window's cashier page, as the program wires it, against the
// real server: the hot keys with the IC card, the caller-ID box and a card number another
// program sends, and a call that comes in while a sale is open.

#include "../members/member_fixture.h"

#include "app/CashierWiring.h"
#include "cashier/ui/P_Consume.h"
#include "core/logic/session/Helpers.h"
#include "platform/devices/CallerId.h"
#include "platform/devices/CardReader.h"
#include "platform/ini/IniFile.h"
#include "platform/os/SingleInstance.h"
#include "platform/widgets/SlidingPopup.h"
#include "shell/Unit1.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

class CashierPageInWindow : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        if (HasFatalFailure())
            return;
        searchSettings(false, false, false, QString());
        {
            QWriteLocker lock(&StateLock());
            Telephone = true;
        }
        previousFactory = InstallCashier(&instance);
        previousRunner = TF_Consume::SetSaleDialogRunner([this](QWidget *, const SaleOpening &o) {
            openings << o;
            if (duringSale)
                duringSale();
            return true;
        });
        auto device = std::make_unique<CallerIdSimulator>(1);
        box = device.get();
        w = std::make_unique<TForm1>(std::move(device));
        w->show();
        messages.clear();
    }
    void TearDown() override
    {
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
    TF_Consume *frame() const { return static_cast<ConsumePage *>(w->F_Consume1)->frame(); }
    QString shown() const { return frame()->Label(3)->text(); }
    void key(int k) { QTest::keyClick(frame()->Edit1(), Qt::Key(k)); }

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
        ini.writeBool(QStringLiteral("IC"), QStringLiteral("ICzt"), true);
        ini.writeInteger(QStringLiteral("IC"), QStringLiteral("IClx"), 1);
    }
    auto reader = std::make_shared<SimulatedCardReader>();
    SetCardReader(reader);
    reader->queueM1(QStringLiteral("1001"));
    key(Qt::Key_F12);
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

TEST_F(CashierPageInWindow, CallerIdAndAnotherProgramFindTheMember)
{
    box->feed(0, QStringLiteral("0001111"));   // 1001's phone
    w->Timer4Timer();
    EXPECT_EQ(shown(), QStringLiteral("1001"));

    SingleInstance other(QStringLiteral("cashier-page-test"), folder.path());
    ASSERT_TRUE(other.alreadyRunning());
    ASSERT_TRUE(other.sendMessage(QStringLiteral("2002")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("2002"); }, 60000)) << shown().toStdString();
}

TEST_F(CashierPageInWindow, CallDuringASaleDoesNotSwapTheMember)
{
    key(Qt::Key_End);
    QString during;
    duringSale = [&] {
        box->feed(0, QStringLiteral("0001111"));
        w->Timer4Timer();
        QTest::qWait(200);
        during = shown();
    };
    key(Qt::Key_F4);
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(during, ConsumeText::WalkInMember);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("1001"); }, 60000)) << shown().toStdString();   // once the sale is over
}
