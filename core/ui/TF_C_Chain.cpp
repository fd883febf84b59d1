/*
 * Branch editor dialog: saving validates with CheckChainEntry, writes with SaveChain and records
 * whether a write happened, while Enter moves focus down the fields. Whether Edit1 is enabled
 * tells adding from editing.
 */
#include "core/ui/TF_C_Chain.h"

#include "platform/msg/Msg.h"

#include "ui_TF_C_Chain.h"

#include <QLineEdit>

TF_C_Chain::TF_C_Chain(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_C_Chain>())
{
    ui->setupUi(this);
    // Public aliases of the form's fields, read by callers after the dialog closes.
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    connect(ui->Button1, &QPushButton::clicked, this, &TF_C_Chain::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_C_Chain::Button2Click);
    // Enter walks down the fields; in the last one it saves.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Edit2->setFocus(); });
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { Edit3->setFocus(); });
    connect(Edit3, &QLineEdit::returnPressed, this, [this] { Edit4->setFocus(); });
    connect(Edit4, &QLineEdit::returnPressed, ui->Button1, &QPushButton::click);
}

TF_C_Chain::~TF_C_Chain() = default;

void TF_C_Chain::setEditing(const ChainEntry &entry)
{
    setWindowTitle(ChainText::EditCaption);
    Edit1->setText(entry.id);
    Edit2->setText(entry.name);
    Edit3->setText(entry.tel);
    Edit4->setText(entry.address);
    // The disabled number also marks edit mode: Button1Click passes Edit1->isEnabled() to
    // SaveChain.
    Edit1->setEnabled(false);
}

ChainEntry TF_C_Chain::entry() const
{
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text()};
}

void TF_C_Chain::Button1Click()
{
    const ChainEntry e = entry();
    const ChainCheck check = CheckChainEntry(e);
    if (check.focus != ChainCheck::Field::None) {
        Msg::Info(check.message);
        (check.focus == ChainCheck::Field::Number ? Edit1 : Edit2)->setFocus();
        return;
    }
    const ChainSave saved = SaveChain(e, Edit1->isEnabled());
    // NotChecked keeps the dialog open with nothing more done here.
    if (saved == ChainSave::NotChecked)
        return;
    // A used number keeps the dialog open so another can be typed.
    if (saved == ChainSave::NumberUsed) {
        Edit1->setFocus();
        return;
    }
    // A refused write has shown the gateway's message; the list is reloaded either way.
    m_written = saved == ChainSave::Written;
    accept();
}

void TF_C_Chain::Button2Click() { reject(); }
