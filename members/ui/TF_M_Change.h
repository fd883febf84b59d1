#pragma once
// TF_M_Change ("会员换卡"): gives the member shown a new card number. The server refuses a
// number that a member or a sub card already has and moves every record of the member to
// the new number. With ID cards in use ("Use_ID") the "ID" button takes the new card's
// inner number as well.

#include "members/logic/MemberChanges.h"

#include <QDialog>

#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TF_M_Change;
}

class TF_M_Change : public QDialog
{
    Q_OBJECT

public:
    explicit TF_M_Change(const MemberFigures &member, QWidget *parent = nullptr);
    ~TF_M_Change() override;

    QString newCardNo() const;   // the new number, trimmed

    QLabel *infoLabel(int i) const;   // card, name, balance, points, old card
    QLineEdit *Edit1() const;         // new card number
    QLineEdit *Edit2() const;         // remark
    QLineEdit *Edit3() const;         // the ID card's inner number
    QPushButton *Button1() const;     // 确定
    QPushButton *Button2() const;     // 取消
    QPushButton *Button3() const;     // ID
    QFrame *Panel1() const;           // the inner-number panel
    QPushButton *Button4() const;     // 保存
    QPushButton *Button5() const;     // panel 取消

public slots:
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openIdPanel();
    void closeIdPanel(bool keep);

    std::unique_ptr<Ui::TF_M_Change> ui;
    MemberFigures m_member;
    QString m_innerBefore;   // the inner number when the panel opened
};
