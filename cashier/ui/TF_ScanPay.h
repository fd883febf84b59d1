#pragma once
// The scan dialogs: TF_ZfbFk ("支付宝付款") and TF_WxFk ("微信付款"), alike but for the
// channel. The order id is fixed when the dialog is made and used for every attempt in it;
// "保存" (or Enter in the code edit) collects through CollectScan; a refused payment leaves
// the dialog open for another scan; Esc or "退出(Esc)" closes it without OK.

#include "cashier/logic/ScanPay.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TF_ScanPay;
}

class TF_ScanPay : public QDialog
{
    Q_OBJECT

public:
    ~TF_ScanPay() override;

    const ScanRequest &request() const { return m_request; }
    QLabel *Label2() const;        // the order id
    QLabel *Label4() const;        // the amount
    QLineEdit *AdvEdit4() const;   // the payment code
    QPushButton *Button1() const;  // 保存
    QPushButton *Button2() const;  // 退出(Esc)

public slots:
    void Button1Click();

protected:
    TF_ScanPay(const ScanRequest &request, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TF_ScanPay> ui;
    ScanRequest m_request;
};

class TF_ZfbFk final : public TF_ScanPay
{
    Q_OBJECT
public:
    explicit TF_ZfbFk(const ScanRequest &request, QWidget *parent = nullptr);
};

class TF_WxFk final : public TF_ScanPay
{
    Q_OBJECT
public:
    explicit TF_WxFk(const ScanRequest &request, QWidget *parent = nullptr);
};

// Opens the dialog of the request's channel; true with the order id once the part is paid.
bool RunScanPay(QWidget *parent, const ScanRequest &request, QString &orderId);
