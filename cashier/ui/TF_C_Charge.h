#pragma once
// TF_C_Charge ("现金消费"): the cash tendered for a cash sale and the change. 确定 (or Enter
// in the tendered amount) accepts a tendered amount of at least the total and within the
// shop's bound on one tender; 退出 and Esc cancel.

#include "platform/text/AmountLimits.h"
#include "platform/text/Currency.h"

#include <QDialog>

#include <memory>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace Ui {
class TF_C_Charge;
}

class TF_C_Charge : public QDialog
{
    Q_OBJECT

public:
    TF_C_Charge(Currency total, const AmountLimits &limits, QWidget *parent = nullptr);
    ~TF_C_Charge() override;

    Currency tendered() const;
    Currency change() const;

    QLabel *Label2() const;                  // "￥" + total
    QDoubleSpinBox *dxCurrencyEdit1() const; // tendered
    QDoubleSpinBox *dxCurrencyEdit2() const; // change
    QPushButton *Button1() const;            // 确定
    QPushButton *Button2() const;            // 退出

public slots:
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TF_C_Charge> ui;
    Currency m_total;
    AmountLimits m_limits;
};
