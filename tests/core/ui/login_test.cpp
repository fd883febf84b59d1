// The operator login against the real server: the plain logic and the dialog on the
// offscreen platform.

#include "ModalDialogs.h"
#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/login/U_Login.h"
#include "core/logic/session/pdm.h"
#include "core/logic/session/U_Public.h"
#include "core/ui/Fdl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWriteLocker>

namespace {

// What a sign-on writes into the shared state.
struct SignedOn
{
    // Snapshot of the sign-on globals; qx[0] to qx[4] hold Qx[1] to Qx[5], the five rights
    // strings.
    QString czy, czyId, qx[5], chainId, chainName;
    QDateTime begin;

    static SignedOn now()
    {
        SignedOn s{Czy, CzyID, {Qx[1], Qx[2], Qx[3], Qx[4], Qx[5]}, Chain_ID, Chain_Name, BeginDateTime};
        return s;
    }
    // Compares every field, including the five rights through std::equal, so a change to any
    // sign-on global is caught.
    bool operator==(const SignedOn &o) const
    {
        return czy == o.czy && czyId == o.czyId && std::equal(qx, qx + 5, o.qx) && chainId == o.chainId
               && chainName == o.chainName && begin == o.begin;
    }
};

// Empties every sign-on global under the state's write lock, all Qx entries included, so no test
// sees an operator left over from another.
void clearSignOn()
{
    QWriteLocker lock(&StateLock());
    Czy.clear();
    CzyID.clear();
    for (QString &s : Qx)
        s.clear();
    Chain_ID.clear();
    Chain_Name.clear();
    BeginDateTime = QDateTime();
}

// Seeded into the cashier's UserPopedom columns M_Consume, Member, Report, Goods and Sys_Setup in
// that order, and expected back in Qx[1] to Qx[5].
const QString CashierRights[5] = {
    QStringLiteral("10100000000001"), QStringLiteral("01000000000000001"), QStringLiteral("110000000"),
    QStringLiteral("00000001"), QStringLiteral("1000000000"),
};

class Login : public ::testing::Test
{
protected:
    // Sign-on state is cleared before the seeding, so the checks see only this test's sign-on. The
    // status pane callback records each text the login shows there.
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(OpenTillSession(server));
        clearSignOn();
        // A password kept in clear, as an older database holds it; the server hashes it at
        // the first good sign-on.
        ASSERT_TRUE(server.changeFile(QStringLiteral(
            "insert into Users (id,U_Name,U_Pass,C_ID,C_Name) values ('101500','Cashier1','pw1','02','东门店')")));
        ASSERT_TRUE(server.changeFile(QStringLiteral("insert into UserPopedom (u_id,M_Consume,Member,Report,Goods,Sys_Setup) "
                                                     "values ('101500','%1','%2','%3','%4','%5')")
                                          .arg(CashierRights[0], CashierRights[1], CashierRights[2], CashierRights[3],
                                               CashierRights[4])));
        SetOperatorStatusPane([this](const QString &text) { statusPane << text; });
        messages.clear();
    }
    // The pane callback is removed before the session closes, and then the globals are emptied
    // again.
    void TearDown() override
    {
        SetOperatorStatusPane({});
        CloseTillSession();
        clearSignOn();
    }

    // LoadOperators fills the operator list that LogIn looks names up in, so it has to come first.
    // Messages and the pane are cleared afterwards, so a test sees only what follows.
    void signOnCashier()
    {
        LoadOperators();
        ASSERT_EQ(LogIn(QStringLiteral("Cashier1"), QStringLiteral("pw1")), LoginStep::SignedOn)
            << messages.texts().join('|').toStdString();
        messages.clear();
        statusPane.clear();
    }
    // Name in the current row of the operator list, which the tests expect to follow the signed-on
    // operator.
    QString currentOperatorRow() { return DM->CDS_Czy.FieldByName(QStringLiteral("U_Name")).AsString(); }

    // The server starts with admin's password set to secret, the password the tests sign on with.
    ServerProcess server{QStringLiteral("secret")};
    MessageRecorder messages;
    QStringList statusPane;
};

// Admin's expected rights: 65 ones in each of Qx[1] to Qx[5].
const QString AllRights(65, QLatin1Char('1'));

TEST_F(Login, AdminSignsOnWithEveryRightAndItsBranch)
{
    EXPECT_EQ(LoadOperators(), QStringList({QStringLiteral("admin"), QStringLiteral("Cashier1")}));
    // FindField gives index -1 when the list has no U_Pass column, so no password data reaches the
    // till.
    EXPECT_EQ(DM->CDS_Czy.FindField(QStringLiteral("U_Pass")).Index(), -1) << "no password hash on the till";

    // BeginDateTime must fall between the times read just before and just after LogIn, which shows
    // it is set during the sign-on.
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_EQ(LogIn(QStringLiteral("admin"), QStringLiteral("secret")), LoginStep::SignedOn);
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(Czy, QStringLiteral("admin"));
    EXPECT_EQ(CzyID, QStringLiteral("01"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(Qx[i], AllRights) << i;
    // Only entries 1 to 5 are written; entries 0 and 6 stay empty.
    EXPECT_TRUE(Qx[0].isEmpty() && Qx[6].isEmpty());
    EXPECT_EQ(Chain_ID, QStringLiteral("01"));
    EXPECT_EQ(Chain_Name, QStringLiteral("总店"));
    EXPECT_TRUE(BeginDateTime >= before && BeginDateTime <= after);
    // iRet is 0 after a good sign-on, and CzydlResult::Failed when the server refuses it further
    // below.
    EXPECT_EQ(iRet, 0);
    EXPECT_EQ(statusPane, QStringList(QStringLiteral("当前操作员：admin")));
    EXPECT_EQ(currentOperatorRow(), QStringLiteral("admin"));
}

TEST_F(Login, OperatorGetsItsOwnRightsIdAndBranch)
{
    signOnCashier();
    EXPECT_EQ(Czy, QStringLiteral("Cashier1"));
    EXPECT_EQ(CzyID, QStringLiteral("101500"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Qx[i + 1], CashierRights[i]) << i;
    EXPECT_EQ(Chain_ID, QStringLiteral("02"));
    EXPECT_EQ(Chain_Name, QStringLiteral("东门店"));
    EXPECT_EQ(currentOperatorRow(), QStringLiteral("Cashier1"));
}

// Each refused attempt must show exactly one information box captioned 系统信息 and change neither the
// globals nor the current row. Name matching is case-sensitive, so cashier1 and ADMIN are unknown.
// An unknown or empty name sends focus back to the name (FocusName), and a wrong password asks
// again (RetryPassword).
TEST_F(Login, RefusedAttemptsLeaveTheSignedOnOperator)
{
    signOnCashier();
    const SignedOn before = SignedOn::now();
    struct Case
    {
        const char *name, *password;
        QString text;
        LoginStep step;
    };
    const Case cases[] = {
        {"", "pw1", LoginText::SelectOperator, LoginStep::FocusName},
        {"nobody", "pw1", LoginText::UnknownName, LoginStep::FocusName},
        {"cashier1", "pw1", LoginText::UnknownName, LoginStep::FocusName},   // case counts
        {"ADMIN", "secret", LoginText::UnknownName, LoginStep::FocusName},
        {"admin", "Secret", LoginText::WrongPassword, LoginStep::RetryPassword},
        {"admin", "", LoginText::WrongPassword, LoginStep::RetryPassword},
        {"Cashier1", "PW1", LoginText::WrongPassword, LoginStep::RetryPassword},
    };
    for (const Case &c : cases) {
        messages.clear();
        EXPECT_EQ(LogIn(QString::fromUtf8(c.name), QString::fromUtf8(c.password)), c.step) << c.name;
        ASSERT_EQ(messages.boxes().size(), 1) << c.name;
        const Msg::Shown box = messages.boxes()[0];
        EXPECT_EQ(box.text, c.text) << c.name;
        EXPECT_EQ(box.caption, QStringLiteral("系统信息"));
        EXPECT_EQ(box.icon, Msg::Icon::Information);
        EXPECT_TRUE(SignedOn::now() == before) << c.name;
        EXPECT_EQ(currentOperatorRow(), QStringLiteral("Cashier1")) << c.name;
    }
    EXPECT_TRUE(statusPane.isEmpty());
}

TEST_F(Login, ServerRefusalsAndAnUnreachableServerSignNobodyOn)
{
    signOnCashier();
    const SignedOn before = SignedOn::now();

    // Removed on the server after the list was loaded: the server's own check decides.
    LoadOperators();
    ASSERT_TRUE(server.changeFile(QStringLiteral("delete from Users where id='101500'")));
    EXPECT_EQ(LogIn(QStringLiteral("Cashier1"), QStringLiteral("pw1")), LoginStep::FocusName);
    EXPECT_EQ(messages.texts(), QStringList(LoginText::UnknownName));

    // Any other refusal shows the server's text after "服务器返回信息！".
    messages.clear();
    ASSERT_TRUE(server.changeFile(QStringLiteral("drop table Log_Work")));   // the sign-on cannot be recorded
    EXPECT_EQ(LogIn(QStringLiteral("admin"), QStringLiteral("secret")), LoginStep::StayOpen);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("服务器返回信息！"))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("Log_Work"))) << messages.texts()[0].toStdString();
    // iRet records the refused sign-on.
    EXPECT_EQ(iRet, CzydlResult::Failed);

    messages.clear();
    // After kill there is no server to connect to, which gives the local connection notice and
    // StayOpen.
    server.kill();
    EXPECT_EQ(LogIn(QStringLiteral("admin"), QStringLiteral("secret")), LoginStep::StayOpen);
    EXPECT_EQ(messages.texts(), QStringList(QStringLiteral("本地提示：\r连接服务器失败！")));

    // Across all three failures the cashier stays signed on and the status pane is untouched.
    EXPECT_TRUE(SignedOn::now() == before);
    EXPECT_TRUE(statusPane.isEmpty());
}

// An empty password is accepted, and the server's notice is shown after the 服务器返回信息！ prefix. With
// no UserPopedom row, the rights stay empty.
TEST_F(Login, EmptyPasswordSignsOnWithTheServersNotice)
{
    ASSERT_TRUE(server.changeFile(QStringLiteral(
        "insert into Users (id,U_Name,U_Pass,C_ID,C_Name) values ('101600','Blank','','01','总店')")));
    LoadOperators();
    ASSERT_EQ(LogIn(QStringLiteral("Blank"), QString()), LoginStep::SignedOn);
    EXPECT_EQ(messages.texts(), QStringList(QStringLiteral("服务器返回信息！操作员Blank的密码为空，请及时修改密码！")));
    EXPECT_EQ(Czy, QStringLiteral("Blank"));
    EXPECT_EQ(CzyID, QStringLiteral("101600"));
    EXPECT_TRUE(Qx[1].isEmpty()) << "an operator without a rights row has no rights";
}

// --- the dialog ---

QComboBox *nameField(TFdl &d) { return d.findChild<QComboBox *>(QStringLiteral("ComboBox1")); }
// Both helpers find the dialog's fields by object name; a missing field gives nullptr, which the
// tests check.
QLineEdit *passwordField(TFdl &d) { return d.findChild<QLineEdit *>(QStringLiteral("Edit1")); }

// Enter in the name only moves focus. A wrong password shows WrongPassword, clears the field,
// keeps the focus and leaves the dialog open. The keypad Enter then signs admin on and accepts the
// dialog.
TEST_F(Login, DialogSignsOnWithTheKeys)
{
    TFdl dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("用户登录"));
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    QComboBox *name = nameField(dlg);
    QLineEdit *pass = passwordField(dlg);
    ASSERT_TRUE(name && pass);
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    ASSERT_EQ(name->count(), 2);
    EXPECT_EQ(name->currentText(), QStringLiteral("admin"));
    dlg.show();

    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dlg.focusWidget(), pass) << "Enter in the name moves to the password";
    EXPECT_TRUE(messages.texts().isEmpty());

    QTest::keyClicks(pass, QStringLiteral("wrong"));
    QTest::keyClick(pass, Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList(LoginText::WrongPassword));
    EXPECT_TRUE(pass->text().isEmpty()) << "the password is cleared for another try";
    EXPECT_EQ(dlg.focusWidget(), pass);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(Czy.isEmpty());

    QTest::keyClicks(pass, QStringLiteral("secret"));
    QTest::keyClick(pass, Qt::Key_Enter);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Czy, QStringLiteral("admin"));
    EXPECT_EQ(CzyID, QStringLiteral("01"));
}

// An uppercase name is unknown. The login button must send focus back to the name combo or its
// line edit, and must not add the typed text as an item.
TEST_F(Login, DialogSendsATypedUnknownNameBackToTheNameField)
{
    TFdl dlg;
    dlg.show();
    QComboBox *name = nameField(dlg);
    name->lineEdit()->clear();
    QTest::keyClicks(name->lineEdit(), QStringLiteral("CASHIER1"));
    QTest::keyClicks(passwordField(dlg), QStringLiteral("pw1"));
    dlg.findChild<QPushButton *>(QStringLiteral("RzBmpButton1"))->click();
    EXPECT_EQ(messages.texts(), QStringList(LoginText::UnknownName));
    EXPECT_TRUE(dlg.focusWidget() == name || dlg.focusWidget() == name->lineEdit());
    EXPECT_EQ(name->count(), 2) << "a typed name is not added to the list";
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(Czy.isEmpty());
}

// With the Users table renamed, the operator list can't load, so the dialog reports one message
// and starts empty. With an empty list any typed name, even admin, is unknown, and Escape rejects
// the dialog.
TEST_F(Login, DialogWithoutTheOperatorListCanOnlyBeCancelled)
{
    ASSERT_TRUE(server.changeFile(QStringLiteral("drop table UserPopedom")));
    ASSERT_TRUE(server.changeFile(QStringLiteral("alter table Users rename to Users_gone")));
    messages.clear();
    TFdl dlg;
    ASSERT_EQ(messages.texts().size(), 1) << "the failed read is reported";
    EXPECT_EQ(nameField(dlg)->count(), 0);
    dlg.show();
    messages.clear();
    dlg.RzBmpButton1Click();
    EXPECT_EQ(messages.texts(), QStringList(LoginText::SelectOperator));
    QTest::keyClicks(nameField(dlg)->lineEdit(), QStringLiteral("admin"));
    messages.clear();
    dlg.RzBmpButton1Click();
    EXPECT_EQ(messages.texts(), QStringList(LoginText::UnknownName));
    QTest::keyClick(passwordField(dlg), Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// Mode 0 is the first login, where Escape ends the program and leaves nobody signed on. Mode 1 is
// a handover: the dialog carries tag 1, its second button returns Cancelled, the cashier stays
// signed on and the reloaded list is put back on the cashier's row.
TEST_F(Login, CancelEndsTheFirstLoginButKeepsTheOperatorAtAHandover)
{
    WhenShown<TFdl>([](TFdl &d) { QTest::keyClick(passwordField(d), Qt::Key_Escape); });
    EXPECT_EQ(U_Login(0), LoginOutcome::EndProgram);
    EXPECT_TRUE(Czy.isEmpty());

    signOnCashier();
    const SignedOn before = SignedOn::now();
    WhenShown<TFdl>([](TFdl &d) {
        EXPECT_EQ(d.tag(), 1);
        d.findChild<QPushButton *>(QStringLiteral("RzBmpButton2"))->click();
    });
    EXPECT_EQ(U_Login(1), LoginOutcome::Cancelled);
    EXPECT_TRUE(SignedOn::now() == before);
    EXPECT_EQ(currentOperatorRow(), QStringLiteral("Cashier1")) << "the reloaded list is back on the operator";
    EXPECT_TRUE(statusPane.isEmpty());
}

// The wait lets the clock pass the first shift's start, so the new BeginDateTime can be strictly
// later. The handover then signs admin on with admin's branch and posts the name to the status
// pane.
TEST_F(Login, HandoverSignsTheNextOperatorOnAndRestartsTheShift)
{
    signOnCashier();
    const QDateTime firstShift = BeginDateTime;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > firstShift; }));
    WhenShown<TFdl>([](TFdl &d) {
        QTest::keyClicks(passwordField(d), QStringLiteral("secret"));
        QTest::keyClick(passwordField(d), Qt::Key_Return);
    });
    EXPECT_EQ(U_Login(1), LoginOutcome::SignedOn);
    EXPECT_EQ(Czy, QStringLiteral("admin"));
    EXPECT_EQ(Chain_Name, QStringLiteral("总店"));
    EXPECT_GT(BeginDateTime, firstShift);
    EXPECT_EQ(statusPane, QStringList(QStringLiteral("当前操作员：admin")));
}

} // namespace
