// The top-up dialog and the top-up records on the offscreen platform against the real
// server: the amounts the fields follow and their keys, a stored-value and a count top-up
// from the search to the ticket and the SMS, the refusals, the chooser, the history, a save
// tried again after a late answer, and the records window's query, print and top-up.

#include "member_fixture.h"

#include "../support/Relay.h"
#include "core/logic/session/Folders.h"
#include "core/logic/sms/U_SMS.h"
#include "members/logic/TopUp.h"
#include "members/ui/MemberDialogs.h"
#include "members/ui/TF_M_Money.h"
#include "members/ui/TF_M_MoneyRecord.h"
#include "members/ui/TFhint.h"
#include "platform/devices/SmsGateway.h"
#include "platform/ini/IniFile.h"
#include "platform/report/Report.h"
#include "platform/widgets/HouseGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

namespace {

Currency money(const char *text)
{
    Currency c;
    EXPECT_TRUE(Currency::fromString(QString::fromLatin1(text), &c)) << text;
    return c;
}

TEST(TopUpAmounts, StoredFollowsTheFactorAndUsesWholePackages)
{
    EXPECT_EQ(StoredFor(money("100"), money("1.1")), money("110"));
    EXPECT_EQ(StoredFor(money("33.33"), money("1.15")), money("38.33"));   // as the field shows it
    const DegreeTerms package{QString(), money("100"), 10};
    const struct
    {
        const char *paid;
        DegreeTerms terms;
        int uses;
    } cases[] = {
        {"250", package, 20}, {"99.99", package, 0}, {"100", package, 10}, {"30", {QString(), Currency(), 7}, 30},
        // Far above any top-up (the save refuses it): the most a card holds, never wrapped round.
        {"9999999999999", package, 2147483647}, {"9999999999999", {QString(), Currency(), 0}, 2147483647},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UsesFor(money(c.paid), c.terms), c.uses) << c.paid;
}

TEST(TopUpAmounts, AmountKeysAllowOneSignFirstOneDotAndTwoDecimals)
{
    const struct
    {
        const char *text;
        int caret;
        char key;
        bool passes;
    } cases[] = {
        {"", 0, '5', true},       {"12", 2, 'a', false},   {"12", 2, ' ', false},
        {"", 0, '-', true},       {"12", 0, '-', true},    {"12", 1, '-', false},   {"-12", 0, '+', false},
        {"-12", 0, '3', false},   {"12", 2, '.', true},    {"12.3", 4, '.', false}, {"1234", 1, '.', false},
        {"-12", 0, '.', false},   {"12.34", 5, '5', false}, {"12.3", 4, '4', true}, {"12.34", 1, '9', true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AmountKeyPasses(QString::fromLatin1(c.text), c.caret, QLatin1Char(c.key)), c.passes)
            << c.text << " at " << c.caret << " key " << c.key;
}

TEST(TopUpAmounts, FieldsReadAsNumbersOrFailClearly)
{
    EXPECT_EQ(AmountOfField(QStringLiteral("")), Currency());
    EXPECT_EQ(AmountOfField(QStringLiteral("+12.5")), money("12.5"));
    EXPECT_THROW(AmountOfField(QStringLiteral("1-2")), PlatformError);
    EXPECT_EQ(UsesOfField(QStringLiteral(" 7 ")), 7);
    EXPECT_THROW(UsesOfField(QStringLiteral("7.5")), PlatformError);
}

TEST(TopUpAmounts, ChecksInOrderWithTheFieldToCorrect)
{
    using F = TopUpCheck::Field;
    auto stored = [](const char *paid, const char *onCard) {
        TopUpEntry e;
        e.paid = money(paid);
        e.stored = money(onCard);
        return e;
    };
    auto count = [](const char *paid, int uses) {
        TopUpEntry e;
        e.kind = TopUpKind::CountCard;
        e.paid = money(paid);
        e.uses = uses;
        return e;
    };
    const QString over = QStringLiteral("金额不能大于1000000.00，请重新输入！");
    const struct
    {
        const char *what;
        TopUpEntry entry;
        QString message;
        F focus;
    } cases[] = {
        {"nothing paid", stored("0", "0"), TopUpText::NotPositive, F::Paid},
        {"the bound paid and stored", stored("1000000", "1000000"), QString(), F::Paid},
        {"9999999999999 paid", stored("9999999999999", "9999999999999"), over, F::Paid},
        {"nothing stored", stored("10", "0"), TopUpText::StoredNotPositive, F::Stored},
        {"too much typed over the stored amount", stored("10", "1000000.01"), over, F::Stored},
        {"uses bought", count("250", 20), QString(), F::Paid},
        {"a count top-up above the bound", count("1000001", 10), over, F::Paid},
        {"no use", count("50", 0), TopUpText::NoUses, F::Uses},
    };
    for (const auto &c : cases) {
        const TopUpCheck check = CheckTopUp(c.entry, AmountLimits());
        EXPECT_EQ(check.message, c.message) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(check.focus, c.focus) << c.what;
        }
    }
}

// The shop: 1001 (100.50 yuan) holds the stored-value type 储值卡 (factor 1.1), 2001 (3
// uses) the count type 洗车卡 (100.00 for 10 uses), 3001 both, 2002 neither.
class TopUpDialog : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        if (HasFatalFailure())
            return;
        exec(QStringLiteral("insert into Bank_Card (id,C_B_Name,C_Class,C_Percent,C_Bz) values "
                            "('b1','储值卡',1,1.1,'实际存入卡内金额=交费金额*1.10')"));
        exec(QStringLiteral("insert into Degree_Card (id,C_D_Name,C_Expenditure,C_Degree,C_Bz) values "
                            "('d1','洗车卡',100,10,'交费100.00元，可使用10次')"));
        exec(QStringLiteral("insert into Member (M_id,M_Name,M_Shorthand,C_B_Name,C_D_Name,M_Money,M_Degree,M_Tel) values "
                            "('3001','王双卡','WSK','储值卡','洗车卡',0,0,'13900003333')"));
        messages.clear();
    }
    void TearDown() override
    {
        setReportOutputHook({});
        SetSmsGateway(nullptr);
        {
            QWriteLocker lock(&StateLock());
            hyjf_SMS = false;
            hyjf_nr.clear();
        }
        MemberServer::TearDown();
    }

    static void open(QWidget &w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    static void search(TF_M_Money &d, const QString &text)
    {
        d.Edit1()->setText(text);
        QTest::keyClick(d.Edit1(), Qt::Key_Return);
    }
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // Member 1001 found in the open dialog, `amount` typed, paid in cash.
    static void cashTopUpTyped(TF_M_Money &d, const QString &amount)
    {
        open(d);
        search(d, QStringLiteral("1001"));
        type(d.dxCurrencyEdit1(), amount);
        d.Edit2()->setText(QStringLiteral("现金"));
    }
    // Answers the confirmation: OK with the ticket tick as given, or Cancel.
    void confirm(bool ok, bool ticket = false)
    {
        auto *questions = new QStringList;
        WhenShown<TFhint>([questions, ok, ticket](TFhint &h) {
            *questions << h.Label1()->text();
            h.CheckBox1()->setChecked(ticket);
            (ok ? h.Button1() : h.Button2())->click();
        });
        m_questions.reset(questions);
    }
    QStringList questions() const { return m_questions ? *m_questions : QStringList(); }

    // Template tickets, captured instead of printed.
    void ticketsCaptured()
    {
        const QString shipped = QStringLiteral(QZORIN_TEST_DATA "/../../report");
        QDir().mkpath(folder.filePath(QStringLiteral("report")));
        for (const QString &name : QDir(shipped).entryList({QStringLiteral("*.mtf")}))
            QFile::copy(shipped + u'/' + name, folder.filePath(QStringLiteral("report/") + name));
        IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
        ini.writeBool(QStringLiteral("printer"), QStringLiteral("qydyj_YN"), true);
        ini.writeInteger(QStringLiteral("printer"), QStringLiteral("dyfs"), 0);
        ASSERT_TRUE(ini.save());
        setReportOutputHook([this](const Report &r, ReportOutput) {
            tickets << r.variables();
            return true;
        });
    }

    std::unique_ptr<QStringList> m_questions;
    QList<QHash<QString, QString>> tickets;
};

TEST_F(TopUpDialog, StoredValueTopUpFromTheSearchToTheTicketAndTheSms)
{
    ticketsCaptured();
    auto gateway = std::make_shared<SmsGatewaySimulator>();
    SetSmsGateway(gateway);
    const QString smsText = QStringLiteral("<会员姓名>交费<交费金额>元，赠送<赠送金额>元，余额<卡内余额>元");
    gateway->setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"));
    exec(QStringLiteral("update SMS_SYS set SMS_Name='shop',SMS_Pass='s3cret',Auto_dl=-1,hyjf=-1,hyjf_nr=%1").arg(QuotedStr(smsText)));
    {
        QWriteLocker lock(&StateLock());
        hyjf_SMS = true;
        hyjf_nr = smsText;
    }
    ASSERT_TRUE(IniFile(SessionConfig::iniFile()).writeBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), true));

    TF_M_Money d;
    open(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("会员交费"));
    EXPECT_EQ(d.height(), TF_M_Money::ShortHeight);
    search(d, QStringLiteral("1001"));
    EXPECT_EQ(d.hykh(), QStringLiteral("1001"));
    EXPECT_EQ(d.Label_Name()->text(), QStringLiteral("张三"));
    EXPECT_EQ(d.Label_Money()->text(), QStringLiteral("100.50"));
    EXPECT_EQ(d.Label_Bank()->text(), QStringLiteral("实际存入卡内金额=交费金额*1.10"));
    EXPECT_TRUE(d.RadioButton1()->isChecked());
    EXPECT_FALSE(d.RadioButton2()->isEnabled()) << "no count card";
    EXPECT_EQ(d.Notebook1()->currentIndex(), 0);

    type(d.dxCurrencyEdit1(), QStringLiteral("100"));
    EXPECT_EQ(d.dxCurrencyEdit2()->text(), QStringLiteral("110.00"));
    d.Edit2()->setText(QStringLiteral("现金"));
    // Another till spends from the card meanwhile: the ticket shows what the server holds.
    exec(QStringLiteral("update Member set M_Money=50 where M_id='1001'"));
    confirm(true, true);
    QTest::keyClick(d.Edit2(), Qt::Key_Return);
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(questions(), QStringList{QStringLiteral("交费金额为：100.00元。是否确定本次收费？")});

    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='1001'")), QStringLiteral("160"));
    EXPECT_EQ(value(QStringLiteral("select M_Money||'/'||Preferential_Money||'/'||Money_Bz||'/'||U_Name from M_Money")),
              QStringLiteral("100/10/现金/admin"));
    ASSERT_EQ(tickets.size(), 1);
    EXPECT_EQ(tickets[0].value(QStringLiteral("M_Money")), QStringLiteral("160.00"));
    EXPECT_EQ(tickets[0].value(QStringLiteral("expense")), QStringLiteral("100.00"));
    EXPECT_EQ(tickets[0].value(QStringLiteral("variable")), QStringLiteral("优惠金额：10.00"));
    ASSERT_EQ(gateway->sent().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_EQ(gateway->sent()[0].numbers, QStringLiteral("13900001111"));
    EXPECT_EQ(gateway->sent()[0].message, QStringLiteral("张三交费100元，赠送10元，余额160元"));
    EXPECT_EQ(count(QStringLiteral("SMS_Record"), QStringLiteral("bz='会员交费'")), 1);
}

// The top-up is the one call of the save: its answer carries the stored row and the member's
// figures after it, which the ticket prints (reading them again was a second call).
TEST_F(TopUpDialog, TheTicketOfATopUpIsItsStoredRowFromTheOneCall)
{
    ticketsCaptured();
    TF_M_Money d;
    cashTopUpTyped(d, QStringLiteral("200"));
    exec(QStringLiteral("update Member set M_Money=20 where M_id='1001'"));   // spent at another till meanwhile
    confirm(true, true);
    const quint64 before = TServerMethods1Client::CallsMade();
    QTest::keyClick(d.Edit2(), Qt::Key_Return);
    const quint64 calls = TServerMethods1Client::CallsMade() - before;
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='1001'")), QStringLiteral("240"));
    EXPECT_EQ(value(QStringLiteral("select M_Money||'/'||Preferential_Money from M_Money")), QStringLiteral("200/20"));
    ASSERT_EQ(tickets.size(), 1);
    EXPECT_EQ(tickets[0].value(QStringLiteral("M_Money")), QStringLiteral("240.00"));
    EXPECT_EQ(tickets[0].value(QStringLiteral("expense")), QStringLiteral("200.00"));
    EXPECT_EQ(tickets[0].value(QStringLiteral("variable")), QStringLiteral("优惠金额：20.00"));
}

TEST_F(TopUpDialog, CountTopUpBuysWholePackagesAndTheCardsChooseThePage)
{
    TF_M_Money d;
    open(d);
    search(d, QStringLiteral("2001"));
    EXPECT_FALSE(d.RadioButton1()->isEnabled());
    EXPECT_TRUE(d.RadioButton2()->isChecked());
    EXPECT_EQ(d.Notebook1()->currentIndex(), 1);
    EXPECT_EQ(d.Label_DegreeCard()->text(), QStringLiteral("交费100.00元，可使用10次"));
    type(d.dxCurrencyEdit3(), QStringLiteral("99.99"));
    EXPECT_EQ(d.dxCurrencyEdit4()->text(), QStringLiteral("0"));
    type(d.dxCurrencyEdit3(), QStringLiteral("250"));
    EXPECT_EQ(d.dxCurrencyEdit4()->text(), QStringLiteral("20"));
    QTest::keyClick(d.dxCurrencyEdit3(), Qt::Key_Return);
    EXPECT_EQ(d.focusWidget(), d.Edit3()) << "Enter moves on to the remark";
    confirm(true);
    d.Button1()->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(value(QStringLiteral("select M_Degree from Member where M_id='2001'")), QStringLiteral("23"));
    EXPECT_EQ(value(QStringLiteral("select Money_State||'/'||M_Money||'/'||M_Degree from M_Money")), QStringLiteral("2/250/20"));

    TF_M_Money both;
    search(both, QStringLiteral("3001"));
    EXPECT_TRUE(both.RadioButton1()->isEnabled());
    EXPECT_TRUE(both.RadioButton2()->isEnabled());
    EXPECT_TRUE(both.RadioButton1()->isChecked());
    EXPECT_EQ(both.Notebook1()->currentIndex(), 0);

    search(both, QStringLiteral("2002"));
    EXPECT_EQ(messages.texts(), QStringList{TopUpText::NoCard});
    EXPECT_EQ(both.hykh(), QStringLiteral("3001")) << "the member shown stays";
}

TEST_F(TopUpDialog, RefusedAndCancelledTopUpsSendNothing)
{
    TF_M_Money d;
    open(d);
    d.Button1()->click();
    EXPECT_EQ(messages.texts(), QStringList{TopUpText::SelectMember});

    search(d, QStringLiteral("1001"));
    for (const char *paid : {"0", "-5"}) {
        messages.clear();
        type(d.dxCurrencyEdit1(), QString::fromLatin1(paid));
        d.Button1()->click();
        EXPECT_EQ(messages.texts(), QStringList{TopUpText::NotPositive}) << paid;
    }
    EXPECT_TRUE(questions().isEmpty()) << "no confirmation for a refused amount";

    // A slip of the finger is refused before the confirmation, with the bound as set.
    ASSERT_TRUE(IniFile(SessionConfig::iniFile()).writeString(QStringLiteral("user"), QStringLiteral("max_topup"),
                                                              QStringLiteral("5000")));
    messages.clear();
    type(d.dxCurrencyEdit1(), QStringLiteral("9999999999999"));
    d.Button1()->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("金额不能大于5000.00，请重新输入！")});
    EXPECT_TRUE(d.dxCurrencyEdit1()->hasFocus());
    messages.clear();
    type(d.dxCurrencyEdit1(), QStringLiteral("100"));
    type(d.dxCurrencyEdit2(), QStringLiteral("5000.01"));
    d.Button1()->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("金额不能大于5000.00，请重新输入！")});
    EXPECT_TRUE(d.dxCurrencyEdit2()->hasFocus());
    EXPECT_TRUE(questions().isEmpty());

    type(d.dxCurrencyEdit1(), QStringLiteral("20"));
    confirm(false);
    d.Button1()->click();
    EXPECT_EQ(questions().size(), 1);
    EXPECT_TRUE(d.isVisible());

    // A field left empty is 0 when the focus leaves it.
    d.dxCurrencyEdit2()->clear();
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(d.dxCurrencyEdit2(), &out);
    EXPECT_EQ(d.dxCurrencyEdit2()->text(), QStringLiteral("0"));
    messages.clear();
    d.Button1()->click();
    EXPECT_EQ(messages.texts(), QStringList{TopUpText::StoredNotPositive});
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(count(QStringLiteral("M_Money")), 0);
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='1001'")), QStringLiteral("100.5"));
}

// The server refuses the top-up (the member's stored-value card was taken away at another
// till): its reason is shown once, by the dialog, which stays open with what was typed.
TEST_F(TopUpDialog, ARefusalOfTheServerIsShownOnceWithItsReason)
{
    ticketsCaptured();
    TF_M_Money d;
    cashTopUpTyped(d, QStringLiteral("100"));
    exec(QStringLiteral("update Member set C_B_Name='' where M_id='1001'"));
    confirm(true, true);
    messages.clear();
    QTest::keyClick(d.Edit2(), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    const QList<Msg::Shown> boxes = messages.boxes();
    ASSERT_EQ(boxes.size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_EQ(boxes[0].text, QStringLiteral("服务器返回提示！该会员没有使用储值卡，不能储值卡交费"));
    EXPECT_EQ(d.dxCurrencyEdit1()->text(), QStringLiteral("100"));
    EXPECT_TRUE(tickets.isEmpty());
    EXPECT_EQ(count(QStringLiteral("M_Money")), 0);
}

TEST_F(TopUpDialog, WithoutTheRightsTheAmountsFollowThePaymentOnly)
{
    {
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("收银员");
        Qx[2] = QString(15, u'1') + QStringLiteral("00");
    }
    TF_M_Money d;
    EXPECT_TRUE(d.dxCurrencyEdit2()->isReadOnly());
    EXPECT_TRUE(d.dxCurrencyEdit4()->isReadOnly());
    {
        QWriteLocker lock(&StateLock());
        Qx[2] = QString(17, u'1');
    }
    TF_M_Money allowed;
    EXPECT_FALSE(allowed.dxCurrencyEdit2()->isReadOnly());
    EXPECT_FALSE(allowed.dxCurrencyEdit4()->isReadOnly());
}

TEST_F(TopUpDialog, TypedKeysFollowTheAmountRule)
{
    TF_M_Money d;
    open(d);
    d.dxCurrencyEdit1()->clear();
    d.dxCurrencyEdit1()->setFocus();
    QTest::keyClicks(d.dxCurrencyEdit1(), QStringLiteral("12.345-.a"));
    EXPECT_EQ(d.dxCurrencyEdit1()->text(), QStringLiteral("12.34"));
    QTest::keyClick(d.dxCurrencyEdit1(), Qt::Key_Backspace);
    EXPECT_EQ(d.dxCurrencyEdit1()->text(), QStringLiteral("12.3"));
}

TEST_F(TopUpDialog, SeveralMatchesOpenTheChooserAndEscClosesItFirst)
{
    TF_M_Money d;
    open(d);
    search(d, QStringLiteral("张"));   // 张三 and 张小三
    ASSERT_TRUE(d.Panel1()->isVisible());
    EXPECT_EQ(d.DBGridEh2()->model()->rowCount(), 2);
    EXPECT_EQ(d.DBGridEh2()->footerValue(0), TopUpText::RowCount);
    QTest::keyClick(d.DBGridEh2(), Qt::Key_Escape);
    EXPECT_FALSE(d.Panel1()->isVisible());
    EXPECT_TRUE(d.isVisible());

    search(d, QStringLiteral("张"));
    ASSERT_TRUE(d.DBGridEh2()->dataSet()->Locate(QStringLiteral("M_id"), {QStringLiteral("1001")}));
    QTest::keyClick(d.DBGridEh2(), Qt::Key_Return);
    EXPECT_FALSE(d.Panel1()->isVisible());
    EXPECT_EQ(d.hykh(), QStringLiteral("1001"));
    QTest::keyClick(d.Edit1(), Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible()) << "Esc with the chooser closed closes the dialog";

    search(d, QStringLiteral("no such member"));
    EXPECT_FALSE(d.Panel1()->isVisible());
}

TEST_F(TopUpDialog, TheHistoryShowsTheMembersTopUpsNewestFirst)
{
    exec(QStringLiteral("insert into M_Money (M_id,Money_State,M_Money,Money_Bz,Money_DateTime) values "
                        "('1001',1,50,'旧','2026-01-01 10:00:00'),('1001',2,30,'新','2026-02-01 10:00:00'),"
                        "('2001',2,99,'别人','2026-03-01 10:00:00')"));
    TF_M_Money d;
    open(d);
    search(d, QStringLiteral("1001"));
    d.CheckBox1()->setChecked(true);
    EXPECT_EQ(d.height(), TF_M_Money::TallHeight);
    ASSERT_TRUE(d.DBGridEh1()->isVisible());
    const QAbstractItemModel *m = d.DBGridEh1()->model();
    ASSERT_EQ(m->rowCount(), 2);
    TClientDataSet &rows = *d.DBGridEh1()->dataSet();
    rows.First();
    EXPECT_EQ(rows.FieldByName(QStringLiteral("Money_Bz")).AsString(), QStringLiteral("新"));
    const int kind = rows.FieldIndex(QStringLiteral("Money_State"));
    EXPECT_EQ(static_cast<QStyledItemDelegate *>(d.DBGridEh1()->itemDelegateForColumn(kind))->displayText(m->index(0, kind).data(), QLocale()),
              QStringLiteral("计次卡交费"));
    EXPECT_EQ(d.DBGridEh1()->footerValue(1), QStringLiteral("80.00"));
    d.CheckBox1()->setChecked(false);
    EXPECT_EQ(d.height(), TF_M_Money::ShortHeight);
}

// The answer to the save comes too late: the cashier is told that the call failed and saves
// again. It is the same write, and the server answers with the top-up it did.
TEST_F(TopUpDialog, ASaveTriedAgainAfterALateAnswerMakesOneTopUp)
{
    Relay relay(server.port());
    ASSERT_TRUE(IniFile(SessionConfig::iniFile()).writeString(QStringLiteral("user"), QStringLiteral("call_timeout"), QStringLiteral("1")));
    ASSERT_TRUE(Load_Server(QStringLiteral("127.0.0.1"), QString::number(relay.port())));
    TF_M_Money d;
    open(d);
    search(d, QStringLiteral("1001"));
    type(d.dxCurrencyEdit1(), QStringLiteral("10"));
    messages.clear();
    relay.setReplyDelay(2000);
    confirm(true);
    d.Button1()->click();
    relay.setReplyDelay(0);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::LocalPrefix + GatewayText::ConnectFailed)) << messages.texts()[0].toStdString();
    confirm(true);
    d.Button1()->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(count(QStringLiteral("M_Money")), 1);
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='1001'")), QStringLiteral("111.5"));
}

TEST_F(TopUpDialog, OpeningForAMemberWithoutCardsIsRefusedBeforeTheDialog)
{
    {
        ModalCloser closer;
        EXPECT_FALSE(OpenTopUp(nullptr, QStringLiteral("2002")));
        EXPECT_EQ(messages.texts(), QStringList{TopUpText::NoCard});
        EXPECT_TRUE(closer.opened.isEmpty());
    }

    ModalCloser inspect([](QDialog &d) {
        auto &m = static_cast<TF_M_Money &>(d);
        EXPECT_EQ(m.hykh(), QStringLiteral("3001"));
        EXPECT_EQ(m.Label_Name()->text(), QStringLiteral("王双卡"));
    });
    EXPECT_FALSE(OpenTopUp(nullptr, QStringLiteral("3001")));
    EXPECT_EQ(inspect.opened, QStringList{QStringLiteral("F_M_Money")});
}

class TopUpRecords : public TopUpDialog
{
protected:
    void SetUp() override
    {
        TopUpDialog::SetUp();
        if (HasFatalFailure())
            return;
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        exec(QStringLiteral("insert into M_Money (M_id,Money_State,M_Money,Preferential_Money,M_Degree,Money_Bz,Money_DateTime,U_Name,C_Name) values "
                            "('1001',1,100,10,0,'一','%1 09:00:00','admin','总店'),"
                            "('2001',2,200,0,20,'二','%1 10:00:00','admin','东店'),"
                            "('3001',1,50,5,0,'三','2001-01-01 10:00:00','admin','总店')")
                 .arg(today));
        exec(QStringLiteral("insert into ChainSet (id,Chain_Name) values ('02','东店')"));
    }
    static QStringList cards(TClientDataSet &cds)
    {
        QStringList out;
        for (cds.First(); !cds.Eof(); cds.Next())
            out << cds.FieldByName(QStringLiteral("M_id")).AsString();
        return out;
    }
};

TEST_F(TopUpRecords, TheQueryFollowsTheFilters)
{
    TF_M_MoneyRecord w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("会员交费记录"));
    EXPECT_FALSE(w.dataSet().Active()) << "no query when the window opens";
    EXPECT_EQ(w.DateTimePicker1()->date(), QDate::currentDate().addMonths(-1));
    EXPECT_EQ(w.ComboBox2()->itemText(0), TopUpText::AllBranches);
    w.Button5()->click();
    EXPECT_EQ(cards(w.dataSet()), (QStringList{QStringLiteral("2001"), QStringLiteral("1001")})) << "newest first, in the range";
    EXPECT_EQ(w.DBGridEh1()->footerValue(3), QStringLiteral("300.00"));

    w.ComboBox1()->setCurrentIndex(1);   // runs the query
    EXPECT_EQ(cards(w.dataSet()), QStringList{QStringLiteral("1001")});
    w.ComboBox1()->setCurrentIndex(0);
    w.ComboBox2()->setCurrentIndex(w.ComboBox2()->findText(QStringLiteral("东店")));
    EXPECT_EQ(cards(w.dataSet()), QStringList{QStringLiteral("2001")});
    w.ComboBox2()->setCurrentIndex(0);
    w.Edit1()->setText(QStringLiteral("zs' or '1'='1"));
    QTest::keyClick(w.Edit1(), Qt::Key_Return);
    EXPECT_TRUE(w.dataSet().IsEmpty());
    w.Edit1()->setText(QStringLiteral("ZS"));
    QTest::keyClick(w.Edit1(), Qt::Key_Return);
    EXPECT_EQ(cards(w.dataSet()), QStringList{QStringLiteral("1001")}) << "by shorthand";

    w.Edit1()->clear();
    w.PresetMenu()->actions().at(7)->trigger();   // 所有
    EXPECT_EQ(w.dataSet().RecordCount(), 3);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(TopUpRecords, PrintPreviewsTheListAndNothingWhenEmpty)
{
    QList<QHash<QString, QString>> shown;
    setReportOutputHook([&](const Report &r, ReportOutput kind) {
        EXPECT_EQ(kind, ReportOutput::Preview);
        shown << r.variables();
        EXPECT_EQ(r.expand(QStringLiteral("[COUNT(CDS_Jfjl)] [SUM(CDS_Jfjl.M_Money):0.00]")), QStringLiteral("2 300.00"));
        EXPECT_EQ(r.expand(QStringLiteral("[CDS_Jfjl.Money_Bz]"), 0), QStringLiteral("二")) << "the top-up's remark";
        return true;
    });
    TF_M_MoneyRecord w;
    w.Button1()->click();
    EXPECT_TRUE(shown.isEmpty());
    w.ComboBox1()->setCurrentIndex(0);
    w.Button5()->click();
    w.Button1()->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].value(QStringLiteral("RQ1")), QDate::currentDate().addMonths(-1).toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(shown[0].value(QStringLiteral("LX")), TopUpText::AllKinds);
}

TEST_F(TopUpRecords, TopUpOpensTheDialogEmptyAndReloadsOnOk)
{
    TF_M_MoneyRecord w;
    w.Button5()->click();
    WhenShown<TF_M_Money>([](TF_M_Money &d) {
        EXPECT_TRUE(d.hykh().isEmpty());
        d.Edit1()->setText(QStringLiteral("1001"));
        QTest::keyClick(d.Edit1(), Qt::Key_Return);
        d.dxCurrencyEdit1()->setText(QStringLiteral("5"));
        WhenShown<TFhint>([](TFhint &h) { h.Button1()->click(); });
        d.Button1()->click();
    });
    w.Button4()->click();
    EXPECT_EQ(w.dataSet().RecordCount(), 3);
    EXPECT_EQ(w.dataSet().RecNo(), 3) << "at the last row";
}

} // namespace
