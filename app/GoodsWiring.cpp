#include "app/GoodsWiring.h"

#include "goods/ui/GoodsDialogs.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

void InstallGoods()
{
    // The goods page's first button and the main menu's "商品信息".
    Actions::define(PageSeam::Spxx, OpenGoodsList);
}
