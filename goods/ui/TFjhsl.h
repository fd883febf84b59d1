#pragma once
// TFjhsl ("输入价格及数量"): the price and quantity of one purchase or return line, with the
// goods' earlier purchase and return lines beside them.

#include "goods/logic/StockMoves.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;
class QDoubleSpinBox;
class QGroupBox;

namespace Ui {
class TFjhsl;
}

class TFjhsl : public QDialog
{
    Q_OBJECT

public:
    TFjhsl(StockWindow w, QWidget *parent = nullptr);
    ~TFjhsl() override;

    // Shows the line and reads the history of its goods (a failed read has shown the
    // gateway's message and leaves the history empty).
    void fill(const StockLine &l);
    // The line with the price and quantity as entered.
    StockLine line() const;

    QDoubleSpinBox *price() const;
    QDoubleSpinBox *amount() const;
    QGroupBox *historyGroup() const;
    HouseGrid *historyGrid() const;
    TClientDataSet &history() { return CDS_History; }

public slots:
    // 确定: a quantity of 0 is refused and the quantity gets the focus.
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TFjhsl> ui;
    TClientDataSet CDS_History;
    StockLine m_line;
};

// Runs the dialog over `parent` for the line; true on 确定 with the line's price and quantity
// replaced.
bool EnterStockLine(QWidget *parent, StockWindow w, StockLine &l);
