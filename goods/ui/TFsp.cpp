/*
 * Runs the goods editor for both new goods and changes to existing ones. prepareAdd or
 * prepareModify sets the fields, and an enabled Edit1 is what marks adding throughout. entry()
 * reads every field into a GoodsEntry; save checks it with CheckGoods, may ask about a zero cost,
 * and sends it with SaveGoods. It then closes or, when adding with CheckBox5 ticked, clears the
 * form for the next goods. The kind buttons show and enable groups through setKind, Enter is
 * routed through enterFrom, and a side panel edits the categories in CDS_Sort, which storeSorts
 * saves and reports through m_sortsChanged.
 */
#include "goods/ui/TFsp.h"

#include "core/logic/session/Gateway.h"
#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFsp.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Reads a spin box as Currency through its double value.
Currency money(const QDoubleSpinBox *e) { return Currency::fromDouble(e->value()); }

} // namespace

TFsp::TFsp(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFsp>())
{
    ui->setupUi(this);
    // The category panel and the timed-price group start hidden; showSortPanel and setKind reveal
    // them.
    ui->Panel_Sort->hide();
    ui->GroupBox5->hide();
    ui->DBGrid1->setTag(1);
    ui->DBGrid1->addColumn({QStringLiteral("G_Sort"), QStringLiteral("商品类别"), FooterKind::Count,
                            QStringLiteral("记录数："), true, 160});
    ui->DBGrid1->setDataSet(&CDS_Sort);
    SetDBGrid(this);
    Load_Splx(ui->cxComboBox1);
    Load_Unit(ui->ComboBox2);

    connect(ui->Button1, &QPushButton::clicked, this, &TFsp::save);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFsp::showSortPanel);
    connect(ui->Button3, &QPushButton::clicked, this, &TFsp::addSort);
    connect(ui->Button4, &QPushButton::clicked, this, &TFsp::modifySort);
    connect(ui->Button5, &QPushButton::clicked, this, &TFsp::deleteSort);
    connect(ui->Button6, &QPushButton::clicked, this, &TFsp::storeSorts);

    // Each kind button acts only when it becomes checked, so switching between two buttons calls
    // setKind once.
    connect(ui->RadioButton1, &QRadioButton::toggled, this, [this](bool on) { if (on) setKind(GoodsKind::Stocked); });
    connect(ui->RadioButton2, &QRadioButton::toggled, this, [this](bool on) { if (on) setKind(GoodsKind::Service); });
    connect(ui->RadioButton3, &QRadioButton::toggled, this, [this](bool on) { if (on) setKind(GoodsKind::Timed); });
    // The four timing-rule buttons map to rules 0 to 3 in order, and entry() reads them back the
    // same way.
    QRadioButton *rules[] = {ui->RadioButton4, ui->RadioButton5, ui->RadioButton6, ui->RadioButton7};
    for (int i = 0; i < 4; ++i)
        connect(rules[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) setTimingRule(i); });

    // Each box enables its fields and, when ticked, focuses the first.
    auto box = [this](QCheckBox *b, QList<QWidget *> fields) {
        // The handler captures the field list by value, because it outlives this constructor call.
        connect(b, &QCheckBox::toggled, this, [b, fields](bool on) {
            for (QWidget *f : fields)
                f->setEnabled(on);
            // The first field takes the focus only when the box itself had it, so setChecked from
            // code never moves the focus.
            if (on && b->hasFocus())
                fields.first()->setFocus();
        });
        // The fields start out matching the box, since toggled fires only on a later change.
        for (QWidget *f : fields)
            f->setEnabled(b->isChecked());
    };
    // The special-offer box controls the offer price and both dates.
    box(ui->CheckBox2, {ui->dxCurrencyEdit4, ui->DateEdit1, ui->DateEdit2});
    box(ui->CheckBox3, {ui->SpinEdit1});
    box(ui->CheckBox4, {ui->SpinEdit2});

    // This uses clicked rather than toggled: only a user click writes the setting, so setChecked
    // in prepareAdd and prepareModify neither stores it nor proposes a code.
    connect(ui->CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        WriteAutoId(on);
        // Ticking proposes a code at once; unticking leaves the current code for the user to type
        // over.
        if (on)
            proposeCode();
        else
            ui->Edit1->setFocus();
    });
    connect(ui->CheckBox5, &QCheckBox::clicked, this, [](bool on) { WriteContinueAfterSave(on); });

    // Enter walks the fields; the editors' own line edits report to the same filter. The lists
    // would open their pop-up on F4 and the buttons ignore Enter: the filter sees both first.
    for (QWidget *w : QList<QWidget *>{ui->cxComboBox1, ui->Edit1, ui->Edit2, ui->ComboBox2, ui->Edit3, ui->Edit4,
                                       ui->dxCurrencyEdit1, ui->dxCurrencyEdit2, ui->dxCurrencyEdit3,
                                       ui->dxCurrencyEdit5, ui->dxCurrencyEdit6, ui->ComboBox3, ui->DateEdit1,
                                       ui->DateEdit2, ui->Button1, ui->Button2})
        w->installEventFilter(this);
    // The editable unit list delivers keys to its line edit, so that edit needs the filter too;
    // eventFilter maps it back to ComboBox2.
    if (ui->ComboBox2->lineEdit())
        ui->ComboBox2->lineEdit()->installEventFilter(this);

    // The categories panel hides as soon as the focus moves elsewhere in this dialog.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The panel hides only when the focus moves to another widget of this dialog outside the
        // panel. A move to another window, or to no widget, keeps it open.
        if (ui->Panel_Sort->isVisible() && now && now->window() == this && !ui->Panel_Sort->isAncestorOf(now))
            ui->Panel_Sort->hide();
    });
}

// The children go after the form: no focus change may reach the panel then.
TFsp::~TFsp() { disconnect(m_focusWatch); }

HouseGrid *TFsp::sortGrid() const { return ui->DBGrid1; }
QWidget *TFsp::sortPanel() const { return ui->Panel_Sort; }
// Only prepareModify disables Edit1, so an enabled code field means new goods are being entered.
bool TFsp::adding() const { return ui->Edit1->isEnabled(); }

void TFsp::prepareAdd()
{
    const QDate today = QDate::currentDate();
    // Selects the first category and unit when the lists have any, and none otherwise.
    ui->cxComboBox1->setCurrentIndex(ui->cxComboBox1->count() > 0 ? 0 : -1);
    ui->ComboBox2->setCurrentIndex(ui->ComboBox2->count() > 0 ? 0 : -1);
    ui->DateEdit1->setDate(today);
    ui->DateEdit2->setDate(today);
    // The stored settings decide continue-after-save and automatic codes.
    const GoodsEditorSettings s = ReadGoodsEditorSettings();
    ui->CheckBox5->setChecked(s.continueAfterSave);
    ui->CheckBox1->setChecked(s.autoId);
    if (s.autoId)
        proposeCode();
}

void TFsp::prepareModify(const GoodsEntry &e)
{
    // When modifying, the continue box and GroupBox4 are hidden, and setKind keeps GroupBox4
    // hidden while adding() is false.
    ui->CheckBox5->hide();
    ui->GroupBox4->hide();
    ui->Edit1->setText(e.G_id);
    // Disabling the code field is also what makes adding() false from here on.
    ui->Edit1->setEnabled(false);
    ui->CheckBox1->setChecked(false);
    ui->CheckBox1->setEnabled(false);
    // A category that is not in the list gives index -1, and entry() then returns an empty
    // category.
    ui->cxComboBox1->setCurrentIndex(ui->cxComboBox1->findText(e.G_Sort));
    ui->Edit3->setText(e.G_TM);
    (e.Stock_State == GoodsKind::Timed     ? ui->RadioButton3
     : e.Stock_State == GoodsKind::Service ? ui->RadioButton2
                                           : ui->RadioButton1)->setChecked(true);
    // setKind is called directly, because setChecked emits toggled only on a change and the button
    // may already be checked.
    setKind(e.Stock_State);
    ui->Edit2->setText(e.G_Name);
    ui->ComboBox2->setCurrentText(e.G_Unit);
    ui->Edit4->setText(e.G_Bz);
    ui->dxCurrencyEdit1->setValue(e.P_Price.toDouble());
    ui->dxCurrencyEdit2->setValue(e.S_Price.toDouble());
    ui->dxCurrencyEdit3->setValue(e.S_Rebate.toDouble());
    const QDate today = QDate::currentDate();
    // The offer price and dates are used only when the offer is on; otherwise the price is 0 and
    // both dates are today. An active offer with an invalid date also shows today for that date.
    ui->CheckBox2->setChecked(e.Price_State);
    ui->dxCurrencyEdit4->setValue(e.Price_State ? e.Special_offer.toDouble() : 0);
    ui->DateEdit1->setDate(e.Price_State && e.Date_Time1.isValid() ? e.Date_Time1 : today);
    ui->DateEdit2->setDate(e.Price_State && e.Date_Time2.isValid() ? e.Date_Time2 : today);
    ui->CheckBox3->setChecked(e.Special_Goods);
    ui->SpinEdit1->setValue(e.G_Integral);
    ui->CheckBox4->setChecked(e.Exchange_State);
    ui->SpinEdit2->setValue(e.E_Integral);
    // Stored values outside 0 to 3 are clamped; for example, an Xzzt of 5 selects index 3 and -1
    // selects index 0.
    ui->ComboBox3->setCurrentIndex(qBound(0, e.Xzzt, 3));
    ui->SpinEdit3->setValue(e.Xzsl);
    QRadioButton *rules[] = {ui->RadioButton4, ui->RadioButton5, ui->RadioButton6, ui->RadioButton7};
    // The same clamp picks the rule button, and setTimingRule is called directly for the same
    // reason as setKind.
    rules[qBound(0, e.Jssp_Zt, 3)]->setChecked(true);
    setTimingRule(qBound(0, e.Jssp_Zt, 3));
    ui->dxCurrencyEdit7->setValue(e.Jssp_Je.toDouble());
    adjustSize();
}

GoodsEntry TFsp::entry() const
{
    GoodsEntry e;
    e.G_id = ui->Edit1->text();
    // When no category is selected, the result is an empty string rather than whatever text the
    // box holds.
    e.G_Sort = ui->cxComboBox1->currentIndex() >= 0 ? ui->cxComboBox1->currentText() : QString();
    e.G_Name = ui->Edit2->text();
    e.G_Unit = ui->ComboBox2->currentText();
    e.G_Bz = ui->Edit4->text();
    e.G_TM = ui->Edit3->text();
    // Timed takes precedence over Service, and with neither checked the kind is Stocked.
    e.Stock_State = ui->RadioButton3->isChecked()   ? GoodsKind::Timed
                    : ui->RadioButton2->isChecked() ? GoodsKind::Service
                                                    : GoodsKind::Stocked;
    e.P_Price = money(ui->dxCurrencyEdit1);
    e.S_Price = money(ui->dxCurrencyEdit2);
    e.S_Rebate = money(ui->dxCurrencyEdit3);
    e.Price_State = ui->CheckBox2->isChecked();
    e.Special_offer = money(ui->dxCurrencyEdit4);
    e.Date_Time1 = ui->DateEdit1->date();
    e.Date_Time2 = ui->DateEdit2->date();
    e.Special_Goods = ui->CheckBox3->isChecked();
    e.G_Integral = ui->SpinEdit1->value();
    e.Exchange_State = ui->CheckBox4->isChecked();
    e.E_Integral = ui->SpinEdit2->value();
    e.S_Amount = ui->dxCurrencyEdit5->value();
    e.Cost_Price = money(ui->dxCurrencyEdit6);
    e.Xzzt = ui->ComboBox3->currentIndex();
    e.Xzsl = ui->SpinEdit3->value();
    // The rule is the first checked button from RadioButton7 down to RadioButton5, and 0
    // otherwise.
    e.Jssp_Zt = ui->RadioButton7->isChecked() ? 3 : ui->RadioButton6->isChecked() ? 2 : ui->RadioButton5->isChecked() ? 1 : 0;
    e.Jssp_Je = money(ui->dxCurrencyEdit7);
    return e;
}

void TFsp::setKind(int kind)
{
    // Only stocked goods take a purchase price, opening stock and cost. For other kinds the stock
    // and cost are zeroed, while the disabled purchase price keeps its value.
    const bool stocked = kind == GoodsKind::Stocked;
    for (QWidget *w : QList<QWidget *>{ui->dxCurrencyEdit1, ui->dxCurrencyEdit5, ui->dxCurrencyEdit6})
        w->setEnabled(stocked);
    if (!stocked) {
        ui->dxCurrencyEdit5->setValue(0);
        ui->dxCurrencyEdit6->setValue(0);
    }
    // Timed goods replace GroupBox2 and GroupBox3 with GroupBox5; GroupBox4 shows only for untimed
    // goods while adding.
    const bool timed = kind == GoodsKind::Timed;
    ui->GroupBox2->setVisible(!timed);
    ui->GroupBox3->setVisible(!timed);
    ui->GroupBox4->setVisible(!timed && adding());
    ui->GroupBox5->setVisible(timed);
}

void TFsp::setTimingRule(int rule)
{
    // Rule 3 prices per minute, and rules 0 to 2 per hour.
    ui->Label13->setText(rule == 3 ? GoodsText::PerMinute : GoodsText::PerHour);
}

void TFsp::proposeCode() { ui->Edit1->setText(AutoId()); }

void TFsp::focusField(GoodsCheck::Field f)
{
    using F = GoodsCheck::Field;
    QWidget *w = nullptr;
    // Maps the field that CheckGoods names to its editor; F::None leaves the focus where it is.
    switch (f) {
    case F::Sort: w = ui->cxComboBox1; break;
    case F::Code: w = ui->Edit1; break;
    case F::Name: w = ui->Edit2; break;
    case F::Unit: w = ui->ComboBox2; break;
    case F::Barcode: w = ui->Edit3; break;
    case F::Remark: w = ui->Edit4; break;
    case F::PurchasePrice: w = ui->dxCurrencyEdit1; break;
    case F::SalePrice: w = ui->dxCurrencyEdit2; break;
    case F::Rebate: w = ui->dxCurrencyEdit3; break;
    case F::Offer: w = ui->dxCurrencyEdit4; break;
    case F::FirstDay: w = ui->DateEdit1; break;
    case F::Cost: w = ui->dxCurrencyEdit6; break;
    case F::TimedPrice: w = ui->dxCurrencyEdit7; break;
    case F::None: break;
    }
    if (w)
        w->setFocus();
}

void TFsp::save()
{
    const GoodsEntry e = entry();
    // A failed check shows its message, puts the focus on the named field and sends nothing.
    if (const GoodsCheck c = CheckGoods(e, SessionConfig::amountLimits()); !c) {
        Msg::Info(c.message);
        focusField(c.field);
        return;
    }
    // The user is asked only when AsksZeroCost says so; No, the default, returns to the cost
    // field.
    if (AsksZeroCost(e, adding())) {
        const Msg::Button b = Msg::show({QStringLiteral("系统提示"), GoodsText::ZeroCost, Msg::Icon::Question,
                                         {Msg::Button::Yes, Msg::Button::No}, Msg::Button::No});
        if (b != Msg::Button::Yes) {
            ui->dxCurrencyEdit6->setFocus();
            return;
        }
    }
    if (!SaveGoods(e, adding()))
        return;   // the refusal has been shown; the fields stay
    // Modifying always closes. Adding closes unless continue-after-save is ticked, in which case
    // the form is cleared for the next goods.
    if (!adding() || !ui->CheckBox5->isChecked()) {
        accept();
        return;
    }
    resetAfterSave();
}

void TFsp::resetAfterSave()
{
    // Kind, category, unit, timing fields and limits keep their values for a run of similar goods.
    // The rebate and cost go back to 1, and the other amounts to 0.
    ui->Edit2->clear();
    ui->Edit3->clear();
    ui->Edit4->clear();
    ui->dxCurrencyEdit1->setValue(0);
    ui->dxCurrencyEdit2->setValue(0);
    ui->dxCurrencyEdit3->setValue(1);
    ui->dxCurrencyEdit4->setValue(0);
    ui->SpinEdit1->setValue(0);
    ui->dxCurrencyEdit5->setValue(0);
    ui->dxCurrencyEdit6->setValue(1);
    ui->SpinEdit2->setValue(0);
    ui->CheckBox2->setChecked(false);
    ui->CheckBox3->setChecked(false);
    ui->CheckBox4->setChecked(false);
    ui->DateEdit1->setDate(QDate::currentDate());
    ui->DateEdit2->setDate(QDate::currentDate());
    // A new code is proposed only when automatic codes are on; otherwise Edit1 keeps the code just
    // saved.
    if (ui->CheckBox1->isChecked())
        proposeCode();
    ui->Edit1->setFocus();
}

void TFsp::keyPressEvent(QKeyEvent *event)
{
    // F5 saves and F4 closes for any key press that reaches the dialog itself.
    switch (event->key()) {
    case Qt::Key_F5:
        save();
        return;
    case Qt::Key_F4:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TFsp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F4) {
            reject();
            return true;
        }
        // Handled before the general Enter case, which would pass the buttons to enterFrom, where
        // they match nothing.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (watched == ui->Button1 || watched == ui->Button2)) {
            static_cast<QPushButton *>(watched)->click();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QWidget *w = qobject_cast<QWidget *>(watched);
            // Enter from the unit list's line edit counts as Enter on ComboBox2.
            if (w == ui->ComboBox2->lineEdit())
                w = ui->ComboBox2;
            enterFrom(w);
            // Enter is consumed for every watched widget, even those enterFrom has no next step
            // for, such as DateEdit1.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFsp::enterFrom(QWidget *w)
{
    auto go = [](QWidget *next) {
        // A target that is hidden in its window or disabled is skipped, and the focus stays put;
        // no further field is tried.
        if (next->isVisibleTo(next->window()) && next->isEnabled())
            next->setFocus();
    };
    // The order runs from the category or limit list to the code (skipped when modifying), name,
    // unit, barcode and remark. It continues to the purchase price (skipped when disabled), sale
    // price, rebate and then 保存. Stock and cost form a second chain whose last Enter saves.
    if (w == ui->cxComboBox1 || w == ui->ComboBox3)
        go(ui->Edit1->isEnabled() ? static_cast<QWidget *>(ui->Edit1) : ui->Edit2);
    else if (w == ui->Edit1)
        go(ui->Edit2);
    else if (w == ui->Edit2)
        go(ui->ComboBox2);
    else if (w == ui->ComboBox2)
        go(ui->Edit3);
    else if (w == ui->Edit3)
        go(ui->Edit4);
    else if (w == ui->Edit4)
        go(ui->dxCurrencyEdit1->isEnabled() ? ui->dxCurrencyEdit1 : ui->dxCurrencyEdit2);
    else if (w == ui->dxCurrencyEdit1)
        go(ui->dxCurrencyEdit2);
    else if (w == ui->dxCurrencyEdit2)
        go(ui->dxCurrencyEdit3);
    else if (w == ui->dxCurrencyEdit3)
        go(ui->Button1);
    else if (w == ui->dxCurrencyEdit5)
        go(ui->dxCurrencyEdit6);
    else if (w == ui->dxCurrencyEdit6)
        save();
}

// --- the categories panel ---

void TFsp::showSortPanel()
{
    // A second click while the panel is open does not reload it and lose its edits.
    if (ui->Panel_Sort->isVisible())
        return;
    // The categories are read again each time the panel opens.
    LoadSorts(CDS_Sort);
    ui->Panel_Sort->show();
    ui->DBGrid1->setFocus();
}

void TFsp::addSort()
{
    if (!CDS_Sort.Active())
        return;
    // Appends a row and opens the grid editor on the current index.
    CDS_Sort.Append();
    ui->DBGrid1->setFocus();
    ui->DBGrid1->edit(ui->DBGrid1->currentIndex());
}

void TFsp::modifySort()
{
    if (!CDS_Sort.Active() || CDS_Sort.IsEmpty())
        return;
    ui->DBGrid1->setFocus();
    ui->DBGrid1->edit(ui->DBGrid1->currentIndex());
}

void TFsp::deleteSort()
{
    if (!CDS_Sort.Active() || CDS_Sort.IsEmpty())
        return;
    // A pending edit or append is cancelled first, and the set may be empty after that, so it is
    // checked again.
    if (CDS_Sort.state() != TClientDataSet::State::Browse)
        CDS_Sort.Cancel();
    if (CDS_Sort.IsEmpty())
        return;
    // Goods name the category by the name it was read with, whatever it has been edited to.
    const QString old = CDS_Sort.Fields(1).AsString();
    // A row with no name in field 1, such as a new row, is looked up by field 0. A negative count
    // returns without deleting anything.
    const int used = GoodsInSort(old.isEmpty() ? CDS_Sort.Fields(0).AsString() : old);
    if (used < 0)
        return;
    if (used > 0) {
        // The editor stays open with what was typed; only the row stays in the panel.
        Msg::Info(GoodsText::SortInUse);
        ui->DBGrid1->setFocus();
        return;
    }
    CDS_Sort.Delete();
    ui->DBGrid1->setFocus();
}

void TFsp::storeSorts()
{
    if (!CDS_Sort.Active())
        return;
    // An open edit is posted first so that it is included; if Post throws, the edit is dropped and
    // the rest is still saved.
    if (CDS_Sort.state() != TClientDataSet::State::Browse) {
        try {
            CDS_Sort.Post();
        } catch (const PlatformError &) {
            CDS_Sort.Cancel();
        }
    }
    QList<SortEntry> entries;
    QStringList list;
    // Each row gives its texts in fields 0 and 1, and the category box gets each entry's name.
    const int rows = CDS_Sort.RecordCount();
    for (int r = 0; r < rows; ++r) {
        entries.push_back({CDS_Sort.TextAt(r, 0), CDS_Sort.TextAt(r, 1)});
        list << entries.back().name;
    }
    // When SaveSorts fails, nothing in the form changes and the panel stays open.
    if (!SaveSorts(entries))
        return;
    ui->Panel_Sort->hide();
    // The current category is kept by its text; if it was renamed or deleted, fillSorts falls back
    // to the first entry.
    const QString keep = ui->cxComboBox1->currentText();
    fillSorts(list, keep);
    // The callback runs only when one has been set, and it receives the names untrimmed.
    if (m_sortsChanged)
        m_sortsChanged(list);
}

void TFsp::fillSorts(const QStringList &sorts, const QString &keep)
{
    ui->cxComboBox1->clear();
    // Names are trimmed for the box; for example, " Fruit " shows as "Fruit".
    for (const QString &s : sorts)
        ui->cxComboBox1->addItem(s.trimmed());
    const int at = ui->cxComboBox1->findText(keep);
    // keep is looked up among the trimmed names. If it is not found, the first entry is chosen,
    // and an empty list leaves no selection (-1).
    ui->cxComboBox1->setCurrentIndex(at >= 0 ? at : ui->cxComboBox1->count() > 0 ? 0 : -1);
}
