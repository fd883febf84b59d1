#pragma once
// The cashier's page as the main window sees it. The main window shows it first, gives it
// the cashier's hot keys while it is in front and the members the caller-ID box finds, and
// keeps the layouts of its grids; how the page does each of these is its own business. The
// page is made by the factory the cashier subsystem installs at start (app/CashierWiring.h);
// a main window made without one is a fault of the program.

#include <QList>
#include <QWidget>

#include <functional>

class HouseGrid;

class CashierPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // A key pressed anywhere in the main window while this page is in front; true when the
    // page took it.
    virtual bool cashierKey(int key) = 0;
    // Looks up the member with card number `cardNo` as if it had been typed into the search.
    virtual void findMember(const QString &cardNo) = 0;
    // Empties the member panel and the search box.
    virtual void ClearMember() = 0;
    // The grids whose layouts the main window keeps in "Grid.ini"; the bills grid first.
    virtual QList<HouseGrid *> grids() const = 0;
};

using CashierPageFactory = std::function<CashierPage *(QWidget *parent)>;
// Installed at start; returns the previous one. MakeCashierPage throws std::logic_error
// while none is installed.
CashierPageFactory SetCashierPageFactory(CashierPageFactory factory);
CashierPage *MakeCashierPage(QWidget *parent);
