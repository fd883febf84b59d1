/*
 * Offers no goods import here: OpenGoodsImport only calls NotAvailableYet and ignores its parent.
 */
#include "goods/ui/GoodsDialogs.h"

#include "core/logic/util/NotAvailable.h"

void OpenGoodsImport(QWidget *)
{
    NotAvailableYet();
}
