#pragma once
// U_Login: signing an operator on. The login dialog (core/ui/Fdl.h, with U_Login itself)
// only shows and forwards; what it decides lives here, so it runs with no screen.
//
// The till never holds a password hash: the operator list DM.CDS_Czy is read without the
// password column, and the typed password goes to the server with the sign-on czydl, which
// checks it. For the same reason the dialog gives no hint that admin's password is empty:
// the stored hash does not show it, and telling it to anyone who opens the dialog would be
// telling it before any sign-on. The server says it after a good sign-on instead
// (czydl result 5), which reaches exactly the person who just used the empty password.

#include "rules/Names.h"

#include <QString>
#include <QStringList>

#include <functional>

// czydl results, as the server's sign-on gives them.
namespace CzydlResult {
constexpr int Done = 0;
constexpr int UnknownName = 1;
constexpr int WrongPassword = 2;
constexpr int Failed = 3;            // the server could not record the sign-on (Result_Str says why)
constexpr int DoneWithNotice = 5;    // signed on; Result_Str holds a notice to show
}

namespace LoginText {
inline const QString SelectOperator = QStringLiteral("请选择要登录的操作员！");
inline const QString UnknownName = QStringLiteral("用户名不存在，请重新输入！");
inline const QString WrongPassword = QStringLiteral("密码错误，请重新输入！");
inline const QString ServerInfo = QStringLiteral("服务器返回信息！");
inline const QString StatusPrefix = QStringLiteral("当前操作员：");
inline const QString Admin = QString::fromUtf16(Names::Admin);
inline const QString AdminID = QStringLiteral("01");
}

// The operator list: every Users row without the password column.
inline const QString UsersSql = QStringLiteral("select id,U_Name,C_ID,C_Name from Users");

// How the login dialog ended: signed on, or cancelled. A cancel of the first login (mode 0)
// means the program must end; the caller does that.
enum class LoginOutcome { SignedOn, Cancelled, EndProgram };

// How a login dialog of mode zt (0 first login at start-up, 1 the next operator at a shift
// handover) that was left without a sign-on ends: the signed-on operator's row is made the
// current one of DM.CDS_Czy again (a cancel keeps the old operator).
LoginOutcome LoginCancelled(int zt);

// Loads the permission strings, the operator id and the branch of the operator in the
// current row of DM.CDS_Czy.
void Set_Czy_Qx();

// --- the dialog's logic ---

// Reads the operator list into DM.CDS_Czy; the names in row order. Empty (and the list
// closed) when Users could not be read.
QStringList LoadOperators();

// What the dialog does after a log-in attempt.
enum class LoginStep {
    SignedOn,        // close with OK
    FocusName,       // back to the operator field
    RetryPassword,   // clear the password field and focus it
    StayOpen,        // the server refused or could not be reached: the dialog stays as it is
};

// One press of the log-in button: checks the name against DM.CDS_Czy (exactly, case
// included), signs on with the password, and on success sets the operator, its rights,
// branch and shift start. A failed attempt changes none of them.
LoginStep LogIn(const QString &name, const QString &password);

// The main window's operator pane ("当前操作员：" + Czy after each sign-on). The main window
// installs it; without one nothing is shown.
void SetOperatorStatusPane(std::function<void(const QString &text)> pane);
