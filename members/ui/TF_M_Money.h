#pragma once
// TF_M_Money ("会员交费"): a member pays for stored value (page "1") or for uses of the count
// card (page "2"). The dialog finds the member itself or is filled by its opener, computes
// what goes onto the card, asks for the confirmation, sends the top-up and then prints the
// ticket and sends the SMS with the figures the server holds afterwards.

#include "members/logic/TopUp.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace Ui {
class TF_M_Money;
}

class TF_M_Money : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ShortHeight = 310;
    static constexpr int TallHeight = 435;   // with the member's past top-ups

    explicit TF_M_Money(QWidget *parent = nullptr);
    ~TF_M_Money() override;

    // Shows the member; a member with neither card is refused with the message (nothing
    // else changes) and false.
    bool ShowMember(const TopUpMember &m);
    // The search of the field Edit1 (its button, or Enter).
    void Search();
    // 保存.
    void Save();
    // Esc: closes the member chooser when it is open, else the dialog.
    void reject() override;

    QString hykh() const { return m_hykh; }
    QLineEdit *Edit1() const;          // card number / search
    QPushButton *SpeedButton1() const; // search
    QLabel *Label_Name() const;
    QLabel *Label_Money() const;       // balance
    QLabel *Label_Degree() const;      // uses left
    QLabel *Label_Bank() const;        // the stored-value type's terms
    QLabel *Label_DegreeCard() const;  // the count type's terms
    QRadioButton *RadioButton1() const;   // 储值卡交费
    QRadioButton *RadioButton2() const;   // 计次卡交费
    QStackedWidget *Notebook1() const;
    QLineEdit *dxCurrencyEdit1() const;   // paid (stored value)
    QLineEdit *dxCurrencyEdit2() const;   // stored
    QLineEdit *Edit2() const;             // remark (stored value)
    QLineEdit *dxCurrencyEdit3() const;   // paid (uses)
    QLineEdit *dxCurrencyEdit4() const;   // uses
    QLineEdit *Edit3() const;             // remark (uses)
    QCheckBox *CheckBox1() const;         // 显示该会员交费记录
    QPushButton *Button1() const;         // 保存
    QPushButton *Button2() const;         // 取消
    HouseGrid *DBGridEh1() const;         // past top-ups
    QFrame *Panel1() const;               // member chooser
    HouseGrid *DBGridEh2() const;         // its grid
    QPushButton *Button3() const;         // its 确定
    QPushButton *Button4() const;         // its 取消

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHistory(bool on);
    void loadHistory();
    void choose();
    void closeChooser();
    void followPaid();
    void followCountPaid();
    void focusField(TopUpKind kind, TopUpCheck::Field field);
    bool isAmountField(QObject *o) const;
    bool enterPressed(QObject *watched);
    TopUpEntry entry() const;

    std::unique_ptr<Ui::TF_M_Money> ui;
    QString m_hykh;
    Currency m_knje;
    int m_hy_cs = 0;
    QString m_lxdh;
    Currency m_cz_je = Currency::fromInt(1);
    DegreeTerms m_jc;
    TClientDataSet CDS_Hy, CDS_Jfjl;
    QMetaObject::Connection m_focusWatch;
};
