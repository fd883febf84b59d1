/*
 * Records uses spent from a count card. The dialog shows the member, takes a whole-number count
 * and a remark, and on 确定 checks the count against the remaining uses. It then stores the use
 * through SaveCountUse and runs AfterCountUse before accepting. A refused count or a failed save
 * leaves the dialog open with its values. SaveCountUse fills m_left, which left() reports.
 */
#include "cashier/ui/TF_C_Degree.h"

#include "core/logic/util/Counts.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/DialogKeys.h"

#include "ui_TF_C_Degree.h"

#include <QRegularExpressionValidator>

TF_C_Degree::TF_C_Degree(const CountUseRequest &member, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_C_Degree>()), m_member(member)
{
    ui->setupUi(this);
    setFixedSize(sizeHint());
    ui->Label3->setText(member.cardNo);
    ui->Label5->setText(member.name);
    ui->Label7->setText(member.cardType);
    ui->Label9->setText(Counts::uses(member.remaining));
    // Only digits can be typed, so no sign or decimal point gets in; empty text also passes the
    // validator.
    ui->dxCurrencyEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->dxCurrencyEdit1));
    // Enter goes from the quantity to the remark, and from the remark to 确定.
    OnEnter(ui->dxCurrencyEdit1, [this] { ui->Edit1->setFocus(); });
    OnEnter(ui->Edit1, [this] { ui->Button1->click(); });
    connect(ui->Button1, &QPushButton::clicked, this, &TF_C_Degree::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    ui->dxCurrencyEdit1->setFocus();
    ui->dxCurrencyEdit1->selectAll();
}

TF_C_Degree::~TF_C_Degree() = default;

QLabel *TF_C_Degree::Label(int n) const { return findChild<QLabel *>(QStringLiteral("Label%1").arg(n)); }
QLineEdit *TF_C_Degree::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QLineEdit *TF_C_Degree::Edit1() const { return ui->Edit1; }
QPushButton *TF_C_Degree::Button1() const { return ui->Button1; }
QPushButton *TF_C_Degree::Button2() const { return ui->Button2; }

void TF_C_Degree::Button1Click()
{
    // Works on a copy, so m_member stays as the panel gave it and a retry reads the fields afresh.
    CountUseRequest r = m_member;
    r.count = CountOf(ui->dxCurrencyEdit1->text());
    r.remark = ui->Edit1->text();
    const QString refused = CountCheck(r.count, r.remaining);
    if (!refused.isEmpty()) {
        Msg::Info(refused);
        ui->dxCurrencyEdit1->setFocus();
        return;
    }
    AnsweredFigures answered;
    // SaveCountUse fills m_left and the answered figures that AfterCountUse uses next.
    if (const CallOutcome saved = SaveCountUse(r, m_left, &answered); !saved) {
        ShowFailure(saved.failure);
        return;   // the values stay for another try
    }
    // Runs only after a successful save, with the figures that save returned.
    AfterCountUse(r, m_left, answered);
    accept();
}
