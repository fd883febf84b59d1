#pragma once
// TF_C_Degree ("计次消费"): the uses a count-card member spends, with a remark. 确定 stores
// the use on the server, prints the count ticket, sends the consumption SMS and ends with OK;
// a refused save keeps the dialog open with its values. 取消 and Esc cancel. What the
// dialog decides lives in cashier/logic/CountUse.

#include "cashier/logic/CountUse.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TF_C_Degree;
}

class TF_C_Degree : public QDialog
{
    Q_OBJECT

public:
    // `member`: the card, name, count-card type, remaining uses, phone and sub card as the
    // cashier panel shows them; its count and remark are the dialog's.
    explicit TF_C_Degree(const CountUseRequest &member, QWidget *parent = nullptr);
    ~TF_C_Degree() override;

    // The uses the server left on the card after the stored use.
    int left() const { return m_left; }

    QLabel *Label(int n) const;          // 3 card, 5 name, 7 count-card type, 9 remaining uses
    QLineEdit *dxCurrencyEdit1() const;  // uses
    QLineEdit *Edit1() const;            // remark
    QPushButton *Button1() const;        // 确定
    QPushButton *Button2() const;        // 取消

public slots:
    void Button1Click();

private:
    std::unique_ptr<Ui::TF_C_Degree> ui;
    CountUseRequest m_member;
    int m_left = 0;
};
