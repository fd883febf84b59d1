// The till program: one copy per user, the data module, the splash with the start-up
// sequence, the first operator login, then the main window.

#include <malloc.h>
#include "app/CashierWiring.h"
#include "app/GoodsWiring.h"
#include "app/MembersWiring.h"
#include "app/PayWiring.h"
#include "app/ReportsWiring.h"
#include "app/SmsWiring.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/pdm.h"
#include "core/logic/session/U_Start.h"
#include "core/ui/Application.h"
#include "core/ui/CoreWindows.h"
#include "core/ui/Fdl.h"
#include "core/ui/TF_Set_Data.h"
#include "core/ui/TF_Welcome.h"
#include "platform/msg/Msg.h"
#include "platform/os/SingleInstance.h"
#include "platform/report/ReportPrinting.h"
#include "platform/widgets/MessageBoxes.h"
#include "shell/Actions.h"
#include "shell/Frames.h"
#include "shell/Unit1.h"

int main(int argc, char **argv)
{
    // Reports and member lists arrive as large packets: keep freed buffers for the next one
    // instead of faulting fresh pages in every time.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);   // the largest glibc takes
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    Application app(argc, argv);   // the interface in Chinese
    QuitOnTerminate();
    InstallMessageBoxes();
    InstallReportOutput();
    InstallCoreWindows();
    Msg::setApplicationTitle(MainText::AppTitle);

    // Held for the whole run: a later copy of the program finds the name taken and stops.
    SingleInstance instance;
    if (instance.alreadyRunning()) {
        Msg::show({StartText::AlreadyRunningCaption, StartText::AlreadyRunning, Msg::Icon::Information,
                   {Msg::Button::Ok}, Msg::Button::Ok});
        return 0;
    }

    // The cashier's page; the card numbers other programs send go to it.
    InstallCashier(&instance);
    InstallMembers();
    InstallPayments();
    InstallGoods();
    InstallSms();
    InstallReports();

    CreateDM();
    const QString iniPath = SessionConfig::iniFile();
    InstallServerAddressPrompt(iniPath);

    // The main window's creation: the splash sequence, the first login, the window.
    {
        TF_Welcome splash(StartSteps::program(iniPath));
        if (splash.exec() != QDialog::Accepted)
            return 0;   // the server-address dialog was left
    }
    if (U_Login(0) != LoginOutcome::SignedOn)
        return 0;       // the first login was cancelled

    TForm1 w;
    w.showMaximized();
    ShowUnsettledPaymentsAtStart(&w);
    return app.exec();
}
