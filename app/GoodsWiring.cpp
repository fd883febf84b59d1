#include "app/GoodsWiring.h"

#include "goods/ui/GoodsDialogs.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

void InstallGoods()
{
    // The goods page's first button and the main menu's "商品信息".
    Actions::define(PageSeam::Spxx, OpenGoodsList);
    // The goods page's buttons 2 to 4 and their menu items.
    Actions::define(PageSeam::Jh, OpenPurchase);
    Actions::define(PageSeam::Th, OpenSupplierReturn);
    Actions::define(PageSeam::SpChange, OpenStockChanges);
}
