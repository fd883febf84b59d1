/*
 * Puts one member's bill together and settles it. The SaleBill built from the SaleOpening owns the
 * ordinary and timed line data sets shown in the two grids, along with the total, the points rate
 * and the pay choice. The dialog turns clicks and keys into calls on the bill and mirrors its
 * state back. A goods search fills m_spxx: one hit is added at once, while several open the picker
 * panel. After a line change, linesChanged pulls the bill's total into the total box and
 * recomputes the points. Checkout hands the bill a DialogPrompts so it can ask for cash, points,
 * joint and scan payments through their own dialogs.
 */
#include "cashier/ui/TF_C_Consume.h"

#include "cashier/ui/TF_C_Charge.h"
#include "cashier/ui/TF_C_Integral.h"
#include "cashier/ui/TF_C_Modify.h"
#include "cashier/ui/TF_C_Union.h"
#include "cashier/ui/TF_ScanPay.h"
#include "core/ui/GridServices.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/session/U_Public.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/HouseGrid.h"
#include "platform/msg/Msg.h"

#include "ui_TF_C_Consume.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The section and key under which the receipt tick is kept in the session ini file.
const QString PrintSection = QStringLiteral("F_C_Consume");
const QString PrintKey = QStringLiteral("CheckBox1");

// Reads qydyj_YN in the printer section of Sys_Setup.ini; receipts count as off when the key is
// missing.
bool receiptsOn()
{
    return IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))).readBool(QStringLiteral("printer"), QStringLiteral("qydyj_YN"), false);
}

GridColumn column(const char *field, const char *title, FooterKind footer = FooterKind::None, bool visible = true,
                  int width = 80)
{
    // Only Text footers get the "记录数：" caption; every other footer kind gets an empty caption.
    return {QString::fromLatin1(field), QString::fromUtf8(title), footer,
            footer == FooterKind::Text ? QStringLiteral("记录数：") : QString(), visible, width};
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The answers of the checkout come from the small dialogs of the sale.
class DialogPrompts final : public CheckoutPrompts
{
public:
    // Holds a reference to the bill, so it must not outlive the bill; Button4Click builds one on
    // the stack for each checkout.
    DialogPrompts(QWidget *parent, const SaleBill &bill) : m_parent(parent), m_bill(bill) {}

    bool confirmHang() override { return Msg::Confirm(CheckoutText::HangQuestion); }
    bool cash(Currency total, Currency &tendered) override
    {
        TF_C_Charge d(total, m_bill.settings().limits, m_parent);
        // A cancelled cash dialog returns false and leaves `tendered` untouched; only an accepted
        // dialog writes the amount.
        if (d.exec() != QDialog::Accepted)
            return false;
        tendered = d.tendered();
        return true;
    }
    bool points(Currency total) override
    {
        TF_C_Integral d(total, m_bill.settings().integral, m_bill.opening().hyjf, m_bill.returnMode(),
                        m_bill.settings().limits, m_parent);
        // The points dialog rejects when it refuses, so a refusal also returns false here.
        return d.exec() == QDialog::Accepted;
    }
    bool joint(const UnionRequest &request, UnionPay &parts) override
    {
        return RunUnionCheckout(m_parent, request, parts);
    }
    bool scan(const ScanRequest &request, QString &orderId) override { return RunScanPay(m_parent, request, orderId); }

private:
    QWidget *m_parent;
    const SaleBill &m_bill;
};

} // namespace

TF_C_Consume::TF_C_Consume(const SaleOpening &opening, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_C_Consume>()), m_display(CurrentPoleDisplay())
{
    ui->setupUi(this);
    // The bill is built after setupUi and shares the pole display the dialog holds.
    m_bill = std::make_unique<SaleBill>(opening, CurrentSaleSettings(), m_display);
    const SaleSettings &settings = m_bill->settings();
    const bool returnMode = m_bill->returnMode();

    // The lines and the picker.
    HouseGrid *lines = ui->DBGridEh1;
    // The G_id footer carries the record caption, g_name counts the rows, and quantity and amount
    // are summed. The special points and amount columns are summed but hidden.
    lines->addColumn(column("G_id", "商品编号", FooterKind::Text));
    lines->addColumn(column("g_name", "商品名称", FooterKind::Count, true, 160));
    lines->addColumn(column("G_Unit", "单位", FooterKind::None, true, 50));
    lines->addColumn(moneyColumn(column("Price", "原始单价")));
    lines->addColumn(column("Amount", "数量", FooterKind::Sum));
    lines->addColumn(column("Rebate", "折扣率"));
    lines->addColumn(moneyColumn(column("Member_Price", "会员价")));
    lines->addColumn(moneyColumn(column("zje", "总金额", FooterKind::Sum)));
    lines->addColumn(column("tsjf", "特殊积分", FooterKind::Sum, false));
    lines->addColumn(moneyColumn(column("tsje", "特殊金额", FooterKind::Sum, false)));
    // The grids show the bill's own data sets through pointers, so edits the bill makes appear
    // without copying.
    lines->setDataSet(&m_bill->lines().ordinary());
    HouseGrid *timed = ui->DBGridEh2;
    timed->addColumn(column("G_id", "商品编号", FooterKind::Text));
    timed->addColumn(column("g_name", "商品名称", FooterKind::Count, true, 140));
    timed->addColumn(column("G_Unit", "单位", FooterKind::None, true, 50));
    timed->addColumn(moneyColumn(column("Price", "计时单价")));
    timed->addColumn(column("kssj", "开始时间", FooterKind::None, true, 120));
    timed->addColumn(column("jssj", "结束时间", FooterKind::None, true, 120));
    timed->addColumn(column("Amount", "数量", FooterKind::Sum));
    timed->addColumn(column("Rebate", "折扣率"));
    timed->addColumn(moneyColumn(column("zje", "总金额", FooterKind::Sum)));
    timed->addColumn(column("tsjf", "特殊积分", FooterKind::Sum, false));
    timed->addColumn(moneyColumn(column("tsje", "特殊金额", FooterKind::Sum, false)));
    timed->setDataSet(&m_bill->lines().timed());
    for (HouseGrid *g : {lines, timed})
        g->setFitToWidth(true);   // the total column stays in sight
    HouseGrid *picker = ui->DBGridEh3;
    picker->addColumn(column("G_id", "商品编号"));
    picker->addColumn(column("G_Name", "商品名称", FooterKind::None, true, 160));
    picker->addColumn(column("G_Unit", "单位", FooterKind::None, true, 50));
    picker->addColumn(column("S_Price", "单价"));
    picker->addColumn(column("S_Amount", "库存数量"));
    picker->setDataSet(&m_spxx);
    SetDBGrid(this);
    ui->PageControl1->setCurrentIndex(0);
    // The picker panel starts hidden; raising it keeps it above the grids whenever it is shown.
    ui->Panel1->hide();
    ui->Panel1->raise();

    m_popup = new QMenu(this);
    m_popup->addAction(QStringLiteral("修改"), this, &TF_C_Consume::Button2Click);
    m_popup->addAction(QStringLiteral("删除"), this, &TF_C_Consume::Button3Click);
    for (HouseGrid *g : {lines, timed}) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        // One menu serves both grids; its actions act on whichever page is current (timedPage).
        // The click point is mapped from viewport to global coordinates.
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint &at) { m_popup->popup(g->viewport()->mapToGlobal(at)); });
    }
    connect(lines, &QAbstractItemView::doubleClicked, this, &TF_C_Consume::Button2Click);
    connect(picker, &QAbstractItemView::doubleClicked, this, &TF_C_Consume::Button6Click);
    // 修改 applies only to the ordinary lines on page 0; Button2Click also returns on the timed page
    // for the context-menu path.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this](int page) { ui->Button2->setEnabled(page == 0); });

    // The member, as the frame showed it.
    ui->Label2->setText(opening.cardNo);
    ui->Label4->setText(opening.name);
    ui->Label6->setText(opening.pointsText);
    ui->Label8->setText(opening.rateText);
    ui->Label10->setText(opening.balanceText);
    ui->Label12->setText(opening.consumeText);
    setWindowTitle(returnMode ? SaleText::ReturnCaption : SaleText::SaleCaption);
    ui->Edit2->setText(opening.hungRemark);

    // The pay radios.
    m_payGroup = new QButtonGroup(this);
    // Button ids are the list positions, so this order must match the PayChoice values:
    // PayChoice(id), radio() and syncRadios all rely on it.
    const QList<QRadioButton *> radios = {ui->RadioButton_czk, ui->RadioButton_xj, ui->RadioButton_xyk,
                                          ui->RadioButton_jf, ui->RadioButton_union, ui->RadioButton_gd};
    for (int i = 0; i < radios.size(); ++i)
        m_payGroup->addButton(radios[i], i);
    connect(m_payGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // A click hands the choice to the bill, and the points are recomputed after each choice.
        m_bill->choose(PayChoice(id));
        pointsChanged();
    });
    // Runs before any click, so the enabled radios and the checked one follow the bill's initial
    // state.
    syncRadios();

    // The total and the points rate.
    ui->dxCurrencyEdit1->setDecimals(settings.precision);
    // The total can be typed over only when the settings allow modMoney.
    ui->dxCurrencyEdit1->setReadOnly(!settings.modMoney);
    ui->dxCurrencyEdit2->setReadOnly(!HasPopedom(Rights::M_Consume::ChangePointsRate, PopedomNotice::Silent));
    ui->dxCurrencyEdit2->setValue(m_bill->pointsRate().toDouble());
    // Values set by linesChanged are skipped through m_settingTotal, so only a typed total reaches
    // setTotal. linesChanged recomputes the points itself.
    connect(ui->dxCurrencyEdit1, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (m_settingTotal)
            return;
        m_bill->setTotal(Currency::fromDouble(v));
        pointsChanged();
    });
    connect(ui->dxCurrencyEdit2, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        m_bill->setPointsRate(Currency::fromDouble(v));
        pointsChanged();
    });

    // The pole display is open for as long as the dialog is.
    if (const int port = PoleDisplayPort(); port != 0)
        m_display->open(port, PoleDisplayBaud);

    // The receipt tick, shown only while receipts are on; its state is kept in "SysSetup.ini".
    m_receiptsOn = receiptsOn();
    ui->CheckBox1->setVisible(m_receiptsOn);
    ui->CheckBox1->setChecked(IniFile(SessionConfig::iniFile()).readBool(PrintSection, PrintKey, false));
    // Each click writes the tick at once, so its state is kept even when the sale is cancelled.
    connect(ui->CheckBox1, &QCheckBox::clicked, this,
            [](bool on) { IniFile(SessionConfig::iniFile()).writeBool(PrintSection, PrintKey, on); });

    connect(ui->Button1, &QPushButton::clicked, this, &TF_C_Consume::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_C_Consume::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_C_Consume::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_C_Consume::Button4Click);
    connect(ui->Button5, &QPushButton::clicked, this, &TF_C_Consume::Button5Click);
    connect(ui->Button6, &QPushButton::clicked, this, &TF_C_Consume::Button6Click);
    connect(ui->Button7, &QPushButton::clicked, this, &TF_C_Consume::Button7Click);

    // The form sees the keys first.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // The connection is kept because focusChanged is application-wide and must be dropped in the
    // destructor.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Leaving the picker hides it (a message box of another window does not count).
        if (ui->Panel1->isVisible() && now && now->window() == this && !ui->Panel1->isAncestorOf(now))
            showPicker(false);
    });

    // Fills the total and the points from the lines the bill starts with, such as those of a taken
    // hung bill.
    linesChanged();
    ui->Edit1->setFocus();
}

TF_C_Consume::~TF_C_Consume()
{
    // The children lose their focus while they are destroyed, after the form has gone.
    disconnect(m_focusWatch);
    // closeDisplay does nothing here if done already closed the display.
    closeDisplay();
}

// Looks the label up by object name and returns null when no such label exists.
QLabel *TF_C_Consume::Label(int n) const { return findChild<QLabel *>(QStringLiteral("Label%1").arg(n)); }
QLineEdit *TF_C_Consume::Edit1() const { return ui->Edit1; }
QLineEdit *TF_C_Consume::Edit2() const { return ui->Edit2; }
QPushButton *TF_C_Consume::Button(int n) const { return findChild<QPushButton *>(QStringLiteral("Button%1").arg(n)); }
QTabWidget *TF_C_Consume::PageControl1() const { return ui->PageControl1; }
HouseGrid *TF_C_Consume::DBGridEh1() const { return ui->DBGridEh1; }
HouseGrid *TF_C_Consume::DBGridEh2() const { return ui->DBGridEh2; }
HouseGrid *TF_C_Consume::DBGridEh3() const { return ui->DBGridEh3; }
QFrame *TF_C_Consume::Panel1() const { return ui->Panel1; }
QDoubleSpinBox *TF_C_Consume::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QDoubleSpinBox *TF_C_Consume::dxCurrencyEdit2() const { return ui->dxCurrencyEdit2; }
QDoubleSpinBox *TF_C_Consume::dxCurrencyEdit3() const { return ui->dxCurrencyEdit3; }
QRadioButton *TF_C_Consume::radio(PayChoice choice) const
{
    return qobject_cast<QRadioButton *>(m_payGroup->button(int(choice)));
}
QCheckBox *TF_C_Consume::CheckBox1() const { return ui->CheckBox1; }
QMenu *TF_C_Consume::popupMenu() const { return m_popup; }

// Page 1 holds the timed lines.
bool TF_C_Consume::timedPage() const { return ui->PageControl1->currentIndex() == 1; }

void TF_C_Consume::Button1Click()
{
    // A failed query has shown its message and leaves the picker as it was.
    if (!Select_SQL(GoodsSearchQuery(ui->Edit1->text()), m_spxx))
        return;
    // The quantity is reset to 1 for every search, so a single hit is added with quantity 1.
    ui->dxCurrencyEdit3->setValue(1);
    if (m_spxx.IsEmpty()) {
        Msg::Info(SaleText::NoGoods);
        ui->Edit1->clear();
        ui->Edit1->setFocus();
        return;
    }
    // For example, a search that finds 3 goods puts the cursor on the first and opens the picker
    // with focus in its grid.
    if (m_spxx.RecordCount() == 1) {
        m_spxx.First();
        addCurrentGoods(false);
        return;
    }
    m_spxx.First();
    showPicker(true);
    ui->DBGridEh3->setFocus();
}

void TF_C_Consume::addCurrentGoods(bool fromPicker)
{
    // Nothing happens without an active data set that has a current record.
    if (!m_spxx.Active() || m_spxx.IsEmpty() || m_spxx.RecNo() < 1)
        return;
    // Commits a quantity that is still being typed before the bill reads it.
    ui->dxCurrencyEdit3->interpretText();
    const AddOutcome out = m_bill->add(GoodsAt(m_spxx), ui->dxCurrencyEdit3->value());
    if (out.kind == AddOutcome::Refused) {
        Msg::Info(out.message);
        // Focus goes to the quantity only when the refusal concerns the quantity and the picker is
        // showing it; otherwise it goes back to the search box.
        if (fromPicker && out.focus == SaleFocus::Quantity)
            ui->dxCurrencyEdit3->setFocus();
        else
            ui->Edit1->setFocus();
        return;
    }
    // A Failed outcome leaves the search text and the picker as they were.
    if (out.kind == AddOutcome::Failed)
        return;
    // The radios are resynced because the allowed pay choices are re-read from the bill after the
    // lines change.
    syncRadios();
    linesChanged();
    ui->Edit1->clear();
    showPicker(false);
    ui->Edit1->setFocus();
}

void TF_C_Consume::Button2Click()
{
    // Needs the ordinary page, a current record and the ChangePrice right. The editor works on the
    // ordinary set's current record.
    if (timedPage())
        return;   // timed lines are never edited
    TClientDataSet &ds = m_bill->lines().ordinary();
    if (ds.IsEmpty() || ds.RecNo() < 1)
        return;
    if (!HasPopedom(Rights::M_Consume::ChangePrice))
        return;
    TF_C_Modify editor(*m_bill, this);
    // Only an accepted edit refreshes the total; focus returns to the search box either way.
    if (editor.exec() == QDialog::Accepted)
        linesChanged();
    ui->Edit1->setFocus();
}

void TF_C_Consume::Button3Click()
{
    const bool timed = timedPage();
    // Deletes from the grid of the current page, naming the line in the confirmation.
    TClientDataSet &ds = timed ? m_bill->lines().timed() : m_bill->lines().ordinary();
    if (ds.IsEmpty() || ds.RecNo() < 1)
        return;
    const QString name = ds.FieldByName(QStringLiteral("g_name")).AsString();
    // Refreshes only when the cashier confirms and the bill reports the record deleted.
    if (Msg::Confirm(SaleText::DeleteQuestion(name)) && m_bill->deleteCurrent(timed)) {
        syncRadios();
        linesChanged();
    }
    ui->Edit1->setFocus();
}

void TF_C_Consume::Button4Click()
{
    // Committing the typed total and rate emits valueChanged, so the bill has both before checkout
    // reads them.
    ui->dxCurrencyEdit1->interpretText();
    ui->dxCurrencyEdit2->interpretText();
    DialogPrompts prompts(this, *m_bill);
    const CheckoutOutcome out =
        m_bill->checkout(ui->Edit2->text(), prompts, m_receiptsOn && ui->CheckBox1->isChecked());
    // A stopped checkout shows its failure and any note about money already collected, then moves
    // focus to where the bill points. The dialog stays open.
    if (out.kind == CheckoutOutcome::Stopped) {
        ShowFailure(out.failure);
        if (!out.unsettled.isEmpty())
            Msg::Info(out.unsettled);
        applyFocus(out.focus);
        return;
    }
    accept();
}

void TF_C_Consume::Button5Click() { reject(); }

void TF_C_Consume::Button6Click() { addCurrentGoods(true); }

void TF_C_Consume::Button7Click()
{
    showPicker(false);
    ui->Edit1->setFocus();
}

void TF_C_Consume::showPicker(bool on)
{
    if (on) {
        // Raising before showing keeps the panel over the grids.
        ui->Panel1->raise();
        ui->Panel1->show();
    } else {
        ui->Panel1->hide();
    }
}

void TF_C_Consume::linesChanged()
{
    const Currency total = m_bill->refreshTotal();
    // The guard stops the total box's valueChanged handler from writing the refreshed total back
    // to the bill as a typed one.
    m_settingTotal = true;
    ui->dxCurrencyEdit1->setValue(total.toDouble());
    m_settingTotal = false;
    pointsChanged();
}

void TF_C_Consume::pointsChanged()
{
    m_bill->recomputePoints();
    ui->Label18->setText(m_bill->pointsLabel());
}

void TF_C_Consume::syncRadios()
{
    for (int i = 0; i < PayChoiceCount; ++i)
        m_payGroup->button(i)->setEnabled(m_bill->enabled(PayChoice(i)));
    m_payGroup->button(int(m_bill->choice()))->setChecked(true);
}

void TF_C_Consume::applyFocus(SaleFocus focus)
{
    switch (focus) {
    case SaleFocus::Search: ui->Edit1->setFocus(); break;
    case SaleFocus::Quantity: ui->dxCurrencyEdit3->setFocus(); break;
    case SaleFocus::Total: ui->dxCurrencyEdit1->setFocus(); break;
    // None leaves focus where it is.
    case SaleFocus::None: break;
    }
}

void TF_C_Consume::closeDisplay()
{
    // The flag makes the clear-and-close run once, since both done and the destructor call it.
    if (m_displayClosed)
        return;
    m_displayClosed = true;
    m_display->clear();
    m_display->close();
}

// Every close path passes through done: accept, reject, Esc and the window's close button.
void TF_C_Consume::done(int r)
{
    // Money the scanner took for a bill that is not saved stays in the journal; say so.
    if (r != QDialog::Accepted && m_bill->hasCollected())
        Msg::Info(UnsettledMessage(m_bill->collected()));
    // The display is closed before the dialog ends.
    closeDisplay();
    QDialog::done(r);
}

// Shared by keyPressEvent and eventFilter; returns true when the key was handled. Esc first hides
// the picker and cancels only when the picker is hidden. F8 goes to the quantity while the picker
// shows and to the total otherwise.
bool TF_C_Consume::formKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        if (ui->Panel1->isVisible())
            Button7Click();
        else
            reject();
        return true;
    case Qt::Key_F5: Button4Click(); return true;
    case Qt::Key_F4: Button5Click(); return true;
    case Qt::Key_F2: ui->Edit1->setFocus(); return true;
    case Qt::Key_F8:
        if (ui->Panel1->isVisible())
            ui->dxCurrencyEdit3->setFocus();
        else
            ui->dxCurrencyEdit1->setFocus();
        return true;
    default: return false;
    }
}

void TF_C_Consume::keyPressEvent(QKeyEvent *event)
{
    if (!formKey(event->key()))
        QDialog::keyPressEvent(event);
}

bool TF_C_Consume::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses from widgets of this window are handled, so message boxes and other windows
    // keep their keys.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Form keys come first, so F2, F4, F5, F8 and Esc work from any child, the grids included.
    if (formKey(key))
        return true;
    // Matches the widget itself or any widget inside it, such as a spin box's inner line edit.
    auto in = [watched](QWidget *w) { return watched == w || w->isAncestorOf(static_cast<QWidget *>(watched)); };
    if (in(ui->Edit1)) {
        if (isEnter(key)) {
            Button1Click();
            return true;
        }
        // While the picker is open, Up and Down move its cursor but leave focus in the search box,
        // so typing can go on.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && ui->Panel1->isVisible() && m_spxx.Active()) {
            key == Qt::Key_Up ? m_spxx.Prior() : m_spxx.Next();
            return true;
        }
    } else if (isEnter(key) && (in(ui->dxCurrencyEdit1) || in(ui->dxCurrencyEdit2))) {
        ui->Edit2->setFocus();
        return true;
    } else if (isEnter(key) && in(ui->Edit2)) {
        Button4Click();
        return true;
    } else if (isEnter(key) && in(ui->DBGridEh3)) {
        ui->dxCurrencyEdit3->setFocus();
        return true;
    } else if (isEnter(key) && in(ui->dxCurrencyEdit3)) {
        Button6Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool runSaleDialog(QWidget *parent, const SaleOpening &opening)
{
    std::unique_ptr<TF_C_Consume> dialog;
    // A PlatformError thrown while building the dialog is shown with the local prefix and counts
    // as nothing saved.
    try {
        dialog = std::make_unique<TF_C_Consume>(opening, parent);
    } catch (const PlatformError &e) {
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
        return false;
    }
    return dialog->exec() == QDialog::Accepted;
}
