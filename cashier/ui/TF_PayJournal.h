#pragma once
// TF_PayJournal ("未结扫码支付"): the scan-to-pay orders that no saved bill carries, shown
// to the cashier when the program starts. The cashier checks each with the payment service,
// books or refunds it, then marks it settled ("已处理"), which takes it out of the journal.

#include "cashier/logic/PayJournal.h"

#include <QDialog>

#include <memory>

class QListWidget;
class QPushButton;

namespace Ui {
class TF_PayJournal;
}

class TF_PayJournal : public QDialog
{
    Q_OBJECT

public:
    explicit TF_PayJournal(const QList<PaidOrder> &orders, QWidget *parent = nullptr);
    ~TF_PayJournal() override;

    QListWidget *ListBox1() const;
    QPushButton *Button1() const;   // 已处理
    QPushButton *Button2() const;   // 关闭

public slots:
    void Button1Click();

private:
    std::unique_ptr<Ui::TF_PayJournal> ui;
    QList<PaidOrder> m_orders;
};

// Shows the unsettled orders when there are any; an unreadable journal is said so.
void ShowUnsettledPayments(QWidget *parent);
