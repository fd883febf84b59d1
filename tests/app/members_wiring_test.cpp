// The members subsystem as the program wires it: the settings page's 会员卡设置 button opens
// the card-type window over the page.

#include "admin_session.h"

#include "app/MembersWiring.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

#include <QPushButton>

TEST_F(AdminSession, SettingsPageOpensTheCardTypeWindow)
{
    InstallMembers();
    {
        TFxtsz page;
        ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), QStringLiteral("会员卡设置")); });
        page.button(1)->click();
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("TFhyksz")});
    }
    Actions::define(SetupSeam::Hyksz, {});
}
