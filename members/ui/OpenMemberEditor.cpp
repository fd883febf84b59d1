#include "members/ui/MemberDialogs.h"

#include "core/logic/util/NotAvailable.h"

MemberEditorOutcome OpenMemberEditor(QWidget *, MemberEditorOpener, const QString &)
{
    NotAvailableYet();
    return {};
}
