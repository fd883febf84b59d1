#pragma once
// TFhint ("提示信息"): the confirmation before money is taken for a card (an opening balance
// in the member editor, a top-up). The opener puts the whole question into the label; on OK
// it reads the tick "打印交费小票", which starts as last left ("Sys_Setup.ini" [member]
// print_xp) and is remembered at every change.

#include "platform/text/Currency.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Ui {
class TFhint;
}

class TFhint : public QDialog
{
    Q_OBJECT

public:
    explicit TFhint(const QString &question, QWidget *parent = nullptr);
    ~TFhint() override;

    QLabel *Label1() const;
    QCheckBox *CheckBox1() const;   // 打印交费小票
    QPushButton *Button1() const;   // 确定
    QPushButton *Button2() const;   // 取消

    bool printTicket() const;

private:
    std::unique_ptr<Ui::TFhint> ui;
};

// The question of a payment of `amount` yuan: "交费金额为：0.00元。是否确定本次收费？".
QString PaymentQuestion(Currency amount);

// Shows the confirmation; true on OK, with `printTicket` (when given) set to the tick.
bool ConfirmPayment(QWidget *parent, const QString &question, bool *printTicket = nullptr);
