/*
 * Lets the signed-on operator change their own password using three fields: the old password, the
 * new one and the new one again. Enter moves through the fields and ends in Button1Click.
 * Button1Click compares the two new entries and asks the server either to change the password or
 * only to check the old one. On a failure it sends focus back to the field at fault.
 */
#include "core/ui/TFxgmm.h"

#include "core/logic/admin/Operators.h"
#include "platform/msg/Msg.h"

#include "ui_TFxgmm.h"

#include <QShortcut>

TFxgmm::TFxgmm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFxgmm>())
{
    ui->setupUi(this);
    Label5 = ui->Label5;
    connect(ui->Button1, &QPushButton::clicked, this, &TFxgmm::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFxgmm::Button2Click);
    connect(ui->Edit1, &QLineEdit::returnPressed, this, [this] { ui->Edit2->setFocus(); });
    connect(ui->Edit2, &QLineEdit::returnPressed, this, [this] { ui->Edit3->setFocus(); });
    connect(ui->Edit3, &QLineEdit::returnPressed, this, &TFxgmm::Button1Click);
    // The shortcuts are parented to the dialog, so they are destroyed with it and act only while
    // its window is active.
    connect(new QShortcut(Qt::Key_F5, this), &QShortcut::activated, this, &TFxgmm::Button1Click);
    connect(new QShortcut(Qt::Key_F4, this), &QShortcut::activated, this, &TFxgmm::Button2Click);
}

TFxgmm::~TFxgmm() = default;

void TFxgmm::Button1Click()
{
    // The old password is judged first; only then may the new one and its confirmation
    // disagree. Typed as entered: a blank in a new password is part of it.
    const bool confirmed = ui->Edit2->text() == ui->Edit3->text();
    const PasswordChange outcome =
        confirmed ? ChangeOwnPassword(ui->Edit1->text(), ui->Edit2->text()) : CheckOwnPassword(ui->Edit1->text());
    switch (outcome) {
    case PasswordChange::Changed:
        // When the entries differ only CheckOwnPassword ran, so Changed here means the old
        // password passed. The user is sent back to type the new one again.
        if (!confirmed) {
            Msg::Info(OperatorText::NewPasswordsDiffer);
            ui->Edit2->setFocus();
            ui->Edit2->selectAll();
            return;
        }
        Msg::Info(OperatorText::PasswordChanged);
        // The dialog closes with Accepted only after a confirmed change that the server accepted.
        accept();
        break;
    case PasswordChange::OldPasswordWrong:
        Msg::Info(OperatorText::OldPasswordWrong);
        ui->Edit1->setFocus();
        ui->Edit1->selectAll();
        break;
    case PasswordChange::Failed:
        // Failed leaves the fields and the focus as they are.
        Msg::Info(OperatorText::PasswordFailed);
        break;
    }
}

void TFxgmm::Button2Click() { reject(); }
