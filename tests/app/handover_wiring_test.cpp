// The main window's shift-handover button and pole-display menu item as the program wires
// them: each opens its window over the main window.

#include "admin_session.h"

#include "app/CashierWiring.h"
#include "cashier/logic/PoleDisplay.h"
#include "shell/Actions.h"
#include "shell/Unit1.h"

TEST_F(AdminSession, MainWindowOpensTheShiftHandoverAndThePoleDisplaySettings)
{
    const CashierPageFactory previous = InstallCashier(nullptr);
    const auto display = SetPoleDisplay(std::make_shared<NullPoleDisplay>());
    QWidget parent;
    for (const auto &[seam, dialog] : {std::pair{MainSeam::Jbgl, QStringLiteral("Fjbgl")},
                                       std::pair{MainSeam::SetKX, QStringLiteral("F_Set_KX")}}) {
        ModalCloser closer;
        Actions::run(seam, &parent);
        EXPECT_EQ(closer.opened, QStringList{dialog});
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    SetPoleDisplay(display);
    Actions::define(MainSeam::Jbgl, {});
    Actions::define(MainSeam::SetKX, {});
    SetCashierPageFactory(previous);
}
