#include "members/ui/MemberDialogs.h"

#include "core/logic/util/NotAvailable.h"

bool OpenTransfer(QWidget *, const QString &)
{
    NotAvailableYet();
    return false;
}

bool OpenCardChange(QWidget *, const QString &, QString *)
{
    NotAvailableYet();
    return false;
}

bool OpenPointsAdd(QWidget *, const QString &)
{
    NotAvailableYet();
    return false;
}

bool OpenPointsDec(QWidget *, const QString &)
{
    NotAvailableYet();
    return false;
}
