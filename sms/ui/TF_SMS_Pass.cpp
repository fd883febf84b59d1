/*
 * Changes the gateway password: Enter steps from the old field to the new one, then to the
 * confirmation, then clicks 确认修改. Button1Click hands the three texts to ChangeSmsPassword and
 * closes with accept only when it reports a change; otherwise it puts the focus on the field it
 * names.
 */
#include "sms/ui/TF_SMS_Pass.h"

#include "sms/logic/SmsCentre.h"

#include "ui_TF_SMS_Pass.h"

TF_SMS_Pass::TF_SMS_Pass(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui(std::make_unique<Ui::TF_SMS_Pass>())
{
    ui->setupUi(this);
    connect(ui->Edit3, &QLineEdit::returnPressed, ui->Edit4, qOverload<>(&QWidget::setFocus));
    connect(ui->Edit4, &QLineEdit::returnPressed, ui->Edit5, qOverload<>(&QWidget::setFocus));
    // click() emits clicked, so Enter takes the same path as the mouse.
    connect(ui->Edit5, &QLineEdit::returnPressed, ui->Button1, &QPushButton::click);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_SMS_Pass::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TF_SMS_Pass::~TF_SMS_Pass() = default;

QLineEdit *TF_SMS_Pass::Edit3() const { return ui->Edit3; }
QLineEdit *TF_SMS_Pass::Edit4() const { return ui->Edit4; }
QLineEdit *TF_SMS_Pass::Edit5() const { return ui->Edit5; }
QPushButton *TF_SMS_Pass::Button1() const { return ui->Button1; }

void TF_SMS_Pass::Button1Click()
{
    const SmsPassChange change = ChangeSmsPassword(ui->Edit3->text(), ui->Edit4->text(), ui->Edit5->text());
    if (change.changed) {
        accept();
        return;
    }
    // Any other focus value leaves the focus where it is, and the dialog stays open.
    if (change.focus == SmsPassFocus::Old)
        ui->Edit3->setFocus();
    else if (change.focus == SmsPassFocus::New)
        ui->Edit4->setFocus();
}
