#pragma once
// TF_SMS_Pass ("修改密码"): the gateway account's new password. Enter moves through the
// fields and presses 确认修改 in the last; Esc and 退出 close.

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class TF_SMS_Pass;
}

class TF_SMS_Pass : public QDialog
{
    Q_OBJECT
public:
    explicit TF_SMS_Pass(QWidget *parent = nullptr);
    ~TF_SMS_Pass() override;

    QLineEdit *Edit3() const;   // old
    QLineEdit *Edit4() const;   // new
    QLineEdit *Edit5() const;   // confirmation
    QPushButton *Button1() const;

public slots:
    void Button1Click();   // 确认修改

private:
    std::unique_ptr<Ui::TF_SMS_Pass> ui;
};
