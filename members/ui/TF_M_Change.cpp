/*
 * A card-change dialog shows the member's figures and takes a new number and a remark. With ID
 * cards in use it also takes an inner number, edited in a panel whose cancel restores the earlier
 * text. Button1 refuses an empty number and sends the change. Only after the server agrees does it
 * move the photo file to the new number and accept. Enter moves from the new number to the remark,
 * and Enter there confirms.
 */
#include "members/ui/TF_M_Change.h"

#include "core/logic/session/State.h"
#include "platform/msg/Msg.h"

#include "ui_TF_M_Change.h"

#include <QKeyEvent>

TF_M_Change::TF_M_Change(const MemberFigures &member, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_M_Change>()), m_member(member)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_M_Change"));
    ui->Label2->setText(member.mId);
    ui->Label4->setText(member.name);
    ui->Label6->setText(YuanText(member.balance));
    ui->Label8->setText(PointsFigureText(member.points));
    ui->Label10->setText(member.mId);
    ui->Button3->setVisible(ReadState(Use_ID));

    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_Change::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_M_Change::openIdPanel);
    connect(ui->Button4, &QPushButton::clicked, this, [this] { closeIdPanel(true); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { closeIdPanel(false); });
    connect(ui->Edit3, &QLineEdit::returnPressed, this, [this] { closeIdPanel(true); });
    // qOverload<> picks the no-argument setFocus, so Enter in the new number field moves to the
    // remark.
    connect(ui->Edit1, &QLineEdit::returnPressed, ui->Edit2, qOverload<>(&QWidget::setFocus));
    connect(ui->Edit2, &QLineEdit::returnPressed, this, &TF_M_Change::Button1Click);
}

TF_M_Change::~TF_M_Change() = default;

QString TF_M_Change::newCardNo() const { return ui->Edit1->text().trimmed(); }

QLabel *TF_M_Change::infoLabel(int i) const
{
    // i must lie in 0 to 4; both the first and the last label show the current card number.
    QLabel *const labels[] = {ui->Label2, ui->Label4, ui->Label6, ui->Label8, ui->Label10};
    return labels[i];
}
QLineEdit *TF_M_Change::Edit1() const { return ui->Edit1; }
QLineEdit *TF_M_Change::Edit2() const { return ui->Edit2; }
QLineEdit *TF_M_Change::Edit3() const { return ui->Edit3; }
QPushButton *TF_M_Change::Button1() const { return ui->Button1; }
QPushButton *TF_M_Change::Button2() const { return ui->Button2; }
QPushButton *TF_M_Change::Button3() const { return ui->Button3; }
QFrame *TF_M_Change::Panel1() const { return ui->Panel1; }
QPushButton *TF_M_Change::Button4() const { return ui->Button4; }
QPushButton *TF_M_Change::Button5() const { return ui->Button5; }

void TF_M_Change::openIdPanel()
{
    // Kept so that cancelling the panel restores the text it opened with, including an entry kept
    // from an earlier opening.
    m_innerBefore = ui->Edit3->text();
    ui->Panel1->show();
    ui->Edit3->setFocus();
}

void TF_M_Change::closeIdPanel(bool keep)
{
    // A cancelled entry is not sent.
    if (!keep)
        ui->Edit3->setText(m_innerBefore);
    ui->Panel1->hide();
    ui->Edit1->setFocus();
}

void TF_M_Change::Button1Click()
{
    if (newCardNo().isEmpty()) {
        Msg::Info(MemberChangeText::NewCardEmpty);
        ui->Edit1->setFocus();
        return;
    }
    // The ID field counts only while ID cards are in use.
    const QString inner = ui->Button3->isVisibleTo(this) ? ui->Edit3->text().trimmed() : QString();
    // On failure the dialog stays open and the photo is not moved.
    if (!SendCardChange(newCardNo(), m_member.mId, ui->Edit2->text(), inner))
        return;
    MovePhotoFile(m_member.mId, newCardNo());
    accept();
}

void TF_M_Change::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Escape with the panel open cancels just the panel; otherwise it reaches QDialog and rejects.
    if (event->key() == Qt::Key_Escape && ui->Panel1->isVisible()) {
        closeIdPanel(false);
        return;
    }
    QDialog::keyPressEvent(event);
}
