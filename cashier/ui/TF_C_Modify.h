#pragma once
// TF_C_Modify ("修改消费商品"): price, rate and quantity of the sale dialog's current
// ordinary line, shown as the member pays for it (a level price as that price at rate 1).
// 确定 checks the rate (0..1), refuses a negative price or quantity, one above the shop's
// bound and, for stocked goods in a sale, a quantity above the stock read again (the same
// goods on other lines counted); 取消 and Esc leave the line as it was.

#include "cashier/logic/SaleOpening.h"

#include <QDialog>

#include <memory>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class SaleBill;

namespace Ui {
class TF_C_Modify;
}

class TF_C_Modify : public QDialog
{
    Q_OBJECT

public:
    explicit TF_C_Modify(SaleBill &bill, QWidget *parent = nullptr);
    ~TF_C_Modify() override;

    QLabel *Label(int n) const;              // Label1 .. Label17
    QDoubleSpinBox *dxCurrencyEdit1() const; // price
    QDoubleSpinBox *dxCurrencyEdit2() const; // rate
    QDoubleSpinBox *dxCurrencyEdit3() const; // quantity
    QPushButton *Button1() const;            // 确定
    QPushButton *Button2() const;            // 取消

public slots:
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAmount();

    std::unique_ptr<Ui::TF_C_Modify> ui;
    SaleBill &m_bill;
    SaleLine m_line;
};
