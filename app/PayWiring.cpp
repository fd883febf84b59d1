/*
 * Registers the payment-settings dialog and holds back the unsettled-payments list until the main
 * window's event loop runs.
 */
#include "app/PayWiring.h"

#include "cashier/ui/TF_PayJournal.h"
#include "cashier/ui/TF_PaySetup.h"
#include "shell/Actions.h"
#include "shell/Unit1.h"

#include <QPointer>
#include <QTimer>

void InstallPayments()
{
    // The menu lets only "admin" get this far.
    Actions::define(MainSeam::PaySetup, [](QWidget *parent) {
        TF_PaySetup d(parent);
        d.exec();
    });
}

void ShowUnsettledPaymentsAtStart(QWidget *mainWindow)
{
    QPointer<QWidget> window(mainWindow);
    // A zero-delay timer fires once the loop starts; the QPointer check skips a window already
    // gone.
    QTimer::singleShot(0, mainWindow, [window] {
        if (window)
            ShowUnsettledPayments(window);
    });
}
