#pragma once
// The members' dialogs that other windows open for one member: the cashier frame, the member
// list and the top-up records. Each makes its dialog, shows it modally and frees it; true
// (or `saved`) when something was saved, so that the opener shows the change.

#include <QImage>
#include <QString>

class QWidget;

// Who opens the member editor: the cashier hides and unticks "保存后继续添加" and loads the
// saved member; the member list shows the dialog as it is.
enum class MemberEditorOpener { Cashier, MemberList };

struct MemberEditorOutcome {
    bool saved = false;   // closed with OK after a save
    QString cardNo;       // the card-number field on OK
    QImage photo;         // the editor's photo on OK; null when none
};

// TFhyxx: add mode when `mId` is empty, else edit mode for member `mId` (the opener has
// already refused the walk-in member).
MemberEditorOutcome OpenMemberEditor(QWidget *parent, MemberEditorOpener opener, const QString &mId = QString());

// TF_M_Money for member `mId`; an empty `mId` opens it without a member (its own search).
bool OpenTopUp(QWidget *parent, const QString &mId);
// TF_M_Transfer from member `mId`.
bool OpenTransfer(QWidget *parent, const QString &mId);
// TF_M_Change of member `mId`; on true `newCardNo` (when given) holds the member's new number.
bool OpenCardChange(QWidget *parent, const QString &mId, QString *newCardNo = nullptr);
// TF_Integral_Add and TF_Integral_Dec for member `mId`.
bool OpenPointsAdd(QWidget *parent, const QString &mId);
bool OpenPointsDec(QWidget *parent, const QString &mId);
