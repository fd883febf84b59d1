#include "cashier/ui/TF_C_Union.h"

#include "core/logic/util/NotAvailable.h"

bool RunUnionCheckout(QWidget *, const UnionRequest &, UnionPay &)
{
    NotAvailableYet();
    return false;
}
