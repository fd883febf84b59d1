// The goods subsystem as the program wires it: the goods page's first button opens the goods
// list after its right; the other buttons still wait for their windows.

#include "admin_session.h"

#include "app/GoodsWiring.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/util/NotAvailable.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

#include <QPushButton>

TEST_F(AdminSession, GoodsPageOpensTheGoodsList)
{
    InstallGoods();
    TFspgl page;
    {
        ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), QStringLiteral("商品基本信息")); });
        page.button(1)->click();
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("TFspxx")});
    }
    // Without the goods-list right: the notice, and no window.
    int notices = 0;
    const PopedomNoticeHook previous = SetPopedomNoticeHook([&] { ++notices; });
    {
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("cashier");
        Qx[4] = QStringLiteral("11111110");
    }
    {
        ModalCloser closer;
        page.button(1)->click();
        EXPECT_TRUE(closer.opened.isEmpty());
    }
    EXPECT_EQ(notices, 1);
    // The purchase button keeps its seam.
    Qx[4] = QStringLiteral("11111111");
    messages.clear();
    page.button(2)->click();
    EXPECT_EQ(messages.texts(), QStringList{PendingText::NotAvailable});
    SetPopedomNoticeHook(previous);
    Actions::define(PageSeam::Spxx, {});
}
