#pragma once
// TF_Integral_Add ("会员积分增加") and TF_Integral_Dec ("会员积分减少"): the same dialog
// twice, raising or lowering the points of the member shown by hand. The server changes the
// points by the difference (never below 0 on what the member holds then) and keeps a row of
// the points ledger for each change.

#include "members/logic/MemberChanges.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Ui {
class TF_Integral;
}

class TF_Integral : public QDialog
{
    Q_OBJECT

public:
    ~TF_Integral() override;

    int hyjf() const { return m_member.points; }
    bool decrease() const { return m_decrease; }
    int remaining() const { return m_remaining; }   // the server's figure after a save

    QLabel *infoLabel(int i) const;   // card, name, consumption, points
    QSpinBox *SpinEdit1() const;      // the increase or decrease
    QLineEdit *Edit1() const;         // remaining points (read-only)
    QLineEdit *Edit2() const;         // remark
    QPushButton *Button1() const;     // 保存(F5)
    QPushButton *Button2() const;     // 退出(Esc)

public slots:
    void Button1Click();

protected:
    TF_Integral(const MemberFigures &member, bool decrease, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showRemaining();

    std::unique_ptr<Ui::TF_Integral> ui;
    MemberFigures m_member;
    bool m_decrease;
    int m_remaining = 0;
};

class TF_Integral_Add : public TF_Integral
{
    Q_OBJECT
public:
    explicit TF_Integral_Add(const MemberFigures &member, QWidget *parent = nullptr) : TF_Integral(member, false, parent) {}
};

class TF_Integral_Dec : public TF_Integral
{
    Q_OBJECT
public:
    explicit TF_Integral_Dec(const MemberFigures &member, QWidget *parent = nullptr) : TF_Integral(member, true, parent) {}
};
