#pragma once
// TF_Send_SMS ("发送短信"): one SMS to one member, shown before a notification goes out.
// 发送(F5) checks the text, sends it (content check, send, log) and closes with OK;
// 取消(Esc) closes without sending. "不再显示该窗口" writes "SysSetup.ini" [SMS] SMS_Send.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TF_Send_SMS;
}

namespace SendSmsText {
inline const QString Caption = QStringLiteral("发送短信");
inline const QString EmptyText = QStringLiteral("短信内容不能为空,请重新输入！");
inline const QString NotSignedOn = QStringLiteral("用户未登录！");
inline const QString IllegalChars = QStringLiteral("#%&[]");   // refused, tested in this order
QString illegalChar(QChar c);       // "短信内容中存在非法字符“#”，请修改后再保存！"
QString counter(const QString &text);   // "您还可以输入" + (60 - trimmed length) + "个字"
}

// --- the window's logic ---

// The checks of 发送(F5) on the text as typed: not blank, then no "#", "%", "&", "[", "]"
// (the first of those present, in that order). selectStart: where the refused character
// first occurs in the text (one character to select), -1 for a blank text.
struct SmsTextCheck
{
    QString message;   // empty: the text may be sent
    int selectStart = -1;
    bool ok() const { return message.isEmpty(); }
};
SmsTextCheck CheckSmsText(const QString &text);

// The content check, then the send when the gateway allows the text; either way one row in
// SMS_Record with the result text. True when the gateway accepted the message (code 0).
bool SendSms(const QString &Tel, const QString &Content, const QString &Bz);
// The same without any message: zt gets the result text logged; a server call that fails
// (reading the settings, writing the log row) stops it with its text in `failure`.
bool SendSms(const QString &Tel, const QString &Content, const QString &Bz, QString &zt, QString &failure);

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
