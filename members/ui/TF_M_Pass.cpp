/*
 * Prompts for a member's password. Button1Click, from the button or Enter in the field, passes the
 * member id and the entry to VerifyMemberPass and accepts only on a match. A wrong entry shows a
 * message, while a failed check only refocuses the field with the text selected for retyping.
 * done() clears the entry on every close.
 */
#include "members/ui/TF_M_Pass.h"

#include "members/logic/MemberSearch.h"
#include "platform/msg/Msg.h"

#include "ui_TF_M_Pass.h"

TF_M_Pass::TF_M_Pass(const QString &M_id, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_M_Pass>()), m_id(M_id)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_M_Pass"));
    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_Pass::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Edit1, &QLineEdit::returnPressed, this, &TF_M_Pass::Button1Click);
}

TF_M_Pass::~TF_M_Pass() = default;

QLineEdit *TF_M_Pass::Edit1() const { return ui->Edit1; }
QPushButton *TF_M_Pass::Button1() const { return ui->Button1; }
QPushButton *TF_M_Pass::Button2() const { return ui->Button2; }

void TF_M_Pass::Button1Click()
{
    switch (VerifyMemberPass(m_id, ui->Edit1->text())) {
    case PassCheck::Match:
        accept();
        return;
    case PassCheck::Wrong:
        Msg::Info(MemberText::WrongPassword);
        break;
    case PassCheck::Failed:   // the gateway has said why
        break;
    }
    ui->Edit1->setFocus();
    ui->Edit1->selectAll();
}

void TF_M_Pass::done(int r)
{
    ui->Edit1->clear();   // the entry does not outlive the prompt
    QDialog::done(r);
}

bool AskMemberPass(QWidget *parent, const QString &M_id)
{
    TF_M_Pass prompt(M_id, parent);
    // The result is true only through the accept() that Button1Click reaches on a match; 取消 or Esc
    // give false.
    return prompt.exec() == QDialog::Accepted;
}
