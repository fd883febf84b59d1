/*
 * Signs an operator on from the login dialog. LoadOperators fills CDS_Czy and returns its names.
 * LogIn locates the chosen name in that dataset and sets Czy for signOn, which calls czydl on the
 * server and keeps the new token. On success, Set_Czy_Qx copies rights and branch from the located
 * row into the session state. A failure restores the previous operator and moves the dataset back
 * to that operator's row.
 */
#include "core/logic/login/U_Login.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/pdm.h"
#include "core/logic/session/State.h"
#include "core/logic/session/Xtcs.h"
#include "platform/msg/Msg.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace {

// Receives the status-bar text after each successful sign-on; may be empty, in which case nothing
// is shown.
std::function<void(const QString &)> g_statusPane;

enum class SignOn { Done, UnknownName, WrongPassword, NotDone };

SignOn signOn(const QString &password)
{
    QString name;
    {
        QReadLocker lock(&StateLock());
        // signOn takes the name from Czy, which LogIn has just set to the chosen operator.
        name = Czy;
    }
    const CallOutcome answer = TypedCall(ResultRule::Ignore, [&](TServerMethods1Client &s, QString &text) {
        const int r = s.czydl(text, name, sGUID, 0, password);
        if (r == CzydlResult::Done || r == CzydlResult::DoneWithNotice) {
            // The new sign-on's token replaces the one of the operator before (none when
            // the server issues none: the sign-on then lasts as long as the connection).
            QString token;
            if (s.GetSignOnToken(token) != 0)
                token.clear();
            KeepSignOnToken(token);
        }
        return r;
    });
    // A local error has no server result, so it is neither a wrong name nor a wrong password.
    if (!answer)
        return SignOn::NotDone;   // the local error has been shown
    switch (answer.iRet) {
    case CzydlResult::Done:
        return SignOn::Done;
    case CzydlResult::DoneWithNotice:
        // The server's notice is shown, but the sign-on still counts as done.
        Msg::ShowMessage(LoginText::ServerInfo + answer.Result_Str);
        return SignOn::Done;
    case CzydlResult::UnknownName:
        Msg::Info(LoginText::UnknownName);
        return SignOn::UnknownName;
    case CzydlResult::WrongPassword:
        Msg::Info(LoginText::WrongPassword);
        return SignOn::WrongPassword;
    default:
        Msg::ShowMessage(LoginText::ServerInfo + answer.Result_Str);
        return SignOn::NotDone;
    }
}

// Keeps the signed-on operator's row current in the operator list, which the locate of
// an attempt or a reload of the list may have moved.
void backToSignedOnRow()
{
    TClientDataSet &cds = DM->CDS_Czy;
    // Nothing is located when no operator is signed on or the list was never loaded.
    if (!Czy.isEmpty() && cds.Active())
        cds.Locate(QStringLiteral("U_Name"), {Czy});
}

void setCzy(const QString &name)
{
    QWriteLocker lock(&StateLock());
    Czy = name;
}

} // namespace

void SetOperatorStatusPane(std::function<void(const QString &)> pane) { g_statusPane = std::move(pane); }

void Set_Czy_Qx()
{
    TClientDataSet &cds = DM->CDS_Czy;
    const QString id = cds.FieldByName(QStringLiteral("id")).AsString();
    QString qx[5];
    QString czyId;
    // Compared exactly with the admin name. admin gets 65 '1' characters in every area, while
    // others get their UserPopedom strings.
    if (Czy != LoginText::Admin) {
        // No row (or no answer) leaves every string empty: no rights at all.
        TClientDataSet popedom;
        if (Select_SQL(QStringLiteral("select * from UserPopedom where u_id=") + QuotedStr(id), popedom)
            && !popedom.IsEmpty()) {
            static const char *const areas[5] = {"M_Consume", "Member", "Report", "Goods", "Sys_Setup"};
            for (int i = 0; i < 5; ++i)
                qx[i] = popedom.FieldByName(QString::fromLatin1(areas[i])).AsString();
        }
        czyId = id;
    } else {
        for (QString &s : qx)
            s = QString(65, QLatin1Char('1'));
        czyId = LoginText::AdminID;
    }
    // Branch and id come from CDS_Czy's current row, so the signed-on operator's row must be the
    // current one.
    const QString chainId = cds.FieldByName(QStringLiteral("C_ID")).AsString();
    const QString chainName = cds.FieldByName(QStringLiteral("C_Name")).AsString();

    // All the new state is written under one write lock, so readers never see rights of one
    // operator with the branch of another.
    QWriteLocker lock(&StateLock());
    for (int i = 0; i < 5; ++i)
        Qx[i + 1] = qx[i];
    CzyID = czyId;
    Chain_ID = chainId;
    Chain_Name = chainName;
}

QStringList LoadOperators()
{
    CreateDM();
    TClientDataSet &cds = DM->CDS_Czy;
    QStringList names;
    // On failure the dataset is closed and the list is empty; LogIn then refuses every name
    // because the dataset is inactive.
    if (!Select_SQL(UsersSql, cds)) {
        cds.Close();
        return names;
    }
    for (cds.First(); !cds.Eof(); cds.Next())
        names << cds.FieldByName(QStringLiteral("U_Name")).AsString();
    // Leaves the first row current for the dialog.
    cds.First();
    return names;
}

LoginStep LogIn(const QString &name, const QString &password)
{
    CreateDM();
    if (name.isEmpty()) {
        Msg::Info(LoginText::SelectOperator);
        return LoginStep::FocusName;
    }
    TClientDataSet &cds = DM->CDS_Czy;
    // Exact match: Locate compares case-sensitively without CaseInsensitive.
    if (!cds.Active() || !cds.Locate(QStringLiteral("U_Name"), {name})) {
        Msg::Info(LoginText::UnknownName);
        return LoginStep::FocusName;
    }

    const QString previous = Czy;
    // Czy is set before signOn because signOn sends the name held in Czy; on refusal the previous
    // operator is restored.
    setCzy(name);
    const SignOn result = signOn(password);
    if (result != SignOn::Done) {
        setCzy(previous);
        backToSignedOnRow();
        switch (result) {
        case SignOn::WrongPassword: return LoginStep::RetryPassword;
        case SignOn::UnknownName: return LoginStep::FocusName;
        default: return LoginStep::StayOpen;
        }
    }

    // Must follow the successful Locate in this call, since Set_Czy_Qx reads the current row of
    // CDS_Czy.
    Set_Czy_Qx();
    Load_ICKey();
    {
        QWriteLocker lock(&StateLock());
        BeginDateTime = QDateTime::currentDateTime();
    }
    if (g_statusPane)
        g_statusPane(LoginText::StatusPrefix + Czy);
    return LoginStep::SignedOn;
}

LoginOutcome LoginCancelled(int zt)
{
    backToSignedOnRow();
    // Cancelling with zt 0 ends the program; any other zt only closes the dialog.
    return zt == 0 ? LoginOutcome::EndProgram : LoginOutcome::Cancelled;
}
