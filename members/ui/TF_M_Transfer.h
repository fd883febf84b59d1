#pragma once
// TF_M_Transfer ("会员转帐"): moves stored value from the member shown to another member with
// a stored-value card. The target is found by card number, name or shorthand; several
// matches open a chooser panel. The server moves the amount only when the source still
// holds it.

#include "members/logic/MemberChanges.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TF_M_Transfer;
}

class TF_M_Transfer : public QDialog
{
    Q_OBJECT

public:
    explicit TF_M_Transfer(const MemberFigures &source, QWidget *parent = nullptr);
    ~TF_M_Transfer() override;

    QString hykh() const { return m_hykh; }       // the chosen target; '' = none
    Currency Out_knje() const { return m_source.balance; }
    Currency In_knje() const { return m_inKnje; }

    QLabel *sourceLabel(int i) const;   // card, name, stored-value type, balance, balance again
    QLabel *targetLabel(int i) const;   // name, stored-value type, balance
    QLineEdit *Edit1() const;           // target card
    QLineEdit *Edit2() const;           // remark
    QDoubleSpinBox *dxCurrencyEdit1() const;   // amount
    QPushButton *Button1() const;       // 确定
    QPushButton *Button2() const;       // 取消
    QPushButton *Button3() const;       // search
    QFrame *Panel1() const;             // the chooser
    HouseGrid *DBGridEh1() const;
    QPushButton *Button4() const;       // chooser 确定
    QPushButton *Button5() const;       // chooser 取消

public slots:
    void Button3Click();   // search the target
    void Button1Click();   // check, confirm, transfer

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void takeCurrentRow();
    void clearTarget();
    void closePanel();
    void onFocusChanged(QWidget *old, QWidget *now);

    std::unique_ptr<Ui::TF_M_Transfer> ui;
    MemberFigures m_source;
    QString m_hykh;
    Currency m_inKnje;
    TClientDataSet CDS_Hy;
    QMetaObject::Connection m_focusWatch;
};
