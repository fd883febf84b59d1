// The SMS centre as the program wires it: the main window's top-bar button opens it.

#include "admin_session.h"

#include "app/SmsWiring.h"
#include "shell/Actions.h"
#include "shell/Unit1.h"

TEST_F(AdminSession, TopBarButtonOpensTheSmsCentre)
{
    InstallSms();
    {
        ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), QStringLiteral("短信群发")); });
        Actions::run(MainSeam::Sms, nullptr);
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("TF_SMS")});
    }
    Actions::define(MainSeam::Sms, {});
}
