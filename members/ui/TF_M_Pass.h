#pragma once
// TF_M_Pass ("请输入会员密码"): asks for the password of a member who has one before the
// cashier goes on. The server checks the entry; the till never holds the password. Each
// wrong entry is answered only after the server's pause, so entries cannot be tried quickly.

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class TF_M_Pass;
}

class TF_M_Pass : public QDialog
{
    Q_OBJECT

public:
    explicit TF_M_Pass(const QString &M_id, QWidget *parent = nullptr);
    ~TF_M_Pass() override;

    QLineEdit *Edit1() const;
    QPushButton *Button1() const;   // 确定
    QPushButton *Button2() const;   // 取消

public slots:
    void Button1Click();   // OK only after a matching entry

protected:
    void done(int r) override;

private:
    std::unique_ptr<Ui::TF_M_Pass> ui;
    QString m_id;
};

// Asks for the password of member M_id; true when it was entered correctly.
bool AskMemberPass(QWidget *parent, const QString &M_id);
