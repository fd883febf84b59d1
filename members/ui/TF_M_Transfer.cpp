/*
 * Moves stored value from the source member to a target member. The constructor shows the source's
 * figures, offers the whole balance as the amount, and binds the chooser grid to CDS_Hy.
 * Button3Click searches for targets matching the text in Edit1, passing the source's id to the
 * query. One match is taken at once; several open Panel1, where takeCurrentRow takes the current
 * row. The chosen target lives in m_hykh and m_inKnje and is cleared when Edit1 is edited by hand.
 * Button1Click checks, confirms and sends, and it accepts only when the transfer went through.
 */
#include "members/ui/TF_M_Transfer.h"

#include "core/logic/session/Gateway.h"
#include "core/ui/GridServices.h"
#include "members/logic/MemberSearch.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_M_Transfer.h"

#include <QApplication>
#include <QKeyEvent>

TF_M_Transfer::TF_M_Transfer(const MemberFigures &source, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_M_Transfer>()), m_source(source)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_M_Transfer"));
    ui->Label2->setText(source.mId);
    ui->Label4->setText(source.name);
    ui->Label6->setText(source.bankCard);
    ui->Label8->setText(YuanText(source.balance));
    // Label8 and Label17 both show the source balance. The amount starts at the full balance, so a
    // balance of 250.00 offers 250.00.
    ui->Label17->setText(YuanText(source.balance));
    ui->dxCurrencyEdit1->setValue(source.balance.toDouble());

    HouseGrid *grid = ui->DBGridEh1;
    grid->addColumn({QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Count, MemberText::RowCount, true, 90});
    grid->addColumn({QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::None, QString(), true, 80});
    grid->addColumn({QStringLiteral("C_B_Name"), QStringLiteral("储值卡"), FooterKind::None, QString(), true, 80});
    grid->addColumn({QStringLiteral("M_Money"), QStringLiteral("卡内余额"), FooterKind::None, QString(), true, 80});
    SetDBGrid(this);
    grid->setDataSet(&CDS_Hy);

    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_Transfer::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_M_Transfer::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_M_Transfer::takeCurrentRow);
    connect(ui->Button5, &QPushButton::clicked, this, &TF_M_Transfer::closePanel);
    connect(grid, &QAbstractItemView::doubleClicked, this, &TF_M_Transfer::takeCurrentRow);
    connect(ui->Edit1, &QLineEdit::returnPressed, this, &TF_M_Transfer::Button3Click);
    // A target typed over is no target: what is transferred to is always what is shown.
    connect(ui->Edit1, &QLineEdit::textEdited, this, [this] { clearTarget(); });
    connect(ui->Edit2, &QLineEdit::returnPressed, this, &TF_M_Transfer::Button1Click);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &TF_M_Transfer::onFocusChanged);
    ui->dxCurrencyEdit1->installEventFilter(this);
    grid->installEventFilter(this);
}

// The focus moves while the widgets go: no call into a dialog already half destroyed.
TF_M_Transfer::~TF_M_Transfer() { disconnect(m_focusWatch); }

// i must be 0 to 4. The array is not range-checked.
QLabel *TF_M_Transfer::sourceLabel(int i) const
{
    QLabel *const labels[] = {ui->Label2, ui->Label4, ui->Label6, ui->Label8, ui->Label17};
    return labels[i];
}
QLabel *TF_M_Transfer::targetLabel(int i) const
{
    // i must be 0 to 2. The array is not range-checked.
    QLabel *const labels[] = {ui->Label11, ui->Label13, ui->Label15};
    return labels[i];
}
QLineEdit *TF_M_Transfer::Edit1() const { return ui->Edit1; }
QLineEdit *TF_M_Transfer::Edit2() const { return ui->Edit2; }
QDoubleSpinBox *TF_M_Transfer::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QPushButton *TF_M_Transfer::Button1() const { return ui->Button1; }
QPushButton *TF_M_Transfer::Button2() const { return ui->Button2; }
QPushButton *TF_M_Transfer::Button3() const { return ui->Button3; }
QFrame *TF_M_Transfer::Panel1() const { return ui->Panel1; }
HouseGrid *TF_M_Transfer::DBGridEh1() const { return ui->DBGridEh1; }
QPushButton *TF_M_Transfer::Button4() const { return ui->Button4; }
QPushButton *TF_M_Transfer::Button5() const { return ui->Button5; }

void TF_M_Transfer::Button3Click()
{
    // A failed query returns at once, leaving the rows and the current target as they were.
    if (!Select_SQL(TransferTargetsSQL(ui->Edit1->text(), m_source.mId), CDS_Hy))
        return;
    // An inactive dataset counts as 0 rows. With no match, focus returns to the card field for
    // retyping. One match is taken directly. Several matches open the chooser.
    const int rows = CDS_Hy.Active() ? CDS_Hy.RecordCount() : 0;
    if (rows == 0) {
        ui->Edit1->setFocus();
    } else if (rows == 1) {
        // First() makes the only row current so that takeCurrentRow reads it.
        CDS_Hy.First();
        takeCurrentRow();
    } else {
        ui->Panel1->show();
        ui->DBGridEh1->setFocus();
    }
}

void TF_M_Transfer::takeCurrentRow()
{
    // This reads the dataset's current row. It does nothing when the dataset is inactive or empty.
    if (!CDS_Hy.Active() || CDS_Hy.IsEmpty())
        return;
    m_hykh = CDS_Hy.FieldByName(QStringLiteral("M_id")).AsString();
    m_inKnje = Currency::fromDouble(CDS_Hy.FieldByName(QStringLiteral("M_Money")).AsFloat());
    // setText does not emit textEdited, so writing the chosen card number here does not trigger
    // clearTarget.
    ui->Edit1->setText(m_hykh);
    ui->Label11->setText(CDS_Hy.FieldByName(QStringLiteral("M_Name")).AsString());
    ui->Label13->setText(CDS_Hy.FieldByName(QStringLiteral("C_B_Name")).AsString());
    ui->Label15->setText(YuanText(m_inKnje));
    closePanel();
    ui->dxCurrencyEdit1->setFocus();
}

void TF_M_Transfer::clearTarget()
{
    m_hykh.clear();
    m_inKnje = Currency();
    ui->Label11->clear();
    ui->Label13->clear();
    ui->Label15->clear();
}

void TF_M_Transfer::closePanel()
{
    // This does nothing when the panel is hidden, so focus is not moved. After hiding, focus goes
    // to the card field unless that field or the amount already has it.
    if (!ui->Panel1->isVisible())
        return;
    ui->Panel1->hide();
    if (!ui->Edit1->hasFocus() && !ui->dxCurrencyEdit1->hasFocus())
        ui->Edit1->setFocus();
}

void TF_M_Transfer::onFocusChanged(QWidget *, QWidget *now)
{
    // Leaving the chooser closes it.
    if (ui->Panel1->isVisible() && now && window()->isAncestorOf(now) && !ui->Panel1->isAncestorOf(now))
        ui->Panel1->hide();
}

void TF_M_Transfer::Button1Click()
{
    const Currency amount = Currency::fromDouble(ui->dxCurrencyEdit1->value());
    // The check uses the balance as it was when the dialog opened. A failed check names its field,
    // and focus goes to the target field or to the amount.
    const TransferCheck check = CheckTransfer(m_hykh, amount, m_source.balance);
    if (!check) {
        Msg::Info(check.message);
        if (check.field == TransferCheck::Field::Target)
            ui->Edit1->setFocus();
        else
            ui->dxCurrencyEdit1->setFocus();
        return;
    }
    // cleanText is the amount as typed, without the spin box's prefix or suffix. Declining the
    // question leaves everything as it was.
    if (!Msg::Confirm(TransferQuestion(m_source.mId, m_hykh, ui->dxCurrencyEdit1->cleanText())))
        return;
    const CallOutcome sent = SendTransfer(m_source.mId, m_hykh, ui->Edit2->text(), amount);
    ShowFailure(sent.failure);
    // Only a successful send closes the dialog. Otherwise the input stays for another try.
    if (sent)
        accept();
}

bool TF_M_Transfer::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the amount moves to the remark, whose own Enter runs Button1Click. In the grid,
    // Enter takes the row and Escape closes only the chooser. Returning true stops QDialog from
    // also handling the key, for example rejecting the dialog on Escape.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == ui->dxCurrencyEdit1 && enter) {
            ui->Edit2->setFocus();
            return true;
        }
        if (watched == ui->DBGridEh1 && enter) {
            takeCurrentRow();
            return true;
        }
        if (watched == ui->DBGridEh1 && key == Qt::Key_Escape) {
            closePanel();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_M_Transfer::keyPressEvent(QKeyEvent *event)
{
    // Enter in a field does what the field says (see the filters); it never closes the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
