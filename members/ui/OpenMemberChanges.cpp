/*
 * Opens the transfer, card-change and points dialogs for one member, each built on figures read
 * fresh for that member. A failed read opens nothing and returns false.
 */
#include "members/ui/MemberDialogs.h"

#include "members/logic/MemberChanges.h"
#include "members/ui/TF_Integral.h"
#include "members/ui/TF_M_Change.h"
#include "members/ui/TF_M_Transfer.h"

// Each dialog shows the member as the server holds it now, not as the opener's list read it.

bool OpenTransfer(QWidget *parent, const QString &mId)
{
    MemberFigures m;
    if (!ReadMemberFigures(mId, &m))
        return false;
    TF_M_Transfer dialog(m, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool OpenCardChange(QWidget *parent, const QString &mId, QString *newCardNo)
{
    MemberFigures m;
    if (!ReadMemberFigures(mId, &m))
        return false;
    TF_M_Change dialog(m, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The new number is written only when the dialog was accepted and a pointer was given.
    if (newCardNo)
        *newCardNo = dialog.newCardNo();
    return true;
}

namespace {

// Serves both points dialogs, which are built the same way from the member's figures and the
// parent.
template <typename Dialog>
bool openPoints(QWidget *parent, const QString &mId)
{
    MemberFigures m;
    if (!ReadMemberFigures(mId, &m))
        return false;
    Dialog dialog(m, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

bool OpenPointsAdd(QWidget *parent, const QString &mId) { return openPoints<TF_Integral_Add>(parent, mId); }
bool OpenPointsDec(QWidget *parent, const QString &mId) { return openPoints<TF_Integral_Dec>(parent, mId); }
