/*
 * Edits one discount level, in add mode by default or in modify mode after setEditing. The hidden
 * id field carries either the new id or the row's id, and its enabled state tells SaveRebate
 * whether to add; setEditing disables it. Enter walks from the name through the rate and both
 * range fields and saves on the last one. Saving checks the entry, moves focus to a refused field,
 * and closes with OK only after SaveRebate succeeded.
 */
#include "members/ui/TFhyksz_hydj.h"

#include "platform/msg/Msg.h"

#include "ui_TFhyksz_hydj.h"

TFhyksz_hydj::TFhyksz_hydj(const QString &newId, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFhyksz_hydj>())
{
    ui->setupUi(this);
    ui->Label1->hide();
    ui->Edit1->hide();
    ui->Edit1->setText(newId);
    // The rate is a price factor, so 0.8 means paying 80 percent.
    ui->dxCurrencyEdit1->setToolTip(QStringLiteral("0.8为八折"));
    connect(ui->Button1, &QPushButton::clicked, this, &TFhyksz_hydj::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Enter walks the fields and saves on the last.
    connect(ui->Edit2, &QLineEdit::returnPressed, ui->dxCurrencyEdit1, qOverload<>(&QWidget::setFocus));
    // editingFinished also fires when the field loses focus; the hasFocus test lets only Enter
    // move on.
    connect(ui->dxCurrencyEdit1, &QAbstractSpinBox::editingFinished, this, [this] {
        if (ui->dxCurrencyEdit1->hasFocus()) ui->dxCurrencyEdit2->setFocus();
    });
    connect(ui->dxCurrencyEdit2, &QAbstractSpinBox::editingFinished, this, [this] {
        if (ui->dxCurrencyEdit2->hasFocus()) ui->dxCurrencyEdit3->setFocus();
    });
    connect(ui->dxCurrencyEdit3, &QAbstractSpinBox::editingFinished, this, [this] {
        if (ui->dxCurrencyEdit3->hasFocus()) Button1Click();
    });
}

TFhyksz_hydj::~TFhyksz_hydj() = default;

void TFhyksz_hydj::setEditing(const RebateEntry &e)
{
    ui->Edit1->setText(e.id);
    ui->Edit1->setEnabled(false);
    ui->Edit2->setText(e.name);
    ui->dxCurrencyEdit1->setValue(e.rate);
    ui->dxCurrencyEdit2->setValue(e.rangeStart);
    ui->dxCurrencyEdit3->setValue(e.rangeEnd);
    setWindowTitle(CardTypeText::RebateEdit);
}

void TFhyksz_hydj::Button1Click()
{
    const RebateEntry e{ui->Edit1->text(), ui->Edit2->text(), ui->dxCurrencyEdit1->value(),
                        ui->dxCurrencyEdit2->value(), ui->dxCurrencyEdit3->value()};
    if (const CardCheck c = CheckRebate(e); !c) {
        Msg::Info(c.message);
        // Name and rate failures focus their own fields; any other failure focuses the range start
        // field.
        QWidget *focus = c.field == CardCheck::Field::Name   ? static_cast<QWidget *>(ui->Edit2)
                         : c.field == CardCheck::Field::Rate ? static_cast<QWidget *>(ui->dxCurrencyEdit1)
                                                             : static_cast<QWidget *>(ui->dxCurrencyEdit2);
        focus->setFocus();
        return;
    }
    if (SaveRebate(e, ui->Edit1->isEnabled()))
        accept();
}
