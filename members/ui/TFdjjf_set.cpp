/*
 * Edits the money per point of one discount level, which is named in the window title. The value
 * is stored through SaveLevelPoints, and the dialog closes with OK only when that call succeeds.
 * value() turns the spin box's double back into Currency, both for the save and for the opener
 * reading it after exec.
 */
#include "members/ui/TFdjjf_set.h"

#include "members/logic/PointsSettings.h"

#include "ui_TFdjjf_set.h"

#include <QLineEdit>

TFdjjf_set::TFdjjf_set(const QString &C_R_Name, Currency jfje, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFdjjf_set>()), m_level(C_R_Name)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Fdjjf_set"));
    setWindowTitle(QStringLiteral("设置等级积分(") + C_R_Name + u')');
    // The spin box works in doubles, so the amount is converted here and converted back with
    // Currency::fromDouble in value().
    ui->dxCurrencyEdit1->setValue(jfje.toDouble());
    connect(ui->Button1, &QPushButton::clicked, this, &TFdjjf_set::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the spin box's inner line edit saves, the same as Button1; findChild takes the
    // first QLineEdit under the spin box.
    connect(ui->dxCurrencyEdit1->findChild<QLineEdit *>(), &QLineEdit::returnPressed, this, &TFdjjf_set::Button1Click);
}

TFdjjf_set::~TFdjjf_set() = default;

Currency TFdjjf_set::value() const { return Currency::fromDouble(ui->dxCurrencyEdit1->value()); }
QDoubleSpinBox *TFdjjf_set::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QPushButton *TFdjjf_set::Button1() const { return ui->Button1; }

void TFdjjf_set::Button1Click()
{
    // A refused update has shown its message; the dialog stays open and the list unchanged.
    if (SaveLevelPoints(m_level, value()))
        accept();
}
