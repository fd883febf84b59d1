#include "members/ui/MemberDialogs.h"

#include "core/logic/util/NotAvailable.h"

bool OpenTopUp(QWidget *, const QString &)
{
    NotAvailableYet();
    return false;
}
