/*
 * Runs the TFhyxx member editor modally, first loading member mId when it is non-empty (a failed
 * load returns an empty outcome); only acceptance sets saved and copies the editor's card number
 * and photo.
 */
#include "members/ui/MemberDialogs.h"

#include "core/logic/session/Gateway.h"
#include "members/ui/TFhyxx.h"

MemberEditorOutcome OpenMemberEditor(QWidget *parent, MemberEditorOpener opener, const QString &mId)
{
    std::unique_ptr<TFhyxx> editor;
    {
        HourGlass cursor;
        editor = std::make_unique<TFhyxx>(parent);
        if (!mId.isEmpty() && !editor->prepareEdit(mId))
            return {};
    }
    if (opener == MemberEditorOpener::Cashier)
        editor->hideContinue();
    MemberEditorOutcome out;
    if (editor->exec() != QDialog::Accepted)
        return out;
    out.saved = true;
    out.cardNo = editor->cardNo();
    out.photo = editor->photo();
    return out;
}
