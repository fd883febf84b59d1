/*
 * One dialog raises or lowers a member's points, with the direction fixed by the decrease flag
 * given to the constructor. It shows the member's figures and keeps the remaining-points field in
 * step with the spin box. On save (Button1, F5 or Enter in the remark) it sends the signed change
 * and accepts only when the server call succeeds. The event filter and key handler keep Enter from
 * closing the dialog and steer focus, so Enter in the spin box goes to the remark.
 */
#include "members/ui/TF_Integral.h"

#include "platform/msg/Msg.h"

#include "ui_TF_Integral.h"

#include <QKeyEvent>
#include <QShortcut>

TF_Integral::TF_Integral(const MemberFigures &member, bool decrease, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_Integral>()), m_member(member), m_decrease(decrease)
{
    ui->setupUi(this);
    setObjectName(decrease ? QStringLiteral("F_Integral_Dec") : QStringLiteral("F_Integral_Add"));
    if (decrease) {
        setWindowTitle(QStringLiteral("会员积分减少"));
        ui->Label9->setText(QStringLiteral("积分减少："));
    }
    ui->Label2->setText(member.mId);
    ui->Label4->setText(member.name);
    ui->Label6->setText(YuanText(member.consume));
    ui->Label8->setText(PointsFigureText(member.points));
    // Fills the remaining field for the initial spin value; the valueChanged link below covers
    // later edits.
    showRemaining();

    connect(ui->SpinEdit1, &QSpinBox::valueChanged, this, &TF_Integral::showRemaining);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_Integral::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Edit2, &QLineEdit::returnPressed, this, &TF_Integral::Button1Click);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, &TF_Integral::Button1Click);
    ui->SpinEdit1->installEventFilter(this);
    ui->Edit1->installEventFilter(this);
}

TF_Integral::~TF_Integral() = default;

// i must lie in 0 to 3.
QLabel *TF_Integral::infoLabel(int i) const
{
    QLabel *const labels[] = {ui->Label2, ui->Label4, ui->Label6, ui->Label8};
    return labels[i];
}
QSpinBox *TF_Integral::SpinEdit1() const { return ui->SpinEdit1; }
QLineEdit *TF_Integral::Edit1() const { return ui->Edit1; }
QLineEdit *TF_Integral::Edit2() const { return ui->Edit2; }
QPushButton *TF_Integral::Button1() const { return ui->Button1; }
QPushButton *TF_Integral::Button2() const { return ui->Button2; }

void TF_Integral::showRemaining()
{
    ui->Edit1->setText(QString::number(RemainingPoints(m_member.points, ui->SpinEdit1->value(), m_decrease)));
}

void TF_Integral::Button1Click()
{
    const int amount = ui->SpinEdit1->value();
    // Only a decrease is checked locally: holding 50 points, a decrease of 60 is refused here
    // while 50 passes; increases go straight to the server.
    if (m_decrease && amount > m_member.points) {
        Msg::Info(MemberChangeText::PointsShort);
        ui->SpinEdit1->setFocus();
        return;
    }
    const CallOutcome sent =
        SendPointsChange(m_member.mId, m_member.name, ui->Edit2->text(), m_decrease ? -amount : amount, &m_remaining);
    ShowFailure(sent.failure);
    if (sent)
        accept();
}

bool TF_Integral::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::FocusIn) {
        ui->SpinEdit1->setFocus();   // the remaining points are only shown
        return false;
    }
    if (watched == ui->SpinEdit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui->Edit2->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Integral::keyPressEvent(QKeyEvent *event)
{
    // Enter is dropped so the dialog's default button cannot accept without a save; the
    // returnPressed and filter paths handle Enter instead.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
