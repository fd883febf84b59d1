// The members subsystem as the program wires it: the settings page's buttons open the
// members' windows over the page.

#include "admin_session.h"

#include "app/MembersWiring.h"
#include "core/logic/session/Folders.h"
#include "core/logic/session/Xtcs.h"
#include "members/logic/U_VqFaceSDK.h"
#include "platform/ini/IniFile.h"
#include "shell/Actions.h"
#include "shell/Frames.h"
#include "shell/Unit1.h"

#include <QPushButton>

namespace {

// Takes back every action InstallMembers registered.
void UninstallMembers()
{
    // Defining empty actions clears these seams, so that later tests see none of the members'
    // windows.
    for (const QString &seam : {PageSeam::Hygl, PageSeam::MoneyRecord, PageSeam::Remind, MainSeam::Everyday, SetupSeam::Hyksz,
                                SetupSeam::Jfsz})
        Actions::define(seam, {});
}

} // namespace

TEST_F(AdminSession, SettingsPageOpensTheMembersWindows)
{
    struct Case
    {
        int button;
        QString window, caption, seam;
    };
    // Buttons 1 and 8 of the settings page, each with its window, caption and seam.
    const Case cases[] = {
        {1, QStringLiteral("TFhyksz"), QStringLiteral("会员卡设置"), SetupSeam::Hyksz},
        {8, QStringLiteral("Fjfsz"), QStringLiteral("积分设置"), SetupSeam::Jfsz},
    };
    InstallMembers();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        // A fresh page for each case.
        TFxtsz page;
        // Checks the caption of each dialog it closes and records its object name.
        ModalCloser closer([&c](QDialog &d) { EXPECT_EQ(d.windowTitle(), c.caption); });
        page.button(c.button)->click();
        EXPECT_EQ(closer.opened, QStringList{c.window});
    }
    UninstallMembers();
}

TEST_F(AdminSession, MembersPageOpensTheMemberList)
{
    InstallMembers();
    TFmember page;
    ModalCloser closer([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("会员基本信息"));
        // The member list opens maximised.
        EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
    });
    page.button(1)->click();
    EXPECT_EQ(closer.opened, QStringList{QStringLiteral("Fhygl")});
    // The page records the seam it ran.
    EXPECT_EQ(page.seamCalls(), QStringList{PageSeam::Hygl});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // The pages' other buttons still wait for their windows.
    page.button(4)->click();
    // Button 4 has no window yet and shows only the notice.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("该功能尚未开放！")});
    UninstallMembers();
}

TEST_F(AdminSession, RemindersOpenFromTheMembersPageAndTheMainWindowsTimer)
{
    InstallMembers();
    TFmember page;
    {
        ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), QStringLiteral("会员提醒")); });
        page.button(3)->click();
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("F_M_Remind")});
    }
    {
        ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), QStringLiteral("每日提醒")); });
        // Runs only if InstallMembers defined the seam, with the page as parent.
        Actions::runIfDefined(MainSeam::Everyday, &page);
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("F_Everyday")});
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    UninstallMembers();
}

TEST_F(AdminSession, FaceUnitStartsWithTheParametersOnlyWhenSwitchedOn)
{
    InstallMembers();
    // Reset first, so only Load_Xtcs can set it.
    FaceInitializezt = false;
    ASSERT_TRUE(Load_Xtcs());
    // With Pt_Face off, loading leaves the face unit stopped.
    EXPECT_FALSE(FaceInitializezt);
    IniFile ini(DataFile(QStringLiteral("SysSetup.ini")));
    ini.writeBool(QStringLiteral("Pt_Face"), QStringLiteral("CheckBox_Pt_Face"), true);
    // Saved to disk before Load_Xtcs reads the file again.
    ini.save();
    ASSERT_TRUE(Load_Xtcs());
    EXPECT_TRUE(FaceInitializezt);
    // Clears the startup hook and the flag, so later tests start with the face unit off.
    SetFaceStartup({});
    FaceInitializezt = false;
}
