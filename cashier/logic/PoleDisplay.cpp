#include "cashier/logic/PoleDisplay.h"

#include "core/logic/session/U_Public.h"
#include "platform/ini/IniFile.h"

namespace {

std::shared_ptr<PoleDisplay> &installed()
{
    static std::shared_ptr<PoleDisplay> display = std::make_shared<NullPoleDisplay>();
    return display;
}

} // namespace

std::shared_ptr<PoleDisplay> SetPoleDisplay(std::shared_ptr<PoleDisplay> display)
{
    std::shared_ptr<PoleDisplay> previous = installed();
    installed() = display ? std::move(display) : std::make_shared<NullPoleDisplay>();
    return previous;
}

std::shared_ptr<PoleDisplay> CurrentPoleDisplay() { return installed(); }

int PoleDisplayPort()
{
    return IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))).readInteger(QStringLiteral("F_Set_KX"), QStringLiteral("COM_KX"), 0);
}
