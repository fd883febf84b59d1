// The settings page's buttons on the offscreen platform against the real server: each
// opens its window after its permission test, or asks for the window of another subsystem.

#include "admin_session.h"

#include "core/logic/login/Popedom.h"
#include "core/ui/TFxgmm.h"
#include "shell/Frames.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Counts the permission notices raised during a test; SetUp installs the counting hook after the
// base session is up, and TearDown puts the previous hook back before the base is torn down.
class SettingsPage : public AdminSession
{
protected:
    void SetUp() override
    {
        AdminSession::SetUp();
        // SetPopedomNoticeHook returns the hook it replaces, kept in m_notice for TearDown.
        m_notice = SetPopedomNoticeHook([this] { ++notices; });
    }
    void TearDown() override
    {
        SetPopedomNoticeHook(m_notice);
        AdminSession::TearDown();
    }
    int notices = 0;

private:
    PopedomNoticeHook m_notice;
};

TEST_F(SettingsPage, EachButtonOpensItsWindowAfterItsPermission)
{
    TFxtsz page;
    QString passwordLabel;
    // The callback reads TFxgmm's Label5 to check which user the password window was opened for.
    ModalCloser closer([&passwordLabel](QDialog &d) {
        if (auto *x = qobject_cast<TFxgmm *>(&d))
            passwordLabel = x->Label5->text();
    });
    // A null opens means no window is expected, and an empty seam means no seam call is expected.
    struct Case { int button; const char *opens; const QString seam; };
    const Case cases[] = {
        {1, nullptr, SetupSeam::Hyksz}, {2, "TF_User", QString()}, {3, "TFckrz", QString()},
        {4, "TFqtsz", QString()},       {5, "TF_Chain", QString()}, {7, "TFxgmm", QString()},
        {8, nullptr, SetupSeam::Jfsz},  {9, "TFposxp", QString()},
    };
    for (const Case &c : cases) {
        closer.opened.clear();
        // The count is taken before the click so that mid(seams) holds only this click's calls:
        // once button 1 has recorded Hyksz, button 2 checks mid(1).
        const int seams = int(page.seamCalls().size());
        page.button(c.button)->click();
        EXPECT_EQ(closer.opened, c.opens ? QStringList{QLatin1String(c.opens)} : QStringList()) << c.button;
        EXPECT_EQ(page.seamCalls().mid(seams), c.seam.isEmpty() ? QStringList() : QStringList{c.seam}) << c.button;
    }
    EXPECT_EQ(passwordLabel, QStringLiteral("admin"));
    // The admin session raises no refusal notice on any of these buttons.
    EXPECT_EQ(notices, 0);
}

TEST_F(SettingsPage, RefusedButtonsShowTheNoticeAndOpenNothing)
{
    // Every Sys_Setup flag refused: only the branches and the own password stay open.
    actAs(QStringLiteral("Cashier"), QStringLiteral("0000000000"));
    TFxtsz page;
    ModalCloser closer;
    for (int button : {1, 2, 3, 4, 8, 9})
        page.button(button)->click();
    // Each of the six refused clicks adds exactly one notice.
    EXPECT_EQ(notices, 6);
    EXPECT_TRUE(closer.opened.isEmpty()) << closer.opened.join(',').toStdString();
    EXPECT_TRUE(page.seamCalls().isEmpty());
    page.button(5)->click();
    page.button(7)->click();
    EXPECT_EQ(closer.opened, (QStringList{QStringLiteral("TF_Chain"), QStringLiteral("TFxgmm")}));
    EXPECT_EQ(notices, 6);
}

} // namespace
