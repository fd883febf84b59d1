// Count-card use and points exchange from the cashier frame on the offscreen platform against
// the real server: the frame's checks in their order, the count dialog and the exchange
// dialogs end to end with the ticket on the simulated receipt printer and the SMS through the
// simulated gateway, and no SMS for a member without a phone.

#include "../members/member_fixture.h"
#include "../support/GridClicks.h"
#include "sale_fixture.h"

#include "cashier/logic/CountUse.h"
#include "cashier/logic/Exchange.h"
#include "cashier/ui/HistoryTabs.h"
#include "cashier/ui/P_Consume.h"
#include "cashier/ui/TF_C_Degree.h"
#include "cashier/ui/TF_E_Goods.h"
#include "cashier/ui/TF_ExchangeGoods.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/Xtcs.h"
#include "core/logic/sms/U_SMS.h"
#include "members/ui/TF_M_Pass.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/devices/RawPrinter.h"
#include "platform/devices/SmsGateway.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The receipt printer and the SMS gateway, simulated; receipts on, raw.
class Devices
{
public:
    // Installs the simulated printer, keeping the driver it replaces for the destructor. It turns
    // receipts on for POS58, enables SMS in both the session ini and the SMS settings row, and
    // sets both message templates.
    Devices()
    {
        m_previous = RawPrinter::setDriver(printer);
        IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
        ini.writeString(QStringLiteral("printer"), QStringLiteral("printer_name"), QStringLiteral("POS58"));
        ini.writeBool(QStringLiteral("printer"), QStringLiteral("qydyj_YN"), true);
        ini.writeInteger(QStringLiteral("printer"), QStringLiteral("dyfs"), 1);
        // The gateway account set next matches the SMS_Name and SMS_Pass saved in the settings
        // row, and the balance of 1000 lets messages go out.
        IniFile(SessionConfig::iniFile()).writeBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), true);
        gateway->setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"));
        gateway->setBalance(1000);
        SetSmsGateway(gateway);
        EXPECT_TRUE(SaveSettings(SettingsTable::Sms, SettingsRow()
                                                         .text("SMS_Name", QStringLiteral("shop"))
                                                         .text("SMS_Pass", QStringLiteral("s3cret"))
                                                         .flag("Auto_dl", true)));
        QWriteLocker lock(&StateLock());
        // Placeholders in angle brackets are filled for each message. The tests' expected SMS
        // texts follow these two templates.
        hyxf_SMS = dhjf_SMS = true;
        hyxf_nr = QStringLiteral("<会员姓名>计次<消费次数>次，剩余<剩余次数>次，计<消费金额>元");
        dhjf_nr = QStringLiteral("<会员姓名>兑换<兑换积分>分，剩余<当前积分>分");
    }
    // Undoes the setup so later tests see no gateway, the previous printer driver and no SMS flags
    // or templates.
    ~Devices()
    {
        SetSmsGateway(nullptr);
        RawPrinter::setDriver(m_previous);
        QWriteLocker lock(&StateLock());
        hyxf_SMS = dhjf_SMS = false;
        hyxf_nr.clear();
        dhjf_nr.clear();
    }
    // True only when exactly one document reached the printer and its bytes contain the GBK
    // encoding of text. A second ticket makes every such check fail.
    bool printed(const QString &text) const
    {
        return printer->documents().size() == 1 && printer->documents()[0].bytes.contains(Gbk::encode(text));
    }

    std::shared_ptr<RawPrinterSimulator> printer = std::make_shared<RawPrinterSimulator>();
    std::shared_ptr<SmsGatewaySimulator> gateway = std::make_shared<SmsGatewaySimulator>();

private:
    std::shared_ptr<RawPrinterDriver> m_previous;
};

// Answers the member password prompt with Ab1 and confirms.
void giveAnswer(TF_M_Pass &prompt)
{
    prompt.Edit1()->setText(QStringLiteral("Ab1"));
    prompt.Button1()->click();
}

// --- count use: member 2001 holds 3 uses of 洗车卡 and the password Ab1 ---

class CountUseTest : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        if (HasFatalFailure())
            return;
        // Registers 洗车卡 as a count-card type so the dialog can name it.
        exec(QStringLiteral("insert into Degree_Card (id,C_D_Name,C_Expenditure,C_Degree) values ('d1','洗车卡',100,10)"));
        previousNotice = SetPopedomNoticeHook([this] { notices++; });
        frame = std::make_unique<TF_Consume>();
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        SetPopedomNoticeHook(previousNotice);
        QWriteLocker lock(&StateLock());
        // The checks test changes jckxz, so it is set back to 0. The lock is released before the
        // server fixture tears down.
        jckxz = 0;
        lock.unlock();
        MemberServer::TearDown();
    }
    void search(const QString &text)
    {
        frame->Edit1()->setText(text);
        QTest::keyClick(frame->Edit1(), Qt::Key_Return);
    }
    // Inserts n count bills for 2001 stamped with the current time, the first `deleted` of them
    // with del_zt 1. For example, n 2 and deleted 1 gives C0 deleted and C1 live.
    void countBillsToday(int n, int deleted = 0)
    {
        const QString now = TextFormat::dateTimeText(QDateTime::currentDateTime());
        for (int i = 0; i < n; ++i)
            exec(QStringLiteral("insert into M_Consume (Consume_id,Date_Time,M_id,Consume_Degree,del_zt) values ('C%1','%2','2001',1,%3)")
                     .arg(i)
                     .arg(now)
                     .arg(i < deleted ? 1 : 0));
    }

    std::unique_ptr<TF_Consume> frame;
    PopedomNoticeHook previousNotice;
    int notices = 0;
};

TEST_F(CountUseTest, AUseThroughTheSubCardIsStoredPrintedAndTold)
{
    Devices devices;
    // The phone number has spaces around it; the SMS must go to the trimmed number.
    exec(QStringLiteral("update Member set M_Tel=' 13700000000 ' where M_id='2001'"));
    search(QStringLiteral("S-2001"));
    ASSERT_EQ(frame->Label(3)->text(), QStringLiteral("2001"));
    messages.clear();

    bool stayedOpen = false;
    WhenShown<TF_M_Pass>(giveAnswer);
    // Checks the labels, then tries three refused quantities: 4 is more than the 3 uses held,
    // while 0 and empty count as no quantity. Each refusal keeps the dialog open and adds one
    // message.
    WhenShown<TF_C_Degree>([&](TF_C_Degree &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("计次消费"));
            for (const auto &[n, text] : {std::pair{3, "2001"}, {5, "李四"}, {7, "洗车卡"}, {9, "3次"}})
                EXPECT_EQ(d.Label(n)->text(), QString::fromUtf8(text)) << n;
            // The quantity starts at 1.
            EXPECT_EQ(d.dxCurrencyEdit1()->text(), QStringLiteral("1"));
            for (const char *refused : {"4", "0", ""}) {
                d.dxCurrencyEdit1()->setText(QLatin1String(refused));
                d.Button1()->click();
            }
            stayedOpen = d.isVisible();
            d.dxCurrencyEdit1()->clear();
            // Typing -2x leaves only 2, because the field takes digits only.
            QTest::keyClicks(d.dxCurrencyEdit1(), QStringLiteral("-2x"));   // digits only
            EXPECT_EQ(d.dxCurrencyEdit1()->text(), QStringLiteral("2"));
            // Return moves on to the remark, and Return there stores the use and closes the
            // dialog.
            QTest::keyClick(d.dxCurrencyEdit1(), Qt::Key_Return);
            d.Edit1()->setText(QStringLiteral("周末"));
            QTest::keyClick(d.Edit1(), Qt::Key_Return);
            // A dialog still open means storing failed. It is rejected so the test cannot hang on
            // it.
            if (d.isVisible()) {
                ADD_FAILURE() << "not stored";
                d.reject();
            }
    });
    frame->Button(8)->click();

    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages.texts(), (QStringList{CountUseText::TooMany, CountUseText::NoCount, CountUseText::NoCount}));
    // 3 uses minus the 2 taken leaves 1.
    EXPECT_EQ(value(QStringLiteral("select M_Degree from Member where M_id='2001'")), QStringLiteral("1"));
    // The bill records the sub card and the remark along with the 2 uses.
    EXPECT_EQ(value(QStringLiteral("select Consume_Degree from M_Consume where M_id='2001' and C_M_ID='S-2001' and Consume_BZ='周末'")),
              QStringLiteral("2"));
    // Label 25 shows 1次 only because the frame read the member again after the use.
    EXPECT_EQ(frame->Label(25)->text(), QStringLiteral("1次")) << "the frame read the member again";
    EXPECT_TRUE(devices.printed(QStringLiteral("消费次数:2")));
    EXPECT_TRUE(devices.printed(QStringLiteral("剩余次数:1")));
    ASSERT_EQ(devices.gateway->sent().size(), 1);
    EXPECT_EQ(devices.gateway->sent()[0].numbers, QStringLiteral("13700000000"));
    // The template is filled with the name, 2 uses, 1 left and the amount.
    EXPECT_EQ(devices.gateway->sent()[0].message, QStringLiteral("李四计次2次，剩余1次，计2元"));
}

// A stored use prints its ticket and tells its SMS from the use's answer: one read less than
// reading the member again, as a till does with a server that answers no figures; both show
// the uses, balance and points the server stored.
TEST_F(CountUseTest, TheTicketAndSmsOfAUseComeFromItsAnswerOneReadLess)
{
    // Known balance and points let the test check the figures the answer carries.
    exec(QStringLiteral("update Member set M_Tel='13700000000',M_Degree=5,M_Money=12.5,M_Integral=7 where M_id='2001'"));
    quint64 calls[2] = {};
    // Runs the same use twice. The first pass hands AfterCountUse the answer's figures; the second
    // passes empty figures so it reads the member itself. Each pass counts server calls.
    for (const bool fromAnswer : {true, false}) {
        SCOPED_TRACE(fromAnswer ? "from the answer" : "read again");
        Devices devices;
        CountUseRequest r;
        r.cardNo = QStringLiteral("2001");
        r.name = QStringLiteral("李四");
        r.cardType = QStringLiteral("洗车卡");
        r.lxdh = QStringLiteral("13700000000");
        r.count = 2;
        // Read fresh on each pass because the first pass has already taken 2 uses, so remaining is
        // 5 and then 3.
        r.remaining = value(QStringLiteral("select M_Degree from Member where M_id='2001'")).toInt();
        const quint64 before = TServerMethods1Client::CallsMade();
        int left = 0;
        AnsweredFigures answered;
        ASSERT_TRUE(SaveCountUse(r, left, &answered)) << messages.texts().join('|').toStdString();
        EXPECT_EQ(answered.member.known, true);
        // AnsweredFigures{} has nothing known, which makes AfterCountUse read the member again.
        AfterCountUse(r, left, fromAnswer ? answered : AnsweredFigures{});
        calls[fromAnswer ? 0 : 1] = TServerMethods1Client::CallsMade() - before;

        const QString usesLeft = value(QStringLiteral("select M_Degree from Member where M_id='2001'"));
        EXPECT_EQ(usesLeft, QString::number(r.remaining - 2));
        EXPECT_TRUE(devices.printed(QStringLiteral("剩余次数:") + usesLeft));
        ASSERT_EQ(devices.gateway->sent().size(), 1);
        EXPECT_EQ(devices.gateway->sent()[0].message, QStringLiteral("李四计次2次，剩余%1次，计2元").arg(usesLeft));
        EXPECT_EQ(answered.member.balance, Money("12.5"));
        EXPECT_EQ(answered.member.points, 7);
    }
    // The read-again pass must make exactly one call more than the pass that used the answer.
    EXPECT_EQ(calls[1] - calls[0], 1u);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The panel still shows 3 uses when another till has taken two of them: the server refuses,
// and the dialog stays open with what was typed.
TEST_F(CountUseTest, UsesTakenElsewhereMeanwhileAreRefusedByTheServer)
{
    search(QStringLiteral("2001"));
    // Only the database changes; the panel still says 3 uses.
    exec(QStringLiteral("update Member set M_Degree=1 where M_id='2001'"));
    messages.clear();
    bool stayedOpen = false;
    WhenShown<TF_M_Pass>(giveAnswer);
    WhenShown<TF_C_Degree>([&](TF_C_Degree &d) {
        d.dxCurrencyEdit1()->setText(QStringLiteral("2"));
        d.Button1()->click();
        // Open and still holding 2 means the refused save kept what was typed.
        stayedOpen = d.isVisible() && d.dxCurrencyEdit1()->text() == QStringLiteral("2");
        // The second button cancels, so nothing is read again.
        d.Button2()->click();
    });
    frame->Button(8)->click();
    EXPECT_TRUE(stayedOpen);
    // The server's refusal is shown with the prefix the client adds.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("服务器返回提示！会员剩余次数不足，不能消费")});
    EXPECT_EQ(count(QStringLiteral("M_Consume")), 0);
    EXPECT_EQ(frame->Label(25)->text(), QStringLiteral("3次")) << "nothing read again after a cancel";
}

TEST_F(CountUseTest, TheFrameChecksInOrderBeforeThePassword)
{
    // Each case prepares one state for a member and expects exactly one message and no dialog.
    struct Case
    {
        const char *what;
        const char *card;
        std::function<void()> prepare;
        QString message;
    };
    // Writes jckxz under the lock. The daily-limit case shows it is the number of uses allowed per
    // day.
    auto limit = [](int n) {
        QWriteLocker lock(&StateLock());
        jckxz = n;
    };
    // The third case meets both the used-up and the limit condition, yet only UsedUp is expected,
    // so uses left are checked before the daily limit.
    const Case cases[] = {
        {"disabled", "1002", {}, ConsumeText::Disabled},
        {"no count card", "2002", {}, CountUseText::NoCountCard},
        {"no uses left, limit reached too",
         "2001",
         [&] {
             exec(QStringLiteral("update Member set M_Degree=0 where M_id='2001'"));
             limit(1);
             countBillsToday(1);
         },
         CountUseText::UsedUp},
        {"daily limit", "2001",
         [&] {
             limit(2);
             countBillsToday(2);
         },
         QStringLiteral("会员每天限制刷卡[2]次,该会员已刷卡[2]次!")},
    };
    // Each case starts from no bills, 3 uses and a limit of 0.
    for (const Case &c : cases) {
        exec(QStringLiteral("delete from M_Consume"));
        exec(QStringLiteral("update Member set M_Degree=3 where M_id='2001'"));
        limit(0);
        if (c.prepare)
            c.prepare();
        search(QLatin1String(c.card));
        ASSERT_EQ(frame->Label(3)->text(), QLatin1String(c.card)) << c.what;
        messages.clear();
        ModalCloser closer;
        // The main window's F5, which runs the checks also while the button is disabled.
        frame->cashierKey(Qt::Key_F5);
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << c.what;
        EXPECT_TRUE(closer.opened.isEmpty()) << c.what << ": " << closer.opened.join(',').toStdString();
    }

    // A deleted bill of today does not count: the password prompt comes (and is cancelled).
    exec(QStringLiteral("delete from M_Consume"));
    limit(2);
    // Two bills today, one of them deleted: only one counts, which is under the limit of 2, so
    // every check passes.
    countBillsToday(2, 1);
    search(QStringLiteral("2001"));
    messages.clear();
    {
        ModalCloser closer;
        frame->Button(8)->click();
        // The closer cancels the prompt, so the uses stay at 3.
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("F_M_Pass")});
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(value(QStringLiteral("select M_Degree from Member where M_id='2001'")), QStringLiteral("3"));

    // Without the right: the notice and nothing else.
    {
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("Cashier1");
        // With this right taken away, the count use stops at the notice and no dialog opens.
        Qx[1] = QStringLiteral("11111101111111");
    }
    ModalCloser closer;
    frame->Button(8)->click();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(closer.opened.isEmpty());
}

// --- exchange: member 2001 holds 380 points; 薯片 (1002, 100 in stock) is offered for 100
// points a bag and 可乐 (1001, 2 in stock) for 30 a bottle ---

class ExchangeTest : public SaleServer
{
protected:
    void SetUp() override
    {
        SaleServer::SetUp();
        if (HasFatalFailure())
            return;
        exec(QStringLiteral("update Goods set Exchange_State=-1,E_Integral=100 where G_id='1002'"));
        exec(QStringLiteral("update Goods set Exchange_State=-1,E_Integral=30 where G_id='1001'"));
        // A failed settings load stops the test and prints the messages shown.
        ASSERT_TRUE(Load_Xtcs()) << messages.texts().join('|').toStdString();
        settings(false, true);
        previousNotice = SetPopedomNoticeHook([this] { notices++; });
        frame = std::make_unique<TF_Consume>();
        frame->resize(1000, 700);
        frame->show();
        // Every test starts with 2001 on the panel and no messages left over from the search.
        frame->Edit1()->setText(QStringLiteral("2001"));
        QTest::keyClick(frame->Edit1(), Qt::Key_Return);
        ASSERT_EQ(frame->Label(3)->text(), QStringLiteral("2001"));
        messages.clear();
    }
    void TearDown() override
    {
        frame.reset();
        SetPopedomNoticeHook(previousNotice);
        SaleServer::TearDown();
    }
    // Adds the current goods row with `quantity` through the quantity dialog.
    static void add(TF_ExchangeGoods &d, const QString &quantity, const QString &remark = QString())
    {
        // The quantity dialog is answered before it opens; the exchange dialog's first button then
        // adds the current row through it.
        WhenShown<TF_E_Goods>([=](TF_E_Goods &q) {
            q.dxCurrencyEdit1()->setText(quantity);
            q.Edit1()->setText(remark);
            q.Button1()->click();
        });
        d.Button(1)->click();
    }

    std::unique_ptr<TF_Consume> frame;
    PopedomNoticeHook previousNotice;
    int notices = 0;
};

TEST_F(ExchangeTest, ABasketIsSavedAndThePanelShowsThePointsLeft)
{
    Devices devices;
    bool tooFewKeptTheBasket = false;
    WhenShown<TF_ExchangeGoods>([&](TF_ExchangeGoods &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("兑换商品"));
        for (const auto &[n, text] : {std::pair{2, "2001"}, {4, "李四"}, {6, "380分"}, {9, "35.00元"}})
            EXPECT_EQ(d.Label(n)->text(), QString::fromUtf8(text)) << n;
        // Both offered goods are listed before filtering; typing 薯 leaves one.
        EXPECT_EQ(d.CDS_Spxx.RecordCount(), 2);
        d.Edit1()->setText(QStringLiteral("薯"));
        ASSERT_EQ(d.CDS_Spxx.RecordCount(), 1);

        // The quantity dialog: the points follow the quantity, a part of a point counted as a
        // whole one; less than one unit, or a part of goods exchanged by the piece, is refused.
        WhenShown<TF_E_Goods>([this](TF_E_Goods &q) {
            EXPECT_EQ(q.Label(5)->text(), QStringLiteral("1002"));
            EXPECT_EQ(q.Label(7)->text(), QStringLiteral("薯片"));
            // 0.5 bags gives 50 points and is refused as less than one unit.
            q.dxCurrencyEdit1()->setText(QStringLiteral("0.5"));
            EXPECT_EQ(q.Label(8)->text(), QStringLiteral("50分"));
            q.Button1()->click();
            EXPECT_TRUE(q.isVisible());
            // 1.004 bags gives 100.4 points, counted up to 101. It is refused because 薯片 is
            // exchanged by the piece.
            q.dxCurrencyEdit1()->setText(QStringLiteral("1.004"));
            EXPECT_EQ(q.Label(8)->text(), QStringLiteral("101分"));
            q.Button1()->click();
            EXPECT_TRUE(q.isVisible());
            EXPECT_EQ(messages.texts(), (QStringList{ExchangeText::NoQuantity, QStringLiteral("按件兑换的商品数量应为整数！")}));
            messages.clear();
            // 3 bags make 300 points. Return moves to the remark, and Return there adds the line.
            q.dxCurrencyEdit1()->setText(QStringLiteral("3"));
            EXPECT_EQ(q.Label(8)->text(), QStringLiteral("300分"));
            QTest::keyClick(q.dxCurrencyEdit1(), Qt::Key_Return);
            q.Edit1()->setText(QStringLiteral("赠品"));
            QTest::keyClick(q.Edit1(), Qt::Key_Return);
        });
        QTest::keyClick(d.Edit1(), Qt::Key_Return);
        ASSERT_EQ(d.CDS_tDhsp.RecordCount(), 1);

        d.Edit1()->setText(QStringLiteral("可乐"));
        add(d, QStringLiteral("3"));   // 90 more: 390 of 380
        // Saving 390 points against 380 held is refused with TooFewPoints, and both lines stay.
        d.Button(3)->click();
        tooFewKeptTheBasket = d.isVisible() && d.CDS_tDhsp.RecordCount() == 2;
        d.Button(2)->click();          // the last line goes (asked first)
        // 300 plus 2 bottles at 30 each is 360.
        add(d, QStringLiteral("2"));   // 360 in all, more than the 2 in stock is not asked
        EXPECT_EQ(d.basketGrid()->footerValue(d.basketGrid()->findGridColumn(QStringLiteral("Exchange_Integral"))),
                  QStringLiteral("360"));
        d.Button(3)->click();
        if (d.isVisible()) {
            ADD_FAILURE() << "not saved";
            d.reject();
        }
    });
    frame->Button(13)->click();

    EXPECT_TRUE(tooFewKeptTheBasket);
    EXPECT_EQ(messages.texts(),
              (QStringList{ExchangeText::TooFewPoints, ExchangeText::DeleteLineQuestion}));
    // 380 minus 360 leaves 20.
    EXPECT_EQ(frame->Label(11)->text(), QStringLiteral("20分"));
    EXPECT_EQ(frame->state().hyjf, 20);
    EXPECT_EQ(frame->tabs().CDS_Dhsp.RecordCount(), 2) << "the exchanges tab was loaded again";
    EXPECT_EQ(value(QStringLiteral("select M_Integral from Member where M_id='2001'")), QStringLiteral("20"));
    // Stock falls by the quantities: 100 minus 3 is 97, and 2 minus 2 is 0.
    EXPECT_EQ(value(QStringLiteral("select S_Amount from Goods where G_id='1002'")), QStringLiteral("97"));
    EXPECT_EQ(value(QStringLiteral("select S_Amount from Goods where G_id='1001'")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select Exchange_Bz from ExchangeGoods where G_id='1002'")), QStringLiteral("赠品"));
    EXPECT_TRUE(devices.printed(QStringLiteral("兑换商品小票")));
    EXPECT_TRUE(devices.printed(QStringLiteral("积分合计:360")));
    ASSERT_EQ(devices.gateway->sent().size(), 1);
    EXPECT_EQ(devices.gateway->sent()[0].numbers, QStringLiteral("13800000000"));
    // Filled from the exchange template: the name, 360 points exchanged and 20 left.
    EXPECT_EQ(devices.gateway->sent()[0].message, QStringLiteral("李四兑换360分，剩余20分"));
}

// The basket line the cashier clicks is the one that goes, not the last one added.
TEST_F(ExchangeTest, TheClickedBasketLineIsTheOneDeleted)
{
    QStringList left;
    WhenShown<TF_ExchangeGoods>([&](TF_ExchangeGoods &d) {
        // Three lines, each with its goods id as the remark so the remaining lines can be told
        // apart.
        for (const char *id : {"1002", "1001", "1002"}) {
            EXPECT_TRUE(d.CDS_Spxx.Locate(QStringLiteral("G_id"), {QLatin1String(id)}));
            add(d, QStringLiteral("1"), QString::fromLatin1(id));
        }
        // Row 1 is the middle line, the 1001 one.
        clickRow(d.basketGrid(), 1);
        d.Button(2)->click();   // the recorder answers Yes
        for (int r = 0; r < d.CDS_tDhsp.RecordCount(); ++r)
            left << d.CDS_tDhsp.TextAt(r, d.CDS_tDhsp.FieldIndex(QStringLiteral("Exchange_Bz")));
        // Rejecting the dialog saves nothing, so the points stay at 380.
        d.reject();
    });
    frame->Button(13)->click();
    EXPECT_EQ(left, (QStringList{"1002", "1002"}));
    EXPECT_EQ(value(QStringLiteral("select M_Integral from Member where M_id='2001'")), QStringLiteral("380"));
}

TEST_F(ExchangeTest, ACancelledOrForbiddenExchangeChangesNothing)
{
    WhenShown<TF_ExchangeGoods>([](TF_ExchangeGoods &d) {
        add(d, QStringLiteral("1"));
        // The fourth button cancels with a line still in the basket.
        d.Button(4)->click();
    });
    frame->Button(13)->click();
    EXPECT_EQ(frame->Label(11)->text(), QStringLiteral("380分"));
    EXPECT_EQ(count(QStringLiteral("ExchangeGoods")), 0);

    QWriteLocker lock(&StateLock());
    Czy = QStringLiteral("Cashier1");
    // Takes away the exchange right; the click then gives one notice and opens no dialog.
    Qx[1] = QStringLiteral("11111111111011");
    lock.unlock();
    ModalCloser closer;
    frame->Button(13)->click();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(closer.opened.isEmpty());
}

// After a stored use or exchange the ticket prints whatever the phone; the SMS needs one.
TEST_F(ExchangeTest, NoPhoneNoSms)
{
    Devices devices;
    exec(QStringLiteral("update Member set M_Tel='' where M_id='2001'"));
    TClientDataSet basket;
    MakeBasket(basket);
    // One bag of 薯片 at 100 points.
    AddBasketLine(basket, {QStringLiteral("1002"), QStringLiteral("薯片"), QString(), 1, 100, 6});
    // Called directly with the basket and 100 points. The empty phone still gets a printed ticket
    // but no SMS.
    AfterExchange(QStringLiteral("2001"), basket, 100);
    EXPECT_TRUE(devices.printed(QStringLiteral("兑换商品小票")));

    devices.printer->clear();
    CountUseRequest use;
    use.cardNo = QStringLiteral("2001");
    use.name = QStringLiteral("李四");
    use.cardType = QStringLiteral("洗车卡");
    // A phone made only of spaces counts as none.
    use.lxdh = QStringLiteral("  ");
    use.count = 1;
    // Called with 2 uses left and no answered figures.
    AfterCountUse(use, 2);
    EXPECT_TRUE(devices.printed(QStringLiteral("剩余次数:2")));
    EXPECT_TRUE(devices.gateway->sent().isEmpty());
    // A missing phone raises no message either.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

} // namespace
