/*
 * Asks for confirmation before a payment and offers a checkbox for printing the ticket. The tick
 * starts from the settings file. It is written back there on every toggle, so a change persists
 * even when the dialog is cancelled. PaymentQuestion builds the usual question text.
 * ConfirmPayment runs the dialog modally and reports both the answer and the tick.
 */
#include "members/ui/TFhint.h"

#include "core/logic/session/Folders.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextFormat.h"

#include "ui_TFhint.h"

namespace {
const QString Section = QStringLiteral("member");
const QString PrintKey = QStringLiteral("print_xp");

// The path is looked up through DataFile on every call instead of being cached.
QString settingsFile() { return DataFile(QStringLiteral("Sys_Setup.ini")); }
}

TFhint::TFhint(const QString &question, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFhint>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Fhint"));
    ui->Label1->setText(question);
    // When the key is missing the box starts unticked.
    ui->CheckBox1->setChecked(IniFile(settingsFile()).readBool(Section, PrintKey, false));
    // Each toggle opens the file, writes the key and saves it straight away, with no need to close
    // the dialog first.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [](bool on) {
        IniFile ini(settingsFile());
        ini.writeBool(Section, PrintKey, on);
        ini.save();
    });
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFhint::~TFhint() = default;

QLabel *TFhint::Label1() const { return ui->Label1; }
QCheckBox *TFhint::CheckBox1() const { return ui->CheckBox1; }
QPushButton *TFhint::Button1() const { return ui->Button1; }
QPushButton *TFhint::Button2() const { return ui->Button2; }

bool TFhint::printTicket() const { return ui->CheckBox1->isChecked(); }

QString PaymentQuestion(Currency amount)
{
    // The amount is formatted by TextFormat::money2 before being placed in the question.
    return QStringLiteral("交费金额为：%1元。是否确定本次收费？").arg(TextFormat::money2(amount));
}

bool ConfirmPayment(QWidget *parent, const QString &question, bool *printTicket)
{
    TFhint hint(question, parent);
    const bool ok = hint.exec() == QDialog::Accepted;
    // On cancel the caller is told not to print, even if the box is ticked.
    if (printTicket)
        *printTicket = ok && hint.printTicket();
    return ok;
}
