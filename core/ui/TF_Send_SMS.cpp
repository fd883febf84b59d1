/*
 * Runs the one-member SMS window. The caller fills the member fields and the text, and the counter
 * label follows every edit of the text. 发送 checks the text with CheckSmsText, then sends it with
 * SendSms and accepts. RunSendSmsDialog runs the window modally through a process-wide runner when
 * one is set. F5 and Esc work both in the window and through filters on the phone and text fields.
 */
#include "core/ui/TF_Send_SMS.h"

#include "core/logic/session/Folders.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"

#include "ui_TF_Send_SMS.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace {
// Empty until a runner is installed; after that, RunSendSmsDialog uses it for any window instead
// of exec().
SendSmsDialogRunner g_runner;
}

SendSmsDialogRunner SetSendSmsDialogRunner(SendSmsDialogRunner runner)
{
    // Handing back the old runner lets the caller restore it afterwards, for example a test
    // putting back an empty one.
    SendSmsDialogRunner previous = std::move(g_runner);
    g_runner = std::move(runner);
    return previous;
}

int RunSendSmsDialog(TF_Send_SMS &window)
{
    return g_runner ? g_runner(window) : window.exec();
}

TF_Send_SMS::TF_Send_SMS(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_Send_SMS>())
{
    ui->setupUi(this);
    // Fixes the window at the size the form was laid out with.
    setFixedSize(size());
    connect(ui->Button1, &QPushButton::clicked, this, &TF_Send_SMS::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_Send_SMS::Button2Click);
    connect(ui->AdvEdit1, &QLineEdit::returnPressed, ui->Memo1, [this] { ui->Memo1->setFocus(); });
    connect(ui->Memo1, &QPlainTextEdit::textChanged, this,
            [this] { ui->Label8->setText(SendSmsText::counter(ui->Memo1->toPlainText())); });
    // Written at once on every toggle, not when the window closes, so 取消 keeps the choice.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [](bool on) {
        IniFile ini(DataFile(QStringLiteral("SysSetup.ini")));
        ini.writeBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), on);
    });
    // The window sees F5 first, whichever field has the focus.
    ui->AdvEdit1->installEventFilter(this);
    ui->Memo1->installEventFilter(this);
}

TF_Send_SMS::~TF_Send_SMS() = default;

void TF_Send_SMS::setMember(const QString &cardNo, const QString &name, const QString &phone)
{
    ui->Label2->setText(cardNo);
    ui->Label4->setText(name);
    ui->AdvEdit1->setText(phone);
}

void TF_Send_SMS::setText(const QString &text)
{
    ui->Memo1->setPlainText(text);
}

QLabel *TF_Send_SMS::Label2() const { return ui->Label2; }
QLabel *TF_Send_SMS::Label4() const { return ui->Label4; }
QLineEdit *TF_Send_SMS::AdvEdit1() const { return ui->AdvEdit1; }
QPlainTextEdit *TF_Send_SMS::Memo1() const { return ui->Memo1; }
QLabel *TF_Send_SMS::Label8() const { return ui->Label8; }
QPushButton *TF_Send_SMS::Button1() const { return ui->Button1; }
QPushButton *TF_Send_SMS::Button2() const { return ui->Button2; }
QCheckBox *TF_Send_SMS::CheckBox1() const { return ui->CheckBox1; }

void TF_Send_SMS::Button1Click()
{
    const QString text = ui->Memo1->toPlainText();
    const SmsTextCheck check = CheckSmsText(text);
    if (!check.ok()) {
        Msg::Info(check.message);
        ui->Memo1->setFocus();
        // A negative selectStart means the check named no character. Otherwise the one offending
        // character is selected: a start of 12 selects 12..13.
        if (check.selectStart >= 0) {
            QTextCursor cursor = ui->Memo1->textCursor();
            cursor.setPosition(check.selectStart);
            cursor.setPosition(check.selectStart + 1, QTextCursor::KeepAnchor);
            ui->Memo1->setTextCursor(cursor);
        }
        return;
    }
    // accepted() reports the gateway's answer; the dialog accepts whether or not the send
    // succeeded.
    m_accepted = SendSms(ui->AdvEdit1->text(), text, m_kind);
    accept();
}

void TF_Send_SMS::Button2Click()
{
    reject();
}

void TF_Send_SMS::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        ui->Button1->click();
        return;
    }
    QDialog::keyPressEvent(event);   // Esc rejects
}

bool TF_Send_SMS::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the field from handling F5 or Esc itself; here Esc rejects directly.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F5) {
            ui->Button1->click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
