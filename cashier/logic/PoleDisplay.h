#pragma once
// The customer pole display as the sale dialog and the display settings drive it: opened on
// a serial port when the dialog is made, every new total shown on the total lamp, cleared
// and closed when the dialog closes. A port that cannot be opened stops nobody: the sale goes
// on without the display, and the log notes the port once a run.

#include "platform/devices/CustomerDisplay.h"

#include <QSet>
#include <QString>

#include <memory>

class PoleDisplay
{
public:
    virtual ~PoleDisplay() = default;
    virtual void open(int port, unsigned baud) = 0;
    virtual void showTotal(double amount) = 0;
    virtual void clear() = 0;
    virtual void close() = 0;
};

class NullPoleDisplay final : public PoleDisplay
{
public:
    void open(int, unsigned) override {}
    void showTotal(double) override {}
    void clear() override {}
    void close() override {}
};

// The COM_KX routines over a driver; the total goes to lamp 2, the display's total lamp.
class ComKxPoleDisplay final : public PoleDisplay
{
public:
    static constexpr int TotalLamp = 2;
    explicit ComKxPoleDisplay(std::shared_ptr<CustomerDisplayDriver> driver);

    void open(int port, unsigned baud) override;   // a failure is logged, once for each port
    void showTotal(double amount) override;
    void clear() override;
    void close() override;

private:
    ComKx m_kx;
    QSet<int> m_logged;   // ports whose failure the log has
};

// The driver the program uses: the vendor's "libCOM_KX.so" (SuppliedFile) when it loads,
// otherwise the serial device of the port: "Sys_Setup.ini" [F_Set_KX] COMn when it names a
// device under /dev/ (a USB adapter's /dev/ttyUSB0), else /dev/ttyS(n-1).
std::shared_ptr<CustomerDisplayDriver> DefaultCustomerDisplayDriver();
QString PoleDisplayDevice(int port);

// The display the sale dialog uses (at first use, the COM_KX routines over the default
// driver); null restores that. Returns the previous one.
std::shared_ptr<PoleDisplay> SetPoleDisplay(std::shared_ptr<PoleDisplay> display);
std::shared_ptr<PoleDisplay> CurrentPoleDisplay();

// "Sys_Setup.ini" [F_Set_KX] COM_KX: 0 no display, 1..10 the serial port (anything else
// reads as 0).
constexpr int PoleDisplayPorts = 10;
int PoleDisplayPort();
void SetPoleDisplayPort(int port);
constexpr unsigned PoleDisplayBaud = 2400;
