// The SMS centre as the program wires it: the main window's top-bar button opens it.

#include "admin_session.h"

#include "app/SmsWiring.h"
#include "shell/Actions.h"
#include "shell/Unit1.h"
#include "sms/ui/SmsDialogs.h"
#include "platform/dataset/ClientDataSet.h"

TEST_F(AdminSession, TopBarButtonOpensTheSmsCentre)
{
    InstallSms();
    {
        ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), QStringLiteral("短信群发")); });
        Actions::run(MainSeam::Sms, nullptr);
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("TF_SMS")});
    }
    {
        // 高级查询 of the member tab is the members' advanced query.
        TClientDataSet members;
        ModalCloser closer;
        EXPECT_TRUE(RunSmsMemberQuery(nullptr, members, QStringLiteral("select M_id,M_Name,M_Tel from Member where 1=1")));
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("F_M_Query")});
    }
    SetSmsMemberQuery({});
    Actions::define(MainSeam::Sms, {});
}
