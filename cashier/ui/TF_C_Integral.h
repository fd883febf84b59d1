#pragma once
// TF_C_Integral ("积分消费"): the points a points payment needs against the member's points.
// 确定 refuses a total above the shop's bound on one tender and, in sale mode, a member who
// holds too few (the dialog then ends as cancelled); 退出 and Esc cancel.

#include "platform/text/AmountLimits.h"
#include "platform/text/Currency.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class TF_C_Integral;
}

class TF_C_Integral : public QDialog
{
    Q_OBJECT

public:
    // integral: points worth one yuan; hyjf: the member's points.
    TF_C_Integral(Currency total, int integral, int hyjf, bool returnMode, const AmountLimits &limits,
                  QWidget *parent = nullptr);
    ~TF_C_Integral() override;

    QLabel *Label2() const;   // total
    QLabel *Label4() const;   // points needed
    QLabel *Label6() const;   // member's points
    QLabel *Label8() const;   // points per yuan
    QPushButton *Button1() const;
    QPushButton *Button2() const;

public slots:
    void Button1Click();

private:
    std::unique_ptr<Ui::TF_C_Integral> ui;
    int64_t m_needed = 0;
    int m_held = 0;
    bool m_returnMode = false;
    Currency m_total;
    AmountLimits m_limits;
};
