/*
 * Builds and holds the pole display the sale dialog drives, and reads and writes its port setting.
 * A process-wide shared pointer is filled on first use by CurrentPoleDisplay, and SetPoleDisplay
 * can replace it. Its default driver is the vendor library when that loads; otherwise it is a
 * serial display whose device path PoleDisplayDevice works out for each port from the setup file.
 * ComKxPoleDisplay passes each call to a ComKx over that driver and logs a failed open only once
 * for each port.
 */
#include "cashier/logic/PoleDisplay.h"

#include "core/logic/session/U_Public.h"
#include "platform/ini/IniFile.h"

#include <QDebug>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("F_Set_KX");

// Each caller gets its own IniFile over the setup file, and nothing is cached between calls here.
IniFile settings() { return IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))); }

std::shared_ptr<PoleDisplay> &installed()
{
    // This is a function-local static, so it is created on the first call and shared by every
    // caller. It stays null until CurrentPoleDisplay or SetPoleDisplay fills it.
    static std::shared_ptr<PoleDisplay> display;
    return display;
}

} // namespace

ComKxPoleDisplay::ComKxPoleDisplay(std::shared_ptr<CustomerDisplayDriver> driver) : m_kx(std::move(driver)) {}

// Every sale dialog opens the port again: a message box each time would stop the cashier
// for a display the customer may not even miss.
void ComKxPoleDisplay::open(int port, unsigned baud)
{
    // m_logged only ever grows, so a later successful open of the same port does not bring its
    // warning back.
    if (!m_kx.COM_Open(port, baud) && !m_logged.contains(port)) {
        m_logged.insert(port);
        qWarning().noquote() << "pole display:" << m_kx.errorString() << "- the till goes on without it";
    }
}

void ComKxPoleDisplay::showTotal(double amount) { m_kx.COM_Data(TotalLamp, amount); }
void ComKxPoleDisplay::clear() { m_kx.COM_Clear(); }
void ComKxPoleDisplay::close() { m_kx.COM_Close(); }

QString PoleDisplayDevice(int port)
{
    // Example: port 3 reads the key COM3. A blank or missing value falls through to the default
    // device.
    const QString device = settings().readString(Section, QStringLiteral("COM%1").arg(port), QString()).trimmed();
    // Only a device: the setting never makes the till write into some other file.
    if (device.startsWith(QStringLiteral("/dev/")) && !device.contains(QStringLiteral("/../")))
        return device;
    return SerialCustomerDisplay::defaultDevice(port);
}

std::shared_ptr<CustomerDisplayDriver> DefaultCustomerDisplayDriver()
{
    const QString library = SuppliedFile(ComKxLibrary::fileName());
    // A library that exists but fails to load is logged and the serial driver is used instead. A
    // missing library causes no warning.
    if (QFileInfo::exists(library)) {
        QString error;
        if (std::shared_ptr<CustomerDisplayDriver> vendor = ComKxLibrary::load(library, error))
            return vendor;
        qWarning().noquote() << "pole display:" << error;
    }
    // PoleDisplayDevice is passed as a function of the port rather than resolved to one path here.
    return std::make_shared<SerialCustomerDisplay>(PoleDisplayDevice);
}

std::shared_ptr<PoleDisplay> SetPoleDisplay(std::shared_ptr<PoleDisplay> display)
{
    std::shared_ptr<PoleDisplay> previous = installed();
    // Passing null empties the slot, so the next CurrentPoleDisplay builds the default again.
    installed() = std::move(display);
    return previous;
}

std::shared_ptr<PoleDisplay> CurrentPoleDisplay()
{
    if (!installed())
        installed() = std::make_shared<ComKxPoleDisplay>(DefaultCustomerDisplayDriver());
    return installed();
}

int PoleDisplayPort()
{
    const int port = settings().readInteger(Section, QStringLiteral("COM_KX"), 0);
    // Example: 11 or -1 read as 0 (no display), and 10 stays 10.
    return port >= 0 && port <= PoleDisplayPorts ? port : 0;
}

// The port is written unchecked. A value outside 0..PoleDisplayPorts is read back as 0 by
// PoleDisplayPort.
void SetPoleDisplayPort(int port) { settings().writeInteger(Section, QStringLiteral("COM_KX"), port); }
