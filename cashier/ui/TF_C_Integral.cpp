/*
 * Shows the total, the points it needs and the member's points. PointsNeeded computes the needed
 * points once, in the constructor. 确定 asks PointsPayRefusal about the total, the needed and held
 * points, the return mode and the limits. A refusal is shown and the dialog rejects rather than
 * staying open, so the caller's points prompt gets a cancel.
 */
#include "cashier/ui/TF_C_Integral.h"

#include "cashier/logic/Checkout.h"
#include "core/logic/util/Counts.h"
#include "platform/text/TextFormat.h"
#include "platform/msg/Msg.h"

#include "ui_TF_C_Integral.h"

TF_C_Integral::TF_C_Integral(Currency total, int integral, int hyjf, bool returnMode, const AmountLimits &limits,
                             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_C_Integral>()), m_needed(PointsNeeded(total, integral)), m_held(hyjf),
      m_returnMode(returnMode), m_total(total), m_limits(limits)
{
    ui->setupUi(this);
    ui->Label2->setText(QStringLiteral("￥") + TextFormat::money2(total));
    ui->Label4->setText(Counts::points(m_needed));
    ui->Label6->setText(Counts::points(hyjf));
    // With integral 100 the label reads "100积分等价于1元".
    ui->Label8->setText(QString::number(integral) + QStringLiteral("积分等价于1元"));
    connect(ui->Button1, &QPushButton::clicked, this, &TF_C_Integral::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TF_C_Integral::~TF_C_Integral() = default;

QLabel *TF_C_Integral::Label2() const { return ui->Label2; }
QLabel *TF_C_Integral::Label4() const { return ui->Label4; }
QLabel *TF_C_Integral::Label6() const { return ui->Label6; }
QLabel *TF_C_Integral::Label8() const { return ui->Label8; }
QPushButton *TF_C_Integral::Button1() const { return ui->Button1; }
QPushButton *TF_C_Integral::Button2() const { return ui->Button2; }

void TF_C_Integral::Button1Click()
{
    if (const QString refusal = PointsPayRefusal(m_total, m_needed, m_held, m_returnMode, m_limits); !refusal.isEmpty()) {
        Msg::Info(refusal);
        // The dialog rejects because none of its figures can be edited for another try.
        reject();
        return;
    }
    accept();
}
