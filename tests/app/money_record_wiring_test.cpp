// The top-up records as the program wires them: the members page's 会员交费 and the reports
// page's button open the window over the page.

#include "admin_session.h"

#include "app/MembersWiring.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

#include <QPushButton>

TEST_F(AdminSession, MembersAndReportsPagesOpenTheTopUpRecords)
{
    InstallMembers();
    TFmember members;
    TF_Report reports;
    for (QPushButton *button : {members.button(2), reports.button(5)}) {
        ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), QStringLiteral("会员交费记录")); });
        button->click();
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("F_M_MoneyRecord")});
    }
    Actions::define(PageSeam::MoneyRecord, {});
}
