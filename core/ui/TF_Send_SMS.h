#pragma once
// TF_Send_SMS ("发送短信"): one SMS to one member, shown before a notification goes out.
// 发送(F5) checks the text, sends it (content check, send, log) and closes with OK;
// 取消(Esc) closes without sending. "不再显示该窗口" writes "SysSetup.ini" [SMS] SMS_Send.

#include "core/logic/sms/SendSms.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TF_Send_SMS;
}

// --- the window ---

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;

class TF_Send_SMS : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Send_SMS(QWidget *parent = nullptr);
    ~TF_Send_SMS() override;

    // The kind of SMS (what the log's bz gets); the original kept it in the window's Hint.
    void setKind(const QString &kind) { m_kind = kind; }
    QString kind() const { return m_kind; }
    void setMember(const QString &cardNo, const QString &name, const QString &phone);
    void setText(const QString &text);
    // True after 发送(F5) sent a message that the gateway accepted.
    bool accepted() const { return m_accepted; }

    QLabel *Label2() const;          // card number
    QLabel *Label4() const;          // member name
    QLineEdit *AdvEdit1() const;     // phone
    QPlainTextEdit *Memo1() const;   // text
    QLabel *Label8() const;          // counter
    QPushButton *Button1() const;    // 发送(F5)
    QPushButton *Button2() const;    // 取消(Esc)
    QCheckBox *CheckBox1() const;    // 不再显示该窗口

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TF_Send_SMS> ui;
    QString m_kind;
    bool m_accepted = false;
};

// How SMS_Send_ts runs the window modally (tests install their own; empty: exec()).
// Returns the previous runner.
using SendSmsDialogRunner = std::function<int(TF_Send_SMS &)>;
SendSmsDialogRunner SetSendSmsDialogRunner(SendSmsDialogRunner runner);
int RunSendSmsDialog(TF_Send_SMS &window);
