/*
 * Edits the current ordinary line of a SaleBill. Price, rate and quantity start from
 * LineEditStart, and the amount label follows every change through ModifiedLine. 确定 checks the
 * figures with CheckLineEdit and the bill's stock check before replacing the current record.
 * m_line is read from the current record of the ordinary lines when the dialog is built. Enter
 * moves from price to rate to quantity and then to 确定.
 */
#include "cashier/ui/TF_C_Modify.h"

#include "cashier/logic/SaleBill.h"
#include "platform/text/TextFormat.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/DialogKeys.h"

#include "ui_TF_C_Modify.h"

#include <QKeyEvent>
#include <QLineEdit>

TF_C_Modify::TF_C_Modify(SaleBill &bill, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_C_Modify>()), m_bill(bill), m_line(SaleLines::At(bill.lines().ordinary()))
{
    ui->setupUi(this);
    // The editor shows the line as the member pays for it (a level price included).
    const LineEditFigures start = LineEditStart(m_line);
    ui->Label2->setText(m_line.G_id);
    ui->Label4->setText(m_line.g_name);
    ui->Label6->setText(m_line.G_Unit);
    ui->Label8->setText(TextFormat::money2(start.price) + QStringLiteral("元"));
    ui->Label10->setText(TextFormat::formatFloat(QStringLiteral("0.00"), start.rate) + QStringLiteral("折"));
    // The original quantity is shown with no decimals.
    ui->Label12->setText(TextFormat::formatFloat(QStringLiteral("0"), m_line.Amount));
    // The decimals are set before the values, because QDoubleSpinBox rounds every value to its
    // current decimals.
    ui->dxCurrencyEdit1->setDecimals(LineEditFigures::PriceDecimals);
    ui->dxCurrencyEdit2->setDecimals(LineEditFigures::RateDecimals);
    ui->dxCurrencyEdit3->setDecimals(LineEditFigures::QuantityDecimals);
    ui->dxCurrencyEdit1->setValue(start.price);
    ui->dxCurrencyEdit2->setValue(start.rate);
    ui->dxCurrencyEdit3->setValue(start.quantity);
    // Each box updates the amount. The filter goes on the box and on its inner line edit, where
    // typed keys arrive.
    for (QDoubleSpinBox *edit : {ui->dxCurrencyEdit1, ui->dxCurrencyEdit2, ui->dxCurrencyEdit3}) {
        connect(edit, &QDoubleSpinBox::valueChanged, this, &TF_C_Modify::showAmount);
        edit->installEventFilter(this);
        edit->findChild<QLineEdit *>()->installEventFilter(this);
    }
    // Called once by hand, since the values were set before the boxes were connected.
    showAmount();
    connect(ui->Button1, &QPushButton::clicked, this, &TF_C_Modify::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Enter walks price -> rate -> quantity -> 确定, and Enter there presses it.
    EnterPresses({ui->Button1, ui->Button2});
    ui->dxCurrencyEdit1->setFocus();
}

TF_C_Modify::~TF_C_Modify() = default;

QLabel *TF_C_Modify::Label(int n) const { return findChild<QLabel *>(QStringLiteral("Label%1").arg(n)); }
QDoubleSpinBox *TF_C_Modify::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QDoubleSpinBox *TF_C_Modify::dxCurrencyEdit2() const { return ui->dxCurrencyEdit2; }
QDoubleSpinBox *TF_C_Modify::dxCurrencyEdit3() const { return ui->dxCurrencyEdit3; }
QPushButton *TF_C_Modify::Button1() const { return ui->Button1; }
QPushButton *TF_C_Modify::Button2() const { return ui->Button2; }

// Only previews the amount; the bill is not touched until 确定.
void TF_C_Modify::showAmount()
{
    const SaleLine changed =
        ModifiedLine(m_line, ui->dxCurrencyEdit1->value(), ui->dxCurrencyEdit2->value(), ui->dxCurrencyEdit3->value());
    ui->Label17->setText(TextFormat::yuan(changed.zje));
}

void TF_C_Modify::Button1Click()
{
    // Commits text still being typed, so the check sees what the cashier sees.
    for (QDoubleSpinBox *edit : {ui->dxCurrencyEdit1, ui->dxCurrencyEdit2, ui->dxCurrencyEdit3})
        edit->interpretText();
    const double price = ui->dxCurrencyEdit1->value();
    const double rate = ui->dxCurrencyEdit2->value();
    const double quantity = ui->dxCurrencyEdit3->value();
    const LineEditCheck check = CheckLineEdit(price, rate, quantity, m_bill.settings().limits);
    if (!check.ok()) {
        Msg::Info(check.message);
        // A Rate field goes to the rate box and a Price field to the price box; any other field
        // goes to the quantity.
        QDoubleSpinBox *focus = check.focus == LineEditCheck::Field::Rate    ? ui->dxCurrencyEdit2
                                : check.focus == LineEditCheck::Field::Price ? ui->dxCurrencyEdit1
                                                                             : ui->dxCurrencyEdit3;
        focus->setFocus();
        return;
    }
    QString refusal;
    try {
        // modifyStockCheck can throw a PlatformError; the dialog then stays open with its values.
        refusal = m_bill.modifyStockCheck(quantity);
    } catch (const PlatformError &) {
        return;   // the failed read has been shown
    }
    if (!refusal.isEmpty()) {
        Msg::Info(refusal);
        ui->dxCurrencyEdit3->setFocus();
        return;
    }
    // The same ModifiedLine computation as the amount preview, on the committed values, so the
    // stored amount matches the one shown.
    m_bill.replaceCurrent(ModifiedLine(m_line, price, rate, quantity));
    accept();
}

bool TF_C_Modify::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Matches the box itself or its direct child, the inner line edit that receives the
            // typed keys.
            auto in = [watched](QWidget *w) { return watched == w || watched->parent() == w; };
            if (in(ui->dxCurrencyEdit1)) {
                ui->dxCurrencyEdit2->setFocus();
                return true;
            }
            if (in(ui->dxCurrencyEdit2)) {
                ui->dxCurrencyEdit3->setFocus();
                return true;
            }
            if (in(ui->dxCurrencyEdit3)) {
                // Enter in the quantity moves focus to 确定 without pressing it; a second Enter
                // presses the button.
                ui->Button1->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
