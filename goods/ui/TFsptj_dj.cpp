/*
 * Edits either the discount rate or the price of one member level, chosen by two radio buttons
 * that enable only the matching field. The caller presets it with chooseRate or choosePrice and,
 * after acceptance, reads rateChosen and the matching value. save accepts only a rate from 0 to 1
 * inclusive or a price not below 0; otherwise it shows a message and focuses the bad field.
 */
#include "goods/ui/TFsptj_dj.h"

#include "goods/logic/PriceAdjust.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/DialogKeys.h"

#include "ui_TFsptj_dj.h"

TFsptj_dj::TFsptj_dj(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFsptj_dj>())
{
    ui->setupUi(this);
    // The price field stays disabled until the price option is chosen.
    ui->dxCurrencyEdit2->setEnabled(false);
    connect(ui->RadioButton1, &QRadioButton::clicked, this, [this] { choose(true); });
    connect(ui->RadioButton2, &QRadioButton::clicked, this, [this] { choose(false); });
    connect(ui->Button1, &QPushButton::clicked, this, &TFsptj_dj::save);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in either field goes to 保存, and Enter there presses it.
    EnterPresses({ui->Button1, ui->Button2});
    for (QDoubleSpinBox *e : {ui->dxCurrencyEdit1, ui->dxCurrencyEdit2})
        connect(e, &QAbstractSpinBox::editingFinished, this, [this, e] {
            // editingFinished also fires when focus leaves the field; the focus check makes only
            // Enter move to 保存.
            if (e->hasFocus())
                ui->Button1->setFocus();
        });
}

TFsptj_dj::~TFsptj_dj() = default;

void TFsptj_dj::choose(bool rate)
{
    (rate ? ui->RadioButton1 : ui->RadioButton2)->setChecked(true);
    ui->dxCurrencyEdit1->setEnabled(rate);
    ui->dxCurrencyEdit2->setEnabled(!rate);
    (rate ? ui->dxCurrencyEdit1 : ui->dxCurrencyEdit2)->setFocus();
}

void TFsptj_dj::chooseRate(Currency r)
{
    choose(true);
    ui->dxCurrencyEdit1->setValue(r.toDouble());
}

void TFsptj_dj::choosePrice(Currency p)
{
    choose(false);
    ui->dxCurrencyEdit2->setValue(p.toDouble());
}

bool TFsptj_dj::rateChosen() const { return ui->RadioButton1->isChecked(); }
Currency TFsptj_dj::rate() const { return Currency::fromDouble(ui->dxCurrencyEdit1->value()); }
Currency TFsptj_dj::price() const { return Currency::fromDouble(ui->dxCurrencyEdit2->value()); }

void TFsptj_dj::save()
{
    // For example 0.85 is accepted, while 1.2 or -0.1 is rejected and the dialog stays open.
    if (rateChosen() && (rate() < Currency() || rate() > Currency::fromInt(1))) {
        Msg::Info(PriceAdjustText::BadLevelRate);
        ui->dxCurrencyEdit1->setFocus();
        return;
    }
    // A price of 0 is accepted.
    if (!rateChosen() && price() < Currency()) {
        Msg::Info(QStringLiteral("单价不能小于0，请重新输入！"));
        ui->dxCurrencyEdit2->setFocus();
        return;
    }
    accept();
}
