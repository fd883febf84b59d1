/*
 * Runs the dialog that sets the price and quantity of one purchase or return line. fill keeps the
 * whole StockLine in m_line, shows its fields and reads the goods' earlier lines into CDS_History.
 * line() returns that copy with only the price and quantity taken from the spin boxes. accept
 * commits any typed text and refuses to close while CheckStockLine gives a reason. EnterStockLine
 * runs fill, then exec, then copies the line back on 确定.
 */
#include "goods/ui/TFjhsl.h"

#include "core/logic/session/Gateway.h"
#include "core/ui/GridServices.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFjhsl.h"

#include <QKeyEvent>

namespace {
// The quantity shows three decimals, the price two.
QString stockText(Currency c) { return TextFormat::formatCurrency(QStringLiteral("0.000"), c); }
} // namespace

TFjhsl::TFjhsl(StockWindow w, QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFjhsl>())
{
    ui->setupUi(this);
    // Both kinds use this one object name; only the two labels follow the kind.
    setObjectName(QStringLiteral("Fjhsl"));
    const StockWindowTexts t = TextsOf(w);
    ui->Label5->setText(t.priceLabel);
    ui->Label6->setText(t.amountLabel);
    HouseGrid *g = ui->DBGridEh1;
    g->addColumn({QStringLiteral("Date_Time"), QStringLiteral("进货日期"), FooterKind::Text, StockText::RowCount, true, 130});
    g->addColumn({QStringLiteral("StateBz"), QStringLiteral("变动说明"), FooterKind::Count, QString(), true, 70});
    g->addColumn({QStringLiteral("Price"), QStringLiteral("单价")});
    g->addColumn({QStringLiteral("Amount"), QStringLiteral("数量")});
    g->addColumn(moneyColumn({QStringLiteral("zje"), QStringLiteral("总金额")}));
    g->setDataSet(&CDS_History);
    SetDBGrid(this);

    connect(ui->Button1, &QPushButton::clicked, this, &TFjhsl::accept);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Double-clicking a history row confirms like 确定; it does not copy that row's price or
    // quantity.
    connect(g, &QAbstractItemView::doubleClicked, this, &TFjhsl::accept);
    ui->Edit_Price->installEventFilter(this);
    ui->Edit_Amount->installEventFilter(this);
}

TFjhsl::~TFjhsl() = default;

QDoubleSpinBox *TFjhsl::price() const { return ui->Edit_Price; }
QDoubleSpinBox *TFjhsl::amount() const { return ui->Edit_Amount; }
QGroupBox *TFjhsl::historyGroup() const { return ui->GroupBox2; }
HouseGrid *TFjhsl::historyGrid() const { return ui->DBGridEh1; }

void TFjhsl::fill(const StockLine &l)
{
    m_line = l;
    ui->Label_Id->setText(l.G_id);
    ui->Label_Name->setText(l.G_name);
    ui->Label_Unit->setText(l.G_Unit);
    ui->Label_Stock->setText(stockText(l.S_Amount));
    ui->Edit_Price->setValue(l.Price.toDouble());
    ui->Edit_Amount->setValue(l.Amount.toDouble());
    // The history box is titled with the goods name.
    ui->GroupBox2->setTitle(QStringLiteral("[%1]进货记录").arg(l.G_name));
    {
        HourGlass wait;
        Select_SQL(StockHistoryQuery(l.G_id), CDS_History);
    }
    // The price gets the focus with its text selected, so typing replaces it.
    ui->Edit_Price->setFocus();
    ui->Edit_Price->selectAll();
}

StockLine TFjhsl::line() const
{
    // The id, name, unit and stock come from the line given to fill.
    StockLine l = m_line;
    l.Price = Currency::fromDouble(ui->Edit_Price->value());
    l.Amount = Currency::fromDouble(ui->Edit_Amount->value());
    return l;
}

void TFjhsl::accept()
{
    // interpretText commits text still being typed, so confirming right after typing reads the new
    // value and not the last committed one.
    ui->Edit_Amount->interpretText();
    ui->Edit_Price->interpretText();
    // An empty string means the line is accepted; any other text is shown, and the quantity is
    // selected for re-entry.
    const QString refusal = CheckStockLine(line());
    if (!refusal.isEmpty()) {
        Msg::Info(refusal);
        ui->Edit_Amount->setFocus();
        ui->Edit_Amount->selectAll();
        return;
    }
    QDialog::accept();
}

bool TFjhsl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter on the price moves to the quantity, and Enter on the quantity confirms. For
            // example, typing 12.5, Enter, 3, Enter gives a line at price 12.5 and quantity 3.
            if (watched == ui->Edit_Price) {
                ui->Edit_Amount->setFocus();
                ui->Edit_Amount->selectAll();
            } else {
                accept();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool EnterStockLine(QWidget *parent, StockWindow w, StockLine &l)
{
    // The caller's line changes only when the dialog was accepted, so a cancel leaves it as it
    // was.
    TFjhsl dialog(w, parent);
    dialog.fill(l);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    l = dialog.line();
    return true;
}
