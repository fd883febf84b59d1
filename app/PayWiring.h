#pragma once
// Scan-to-pay's functions in the main window: the payment settings of the menu, and the
// paid orders left unsettled by an earlier run, shown once the main window is up.

class QWidget;

void InstallPayments();
// Queues the list of unsettled paid orders over `mainWindow` for when its event loop runs.
void ShowUnsettledPaymentsAtStart(QWidget *mainWindow);
