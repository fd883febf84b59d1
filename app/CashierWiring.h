#pragma once
// The cashier subsystem's page in the main window: the cashier frame TF_Consume inside the
// shell's page, which hands it the hot keys, the caller-ID box's members and the layouts of
// its grids; and the card numbers other copies of the program send.

#include "shell/CashierPage.h"

class SingleInstance;
class TF_Consume;

class ConsumePage : public CashierPage
{
    Q_OBJECT
public:
    explicit ConsumePage(QWidget *parent = nullptr);

    TF_Consume *frame() const { return m_frame; }

    bool cashierKey(int key) override;
    void findMember(const QString &cardNo) override;
    void ClearMember() override;
    QList<HouseGrid *> grids() const override;

private:
    TF_Consume *m_frame;
};

// Makes the main window's cashier page a ConsumePage; the card numbers `instance` receives
// (when given) go to its frame; the shift handover and the pole-display settings open from
// the main window. Returns the factory it replaced.
CashierPageFactory InstallCashier(SingleInstance *instance);
