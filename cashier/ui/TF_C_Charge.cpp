/*
 * Shows the bill total, takes the cash the customer hands over, and keeps the change box equal to
 * tendered minus total as the cashier types. Acceptance always goes through Button1Click, reached
 * from 确定 or from Enter in the tendered box. A non-empty refusal from CashTenderRefusal keeps the
 * dialog open and puts focus back on the tendered amount. Callers read tendered() and change()
 * after exec returns.
 */
#include "cashier/ui/TF_C_Charge.h"

#include "cashier/logic/Checkout.h"
#include "platform/text/TextFormat.h"
#include "platform/msg/Msg.h"

#include "ui_TF_C_Charge.h"

#include <QKeyEvent>
#include <QLineEdit>

TF_C_Charge::TF_C_Charge(Currency total, const AmountLimits &limits, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_C_Charge>()), m_total(total), m_limits(limits)
{
    ui->setupUi(this);
    ui->Label2->setText(QStringLiteral("￥") + TextFormat::money2(total));
    // The change is recomputed on every change of the tendered amount: a total of 37.50 with 50
    // tendered shows 12.50, and a tendered amount below the total shows a negative change.
    connect(ui->dxCurrencyEdit1, &QDoubleSpinBox::valueChanged, this,
            [this] { ui->dxCurrencyEdit2->setValue((tendered() - m_total).toDouble()); });
    ui->dxCurrencyEdit1->setValue(total.toDouble());
    // The change is set to zero explicitly, because valueChanged is not emitted when the spin box
    // already held the total.
    ui->dxCurrencyEdit2->setValue(0);
    ui->dxCurrencyEdit1->installEventFilter(this);
    // Typed keys reach the spin box's inner line edit rather than the spin box, so both get the
    // filter.
    ui->dxCurrencyEdit1->findChild<QLineEdit *>()->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_C_Charge::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    ui->dxCurrencyEdit1->setFocus();
    ui->dxCurrencyEdit1->selectAll();
}

TF_C_Charge::~TF_C_Charge() = default;

Currency TF_C_Charge::tendered() const { return Currency::fromDouble(ui->dxCurrencyEdit1->value()); }
Currency TF_C_Charge::change() const { return tendered() - m_total; }
QLabel *TF_C_Charge::Label2() const { return ui->Label2; }
QDoubleSpinBox *TF_C_Charge::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QDoubleSpinBox *TF_C_Charge::dxCurrencyEdit2() const { return ui->dxCurrencyEdit2; }
QPushButton *TF_C_Charge::Button1() const { return ui->Button1; }
QPushButton *TF_C_Charge::Button2() const { return ui->Button2; }

void TF_C_Charge::Button1Click()
{
    // Commits text that is still being typed, so a cashier who presses Enter right after typing
    // gets that amount checked, not the previous one.
    ui->dxCurrencyEdit1->interpretText();
    if (const QString refusal = CashTenderRefusal(tendered(), m_total, m_limits); !refusal.isEmpty()) {
        Msg::Info(refusal);
        ui->dxCurrencyEdit1->setFocus();
        return;
    }
    accept();
}

bool TF_C_Charge::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1Click();
            // The Enter key is consumed here, so QDialog's own default-button handling never sees
            // it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
