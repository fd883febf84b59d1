// Every main window of these tests has the cashier's own page in front, as the program
// makes it (without the program's other cashier wiring: the shift handover and the
// pole-display settings stay unregistered here).

#include "app/CashierWiring.h"

#include <gtest/gtest.h>

namespace {

class CashierPageInstalled : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_previous = SetCashierPageFactory([](QWidget *parent) { return new ConsumePage(parent); });
    }
    void TearDown() override { SetCashierPageFactory(m_previous); }

private:
    CashierPageFactory m_previous;
};

[[maybe_unused]] const ::testing::Environment *const installed =
    ::testing::AddGlobalTestEnvironment(new CashierPageInstalled);

} // namespace
