/*
 * Asks the quantity and remark for one goods item to exchange. The points label is refreshed on
 * every quantity keystroke from LinePoints applied to the quantity and the per-unit points.
 * Button1 passes the quantity and the goods' unit to QuantityCheck before accepting. After an
 * accepted exec, the caller reads quantity(), points() and remark().
 */
#include "cashier/ui/TF_E_Goods.h"

#include "cashier/logic/Exchange.h"
#include "core/logic/util/Counts.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/DialogKeys.h"

#include "ui_TF_E_Goods.h"

#include <QRegularExpressionValidator>

TF_E_Goods::TF_E_Goods(const QString &G_id, const QString &G_Name, int perUnit, const QString &unit, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_E_Goods>()), m_perUnit(perUnit), m_unit(unit)
{
    ui->setupUi(this);
    // The size is fixed from the laid-out contents after setupUi.
    setFixedSize(sizeHint());
    ui->Label5->setText(G_id);
    ui->Label7->setText(G_Name);
    // Digits and one decimal point, as a money field takes them.
    ui->dxCurrencyEdit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,9}(\\.[0-9]{0,3})?")), ui->dxCurrencyEdit1));
    connect(ui->dxCurrencyEdit1, &QLineEdit::textChanged, this, &TF_E_Goods::showPoints);
    // Enter goes from the quantity to the remark, and from the remark to 确定.
    OnEnter(ui->dxCurrencyEdit1, [this] { ui->Edit1->setFocus(); });
    OnEnter(ui->Edit1, [this] { ui->Button1->click(); });
    connect(ui->Button1, &QPushButton::clicked, this, &TF_E_Goods::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    ui->dxCurrencyEdit1->setFocus();
    ui->dxCurrencyEdit1->selectAll();
}

TF_E_Goods::~TF_E_Goods() = default;

QLabel *TF_E_Goods::Label(int n) const { return findChild<QLabel *>(QStringLiteral("Label%1").arg(n)); }
QLineEdit *TF_E_Goods::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QLineEdit *TF_E_Goods::Edit1() const { return ui->Edit1; }
QPushButton *TF_E_Goods::Button1() const { return ui->Button1; }
QPushButton *TF_E_Goods::Button2() const { return ui->Button2; }

// Text that does not parse as a number gives 0 here, and the same value feeds points().
double TF_E_Goods::quantity() const { return ui->dxCurrencyEdit1->text().toDouble(); }
int TF_E_Goods::points() const { return LinePoints(quantity(), m_perUnit); }
QString TF_E_Goods::remark() const { return ui->Edit1->text(); }

void TF_E_Goods::showPoints() { ui->Label8->setText(Counts::points(points())); }

void TF_E_Goods::Button1Click()
{
    const QString refused = QuantityCheck(quantity(), m_unit);
    // An empty message means the quantity passed.
    if (!refused.isEmpty()) {
        Msg::Info(refused);
        // The dialog stays open with the focus back on the quantity for correction.
        ui->dxCurrencyEdit1->setFocus();
        return;
    }
    accept();
}
