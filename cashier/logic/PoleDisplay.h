#pragma once
// The customer pole display as the sale dialog drives it: opened on a serial port when the
// dialog is made, every new total shown on the total lamp, cleared and closed when the
// dialog closes. Failures are never reported: the sale goes on without the display.
//
// The display drivers belong to the devices layer; until one is installed the null display
// takes every call and does nothing.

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

// The display the sale dialog uses; null restores the null display. Returns the previous one.
std::shared_ptr<PoleDisplay> SetPoleDisplay(std::shared_ptr<PoleDisplay> display);
std::shared_ptr<PoleDisplay> CurrentPoleDisplay();

// "Sys_Setup.ini" [F_Set_KX] COM_KX: 0 no display, 1..10 the serial port.
int PoleDisplayPort();
constexpr unsigned PoleDisplayBaud = 2400;
