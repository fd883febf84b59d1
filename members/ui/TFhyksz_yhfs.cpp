/*
 * Edits one stored-value card type whose class is picked by two radio buttons: 1 for the first, 2
 * for the second. The notebook page shown follows that choice. Like the other editors, it keeps
 * the id in a hidden field whose disabled state, set by setEditing, means modify. It closes with
 * OK only after SaveBank succeeded.
 */
#include "members/ui/TFhyksz_yhfs.h"

#include "platform/msg/Msg.h"

#include "ui_TFhyksz_yhfs.h"

TFhyksz_yhfs::TFhyksz_yhfs(const QString &newId, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFhyksz_yhfs>())
{
    ui->setupUi(this);
    ui->Label1->hide();
    ui->Edit1->hide();
    ui->Edit1->setText(newId);
    ui->Notebook1->setCurrentIndex(0);
    // toggled fires both when RadioButton1 turns on and when it turns off, so the page tracks
    // either choice.
    connect(ui->RadioButton1, &QRadioButton::toggled, this, [this](bool on) { ui->Notebook1->setCurrentIndex(on ? 0 : 1); });
    connect(ui->Button1, &QPushButton::clicked, this, &TFhyksz_yhfs::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the name jumps to the first amount field of whichever page is shown.
    connect(ui->Edit2, &QLineEdit::returnPressed, this, [this] {
        if (ui->Notebook1->currentIndex() == 0)
            ui->dxCurrencyEdit1->setFocus();
        else
            ui->dxCurrencyEdit2->setFocus();
    });
    connect(ui->dxCurrencyEdit2, &QAbstractSpinBox::editingFinished, this, [this] {
        if (ui->dxCurrencyEdit2->hasFocus()) ui->dxCurrencyEdit3->setFocus();
    });
    // Enter on the last field of the page shown saves.
    for (QDoubleSpinBox *last : {ui->dxCurrencyEdit1, ui->dxCurrencyEdit3})
        connect(last, &QAbstractSpinBox::editingFinished, this, [this, last] {
            if (last->hasFocus()) Button1Click();
        });
}

TFhyksz_yhfs::~TFhyksz_yhfs() = default;

void TFhyksz_yhfs::setEditing(const BankEntry &e)
{
    ui->Edit1->setText(e.id);
    ui->Edit1->setEnabled(false);
    ui->Edit2->setText(e.name);
    // Class 2 picks the second button; any other value falls back to the first.
    if (e.cardClass == 2)
        ui->RadioButton2->setChecked(true);
    else
        ui->RadioButton1->setChecked(true);
    ui->dxCurrencyEdit1->setValue(e.percent);
    ui->dxCurrencyEdit2->setValue(e.threshold);
    ui->dxCurrencyEdit3->setValue(e.credit);
    setWindowTitle(CardTypeText::BankEdit);
}

void TFhyksz_yhfs::Button1Click()
{
    // A factor of 0 would store nothing on a top-up.
    if (ui->dxCurrencyEdit1->value() == 0)
        ui->dxCurrencyEdit1->setValue(1);
    // The class is 0 only if neither button is checked.
    const int cls = ui->RadioButton1->isChecked() ? 1 : ui->RadioButton2->isChecked() ? 2 : 0;
    const BankEntry e{ui->Edit1->text(), ui->Edit2->text(), cls, ui->dxCurrencyEdit1->value(),
                      ui->dxCurrencyEdit2->value(), ui->dxCurrencyEdit3->value()};
    if (const CardCheck c = CheckBank(e); !c) {
        Msg::Info(c.message);
        ui->Edit2->setFocus();
        return;
    }
    if (SaveBank(e, ui->Edit1->isEnabled()))
        accept();
}
