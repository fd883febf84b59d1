#pragma once
// TF_PaySetup ("支付设置"): scan-to-pay with Alipay and WeChat Pay on or off, the merchant's
// credentials, the receipt options of the payment library, and a test payment on each
// channel's page. What it checks and stores lives in PaySettings (cashier/logic).

#include "cashier/logic/PaySettings.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace Ui {
class TF_PaySetup;
}

class TF_PaySetup : public QDialog
{
    Q_OBJECT

public:
    explicit TF_PaySetup(QWidget *parent = nullptr);
    ~TF_PaySetup() override;

    VqPaySettings settings() const;

    QTabWidget *PageControl1() const;
    QCheckBox *CheckBox(int n) const;       // 1 Alipay, 2 WeChat, 3 receipt, 4 cut
    QLineEdit *Edit(int n) const;           // 1..11 in the order of the pages
    QDoubleSpinBox *testAmount(PayChannel channel) const;
    QComboBox *ComboBox1() const;           // printers
    QSpinBox *SpinEdit(int n) const;        // 1 copies, 2 blank lines
    QPushButton *Button(int n) const;       // 1 保存, 2 退出, 3 browse, 4/5 测试支付

public slots:
    void Button1Click();
    void testPayment(PayChannel channel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool save();
    QWidget *fieldWidget(PayField field) const;

    std::unique_ptr<Ui::TF_PaySetup> ui;
};
