#include "core/TF_Send_SMS.h"

#include "core/U_Public.h"
#include "core/U_SMS.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/Msg.h"

#include "ui_TF_Send_SMS.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace SendSmsText {

QString illegalChar(QChar c)
{
    return QStringLiteral("短信内容中存在非法字符“%1”，请修改后再保存！").arg(c);
}

QString counter(const QString &text)
{
    return QStringLiteral("您还可以输入%1个字").arg(60 - int(text.trimmed().size()));
}

} // namespace SendSmsText

SmsTextCheck CheckSmsText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {SendSmsText::EmptyText, -1};
    for (QChar c : SendSmsText::IllegalChars) {
        const int at = int(text.indexOf(c));
        if (at >= 0)
            return {SendSmsText::illegalChar(c), at};
    }
    return {};
}

namespace {

// failure null: a failing server call shows its message; otherwise nothing is shown and the
// first failure stops the send with its text there.
bool sendAndLog(const QString &Tel, const QString &Content, const QString &Bz, QString &result, QString *failure)
{
    const QString phone = Tel.trimmed();
    const QString text = Content.trimmed();
    int code = -1;
    QString reason;
    const int check = failure ? SMS_CheckContent(text, reason, *failure) : SMS_CheckContent(text, reason);
    if (failure && !failure->isEmpty())
        return false;
    if (check != 0) {
        result = check == 10054 ? SendSmsText::NotSignedOn : reason;
    } else {
        QString failed;
        code = SMS_Send(phone, text, failed, result);
    }
    TUpdate_SMS row;
    row.Tel = phone;
    row.nr = text;
    row.zt = result;
    row.sl = 1;
    row.bz = Bz;
    if (failure)
        Update_SMS(row, *failure);
    else
        Update_SMS(row);
    return check == 0 && code == 0;
}

} // namespace

bool SendSms(const QString &Tel, const QString &Content, const QString &Bz)
{
    QString result;
    return sendAndLog(Tel, Content, Bz, result, nullptr);
}

bool SendSms(const QString &Tel, const QString &Content, const QString &Bz, QString &zt, QString &failure)
{
    zt.clear();
    failure.clear();
    return sendAndLog(Tel, Content, Bz, zt, &failure);
}

namespace {
SendSmsDialogRunner g_runner;
}

SendSmsDialogRunner SetSendSmsDialogRunner(SendSmsDialogRunner runner)
{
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
    setFixedSize(size());
    connect(ui->Button1, &QPushButton::clicked, this, &TF_Send_SMS::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_Send_SMS::Button2Click);
    connect(ui->AdvEdit1, &QLineEdit::returnPressed, ui->Memo1, [this] { ui->Memo1->setFocus(); });
    connect(ui->Memo1, &QPlainTextEdit::textChanged, this,
            [this] { ui->Label8->setText(SendSmsText::counter(ui->Memo1->toPlainText())); });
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
        if (check.selectStart >= 0) {
            QTextCursor cursor = ui->Memo1->textCursor();
            cursor.setPosition(check.selectStart);
            cursor.setPosition(check.selectStart + 1, QTextCursor::KeepAnchor);
            ui->Memo1->setTextCursor(cursor);
        }
        return;
    }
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
