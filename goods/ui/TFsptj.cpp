/*
 * Shows one goods' purchase price, sale price, discount, special offer period and member-level
 * prices, edits them in memory and stores them all on 保存. fill copies the goods into the fields
 * and loads the level rows into m_lines with LoadLevelLines; list row i always shows m_lines[i],
 * and showLine redraws one row. editLevel opens TFsptj_dj for the selected row and writes the
 * chosen rate or price back into its LevelLine. save builds a PriceHeader from the fields and
 * hands it, m_lines and the per-level tick to SavePriceAdjustment, and accepts only when that
 * succeeds.
 */
#include "goods/ui/TFsptj.h"

#include "goods/ui/TFsptj_dj.h"

#include "ui_TFsptj.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// The level list is a report list with grid lines: each cell gets its right and bottom edge
// in the colour a table's grid has.
class GridLines final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The default cell is painted first, then its right and bottom edges; the left and top edges
    // come from the neighbouring cells' right and bottom edges.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QWidget *w = option.widget;
        // Without a widget in the option, the application style gives the grid colour.
        const QStyle *style = w ? w->style() : QApplication::style();
        painter->save();
        // The style hint returns the colour as an int, read here as an RGBA value.
        painter->setPen(QColor::fromRgba(static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &option, w))));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // save and restore keep this pen from reaching later painting.
        painter->restore();
    }
};

} // namespace

TFsptj::TFsptj(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFsptj>())
{
    ui->setupUi(this);
    // Code, name and unit are only shown; the prices are what can be edited.
    for (QLineEdit *e : {ui->Edit1, ui->Edit2, ui->Edit3})
        e->setReadOnly(true);
    QTreeWidget *list = ui->ListView1;
    list->setHeaderLabels({QStringLiteral("会员等级"), QStringLiteral("原始售价"), QStringLiteral("单项折扣"),
                           QStringLiteral("单项售价"), QStringLiteral("最终售价")});
    list->setRootIsDecorated(false);
    list->setItemDelegate(new GridLines(list));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("修改折扣或售价"), this, &TFsptj::editLevel);
    connect(list, &QWidget::customContextMenuRequested, this,
            [menu, list](const QPoint &at) { menu->popup(list->viewport()->mapToGlobal(at)); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, &TFsptj::editLevel);
    connect(ui->CheckBox2, &QCheckBox::toggled, ui->GroupBox3, &QWidget::setEnabled);
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget *w : QList<QWidget *>{ui->dxCurrencyEdit4, ui->DateEdit1, ui->DateEdit2})
            w->setEnabled(on);
        // Focus jumps to the special price only when the user ticked the box, not when fill sets
        // it.
        if (on && ui->CheckBox1->hasFocus())
            ui->dxCurrencyEdit4->setFocus();
    });
    connect(ui->Button1, &QPushButton::clicked, this, &TFsptj::save);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFsptj::~TFsptj() = default;

QTreeWidget *TFsptj::levelList() const { return ui->ListView1; }
bool TFsptj::perLevel() const { return ui->CheckBox2->isChecked(); }

bool TFsptj::fill(const GoodsEntry &e)
{
    m_id = e.G_id;
    ui->Edit1->setText(e.G_id);
    ui->Edit2->setText(e.G_Name);
    ui->Edit3->setText(e.G_Unit);
    ui->dxCurrencyEdit1->setValue(e.P_Price.toDouble());
    ui->dxCurrencyEdit2->setValue(e.S_Price.toDouble());
    ui->dxCurrencyEdit3->setValue(e.S_Rebate.toDouble());
    const QDate today = QDate::currentDate();
    ui->CheckBox1->setChecked(e.Price_State);
    // Without a special offer the price shows 0 and both dates today.
    ui->dxCurrencyEdit4->setValue(e.Price_State ? e.Special_offer.toDouble() : 0);
    ui->DateEdit1->setDate(e.Price_State && e.Date_Time1.isValid() ? e.Date_Time1 : today);
    ui->DateEdit2->setDate(e.Price_State && e.Date_Time2.isValid() ? e.Date_Time2 : today);
    // Set directly, since setChecked emits toggled only when the state changes.
    for (QWidget *w : QList<QWidget *>{ui->dxCurrencyEdit4, ui->DateEdit1, ui->DateEdit2})
        w->setEnabled(e.Price_State);
    bool stored = false;
    // On failure the list is left untouched and the caller never shows the dialog; stored says
    // whether level prices were already kept.
    if (!LoadLevelLines(e.G_id, e.S_Price, m_lines, stored))
        return false;
    ui->CheckBox2->setChecked(stored);
    ui->GroupBox3->setEnabled(stored);
    // One item per line, in the same order, so the item index equals the m_lines index that
    // showLine and editLevel use.
    ui->ListView1->clear();
    for (int i = 0; i < m_lines.size(); ++i) {
        ui->ListView1->addTopLevelItem(new QTreeWidgetItem);
        showLine(i);
    }
    return true;
}

void TFsptj::showLine(int i)
{
    const LevelLine &l = m_lines[i];
    QTreeWidgetItem *item = ui->ListView1->topLevelItem(i);
    item->setText(0, l.level);
    item->setText(1, LevelLine::money(l.original));
    item->setText(2, l.rateText());
    item->setText(3, l.priceText());
    item->setText(4, LevelLine::money(l.final()));
}

void TFsptj::editLevel()
{
    QTreeWidgetItem *item = ui->ListView1->currentItem();
    // A current item can exist without being selected; only a selected row is edited.
    if (!item || !item->isSelected())
        return;
    const int i = ui->ListView1->indexOfTopLevelItem(item);
    LevelLine &l = m_lines[i];
    TFsptj_dj d(this);
    // A line with both a rate and a price opens with the price chosen, since choosePrice runs
    // last.
    if (l.hasRate)
        d.chooseRate(l.rate);
    if (l.hasPrice)
        d.choosePrice(l.price);
    if (d.exec() != QDialog::Accepted)
        return;
    // Only the chosen value is written; the other one is left to LevelLine's setters.
    if (d.rateChosen())
        l.setRate(d.rate());
    else
        l.setPrice(d.price());
    showLine(i);
}

PriceHeader TFsptj::header() const
{
    PriceHeader h;
    h.G_id = m_id;
    h.P_Price = Currency::fromDouble(ui->dxCurrencyEdit1->value());
    h.S_Price = Currency::fromDouble(ui->dxCurrencyEdit2->value());
    h.S_Rebate = Currency::fromDouble(ui->dxCurrencyEdit3->value());
    h.Price_State = ui->CheckBox1->isChecked();
    h.Special_offer = Currency::fromDouble(ui->dxCurrencyEdit4->value());
    h.Date_Time1 = ui->DateEdit1->date();
    h.Date_Time2 = ui->DateEdit2->date();
    return h;
}

void TFsptj::save()
{
    // On failure the dialog stays open with the edits kept.
    if (SavePriceAdjustment(header(), m_lines, perLevel()))
        accept();
}

bool AdjustPrices(QWidget *parent, const GoodsEntry &e)
{
    TFsptj d(parent);
    // When the level rows can't be read the dialog is never shown and false is returned.
    if (!d.fill(e))
        return false;
    return d.exec() == QDialog::Accepted;
}
