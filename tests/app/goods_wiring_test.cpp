// The goods subsystem as the program wires it: the goods page's first button opens the goods
// list after its right, the others the purchase, the return to the supplier and the
// stock-change query.

#include "admin_session.h"

#include "app/GoodsWiring.h"
#include "core/logic/login/Popedom.h"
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
    Qx[4] = QStringLiteral("11111111");
    messages.clear();
    const struct
    {
        int button;
        const char *caption, *window;
        bool maximised;
    } cases[] = {
        {2, "商品进货", "Fjh", false},
        {3, "商品退货", "Fth", false},
        {4, "商品变动查询", "FspChange", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        ModalCloser closer([&c](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.caption));
            EXPECT_EQ(bool(d.windowState() & Qt::WindowMaximized), c.maximised);
        });
        page.button(c.button)->click();
        EXPECT_EQ(closer.opened, QStringList{QString::fromLatin1(c.window)});
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // Each after its own right (4, 5 and 6).
    Qx[4] = QStringLiteral("11100111");
    for (int button : {2, 3}) {
        ModalCloser closer;
        page.button(button)->click();
        EXPECT_TRUE(closer.opened.isEmpty()) << button;
    }
    EXPECT_EQ(notices, 3);
    SetPopedomNoticeHook(previous);
    for (const QString &seam : {PageSeam::Spxx, PageSeam::Jh, PageSeam::Th, PageSeam::SpChange})
        Actions::define(seam, {});
}
