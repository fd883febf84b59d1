/*
 * Edits one count card type (a name, a price and a number of uses) with the same hidden id field,
 * Enter chain and save-on-last-field pattern as the discount-level editor; setEditing disables the
 * id field to mark modify.
 */
#include "members/ui/TFhyksz_jck.h"

#include "platform/msg/Msg.h"

#include "ui_TFhyksz_jck.h"

TFhyksz_jck::TFhyksz_jck(const QString &newId, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFhyksz_jck>())
{
    ui->setupUi(this);
    ui->Label1->hide();
    ui->Edit1->hide();
    ui->Edit1->setText(newId);
    connect(ui->Button1, &QPushButton::clicked, this, &TFhyksz_jck::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Edit2, &QLineEdit::returnPressed, ui->dxCurrencyEdit1, qOverload<>(&QWidget::setFocus));
    // The hasFocus test keeps a focus loss from moving on; only Enter does.
    connect(ui->dxCurrencyEdit1, &QAbstractSpinBox::editingFinished, this, [this] {
        if (ui->dxCurrencyEdit1->hasFocus()) ui->dxCurrencyEdit2->setFocus();
    });
    connect(ui->dxCurrencyEdit2, &QAbstractSpinBox::editingFinished, this, [this] {
        if (ui->dxCurrencyEdit2->hasFocus()) Button1Click();
    });
}

TFhyksz_jck::~TFhyksz_jck() = default;

void TFhyksz_jck::setEditing(const DegreeEntry &e)
{
    ui->Edit1->setText(e.id);
    ui->Edit1->setEnabled(false);
    ui->Edit2->setText(e.name);
    ui->dxCurrencyEdit1->setValue(e.price);
    ui->dxCurrencyEdit2->setValue(e.uses);
    setWindowTitle(CardTypeText::DegreeEdit);
}

void TFhyksz_jck::Button1Click()
{
    const DegreeEntry e{ui->Edit1->text(), ui->Edit2->text(), ui->dxCurrencyEdit1->value(),
                        int(ui->dxCurrencyEdit2->value())};
    if (const CardCheck c = CheckDegree(e); !c) {
        Msg::Info(c.message);
        // Every refusal focuses the name field, whichever field failed.
        ui->Edit2->setFocus();
        return;
    }
    if (SaveDegree(e, ui->Edit1->isEnabled()))
        accept();
}
