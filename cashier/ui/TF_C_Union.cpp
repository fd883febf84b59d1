/*
 * Runs the joint checkout. Each JointPart maps to one spin box through edit(), and parts() reads
 * every box into a UnionPay. The constructor seeds each box from the request's start amounts and
 * enables it as PartEditable allows. One eventFilter watches the boxes, their inner line edits,
 * the dialog and both buttons: focus changes drive the hint line, and keys move focus or accept.
 * Button1Click commits typed text and runs CheckJoint, then either reports the refusal or accepts;
 * RunUnionCheckout then reads parts() from the accepted dialog.
 */
#include "cashier/ui/TF_C_Union.h"

#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"

#include "ui_TF_C_Union.h"

#include <QKeyEvent>
#include <QLineEdit>

TF_C_Union::TF_C_Union(const UnionRequest &request, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_C_Union>()), m_request(request)
{
    ui->setupUi(this);
    ui->Label2->setText(QStringLiteral("￥") + TextFormat::money2(request.total));
    // The hint line keeps its room while hidden: the fields stay where they are.
    QSizePolicy hint = ui->Label4->sizePolicy();
    hint.setRetainSizeWhenHidden(true);
    ui->Label4->setSizePolicy(hint);
    ui->Label4->setMinimumHeight(ui->Label4->fontMetrics().height());
    ui->Label4->hide();
    for (int i = 0; i < JointPartCount; ++i) {
        const JointPart part = JointPart(i);
        QDoubleSpinBox *e = edit(part);
        e->setValue(PartOf(request.start, part).toDouble());
        e->setEnabled(PartEditable(part, request));
        // Both the spin box and its inner QLineEdit are filtered. Keys arrive at the line edit
        // that holds the focus, while focus events are acted on only when they come to the spin
        // box itself.
        e->installEventFilter(this);
        e->findChild<QLineEdit *>()->installEventFilter(this);
        // The change follows every keystroke in any part while the cash edit has the focus.
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] {
            // The change is refreshed only while m_cashHint is set. A value change at any other
            // time leaves the hint line alone.
            if (m_cashHint)
                ui->Label4->setText(CashHint(parts(), m_request.total));
        });
    }
    // Watching the dialog and both buttons lets '=' and F2..F9 work even when no edit has the
    // focus.
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(ui->Button1), static_cast<QWidget *>(ui->Button2)})
        w->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_C_Union::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // If the cash edit is disabled too, focusPart does nothing and no edit receives the starting
    // focus.
    focusPart(PartEditable(JointPart::StoredValue, request) ? JointPart::StoredValue : JointPart::Cash);
}

TF_C_Union::~TF_C_Union() = default;

QDoubleSpinBox *TF_C_Union::edit(JointPart part) const
{
    switch (part) {
    case JointPart::StoredValue: return ui->dxCurrencyEdit_czk;
    case JointPart::Cash: return ui->dxCurrencyEdit_Xj;
    case JointPart::Card: return ui->dxCurrencyEdit_Xyk;
    case JointPart::Points: return ui->dxCurrencyEdit_jf;
    case JointPart::Voucher: return ui->AdvEdit_Djq;
    case JointPart::Alipay: return ui->AdvEdit_Zfb;
    case JointPart::Wechat: return ui->AdvEdit_Wx;
    case JointPart::Other: return ui->AdvEdit_Qt;
    }
    // This covers a value outside the listed cases and returns the box that Other uses.
    return ui->AdvEdit_Qt;
}

QLabel *TF_C_Union::Label2() const { return ui->Label2; }
QLabel *TF_C_Union::Label4() const { return ui->Label4; }
QPushButton *TF_C_Union::Button1() const { return ui->Button1; }
QPushButton *TF_C_Union::Button2() const { return ui->Button2; }

UnionPay TF_C_Union::parts() const
{
    UnionPay pay;
    for (int i = 0; i < JointPartCount; ++i)
        PartOf(pay, JointPart(i)) = Currency::fromDouble(edit(JointPart(i))->value());
    return pay;
}

void TF_C_Union::Button1Click()
{
    // Commits whatever is typed in each box, so the check sees the amounts shown on screen.
    for (int i = 0; i < JointPartCount; ++i)
        edit(JointPart(i))->interpretText();
    const JointCheck check = CheckJoint(m_request, parts());
    if (!check.ok) {
        Msg::Info(check.message);
        // The focus moves only when the check names a part, and focusPart skips that part if it is
        // disabled.
        if (check.hasFocus)
            focusPart(check.focus);
        return;
    }
    accept();
}

void TF_C_Union::focusPart(JointPart part)
{
    QDoubleSpinBox *e = edit(part);
    if (!e->isEnabled())
        return;
    e->setFocus();
    // Selecting the whole text means the next keystroke replaces the amount instead of appending
    // to it.
    e->selectAll();
}

void TF_C_Union::showHint(JointPart part)
{
    for (int i = 0; i < JointPartCount; ++i)
        edit(JointPart(i))->interpretText();
    // This is set before the switch so that the valueChanged handler keeps the change current
    // while cash has the focus.
    m_cashHint = part == JointPart::Cash;
    switch (part) {
    case JointPart::StoredValue: ui->Label4->setText(StoredValueHint(m_request.knje)); break;
    case JointPart::Points: ui->Label4->setText(PointsHint(m_request.integral, m_request.hyjf)); break;
    case JointPart::Cash: ui->Label4->setText(CashHint(parts(), m_request.total)); break;
    // Parts with no hint hide the line; the retained size policy keeps the fields from moving.
    default: ui->Label4->hide(); return;
    }
    ui->Label4->show();
}

JointPart TF_C_Union::partOf(QObject *watched, bool &found) const
{
    for (int i = 0; i < JointPartCount; ++i) {
        QDoubleSpinBox *e = edit(JointPart(i));
        if (watched == e || watched == e->findChild<QLineEdit *>()) {
            found = true;
            return JointPart(i);
        }
    }
    // When found is false, the StoredValue return value carries no meaning.
    found = false;
    return JointPart::StoredValue;
}

bool TF_C_Union::eventFilter(QObject *watched, QEvent *event)
{
    bool inEdit = false;
    const JointPart part = partOf(watched, inEdit);
    if (inEdit && watched == edit(part) && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusIn)
            showHint(part);
        else {
            // Clearing the flag stops the valueChanged handler from rewriting a hidden line.
            m_cashHint = false;
            ui->Label4->hide();
        }
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Equal) {
        // '=' accepts from any watched widget, not only from an edit.
        Button1Click();
        return true;
    }
    if (key >= Qt::Key_F2 && key <= Qt::Key_F9) {
        // The key's offset from F2 is taken as the part's index: F2 gives index 0, F5 gives index
        // 3. This relies on the enum's order.
        focusPart(JointPart(key - Qt::Key_F2));
        return true;
    }
    // Enter and the arrow keys are handled only inside a tender edit.
    if (!inEdit)
        return QDialog::eventFilter(watched, event);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const JointPart next = NextPart(part, true, m_request);
        // NextPart returns the same part when there is no next part to go to, so Enter in the last
        // reachable edit accepts.
        if (next == part)
            Button1Click();
        else
            focusPart(next);
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // Down moves forward and Up moves backward through the parts that NextPart allows.
        focusPart(NextPart(part, key == Qt::Key_Down, m_request));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool RunUnionCheckout(QWidget *parent, const UnionRequest &request, UnionPay &parts)
{
    TF_C_Union d(request, parent);
    // On cancel, parts is left as the caller passed it.
    if (d.exec() != QDialog::Accepted)
        return false;
    parts = d.parts();
    return true;
}
