/*
 * Lists the stock movements in the grid bound to CDS_Change, filtered by search text, category,
 * date range and, optionally, movement types. query and typeQuery both go through run, which
 * builds a StockChangeFilter from the current fields, adds the ticked type states (none for query)
 * and loads the rows with Select_SQL. The type panel Panel1 opens from the Label5 link and closes
 * on Button6, after typeQuery, or when focus moves to another widget of this window. Grid layouts
 * load in the constructor and are saved in done, so every way of closing stores them.
 * OpenStockChanges builds the window maximised and runs it modally.
 */
#include "goods/ui/TFspChange.h"

#include "core/logic/session/Gateway.h"
#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "goods/logic/GoodsFile.h"
#include "goods/ui/GoodsDialogs.h"
#include "platform/report/Report.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFspChange.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

TFspChange::TFspChange(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFspChange>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FspChange"));
    HouseGrid *g = ui->DBGridEh1;
    // The first column's footer holds a fixed text and the second counts rows; In and Out
    // quantities and the total money are summed in the footer.
    g->addColumn({QStringLiteral("Date_Time"), QStringLiteral("日期"), FooterKind::Text, StockText::RowCount, true, 130});
    g->addColumn({QStringLiteral("StateBz"), QStringLiteral("变动说明"), FooterKind::Count, QString(), true, 70});
    g->addColumn({QStringLiteral("G_id"), QStringLiteral("商品编号"), FooterKind::None, QString(), true, 90});
    g->addColumn({QStringLiteral("G_Name"), QStringLiteral("商品名称"), FooterKind::None, QString(), true, 150});
    g->addColumn({QStringLiteral("G_Sort"), QStringLiteral("所属类别")});
    g->addColumn({QStringLiteral("G_Unit"), QStringLiteral("单位"), FooterKind::None, QString(), true, 50});
    g->addColumn({QStringLiteral("Member_Price"), QStringLiteral("单价")});
    g->addColumn({QStringLiteral("Amount_IN"), QStringLiteral("入库数量"), FooterKind::Sum});
    g->addColumn({QStringLiteral("Amount_OUT"), QStringLiteral("出库数量"), FooterKind::Sum});
    g->addColumn(moneyColumn({QStringLiteral("zje"), QStringLiteral("总金额"), FooterKind::Sum}));
    g->addColumn({QStringLiteral("U_Name"), QStringLiteral("操作员")});
    g->addColumn({QStringLiteral("Bz"), QStringLiteral("备注"), FooterKind::None, QString(), true, 150});
    g->setDataSet(&CDS_Change);
    // Saved layouts are loaded only after every column is added and the data set is bound.
    SetDBGrid(this);
    LoadGridLayouts(this);

    // "All categories" comes first, so index 0 selected means no category condition, with the
    // loaded categories after it.
    ui->ComboBox1->addItem(GoodsText::AllSorts);
    Load_Splx(ui->ComboBox1);
    ui->ComboBox1->setCurrentIndex(0);
    const QDate today = QDate::currentDate();
    // The range runs from the first of the current month to today; on day 15 of a month it covers
    // days 1 to 15.
    ui->DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    ui->DateTimePicker2->setDate(today);

    // Five checkable types, unticked; typeQuery reads their ticks in this order, so index 0 is
    // "所有类型".
    for (const char *type : {"所有类型", "商品进货", "商品退货", "商品销售", "销售退货"}) {
        auto *item = new QListWidgetItem(QString::fromUtf8(type), ui->CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ui->Panel1->hide();

    m_presets = new QMenu(this);
    const char *presets[] = {"今天", "昨天", "前天", "本周", "上周", "本月", "上月", "所有"};
    // Each action passes its index zt (0 for 今天 up to 7 for 所有) with both pickers and Button1 to
    // Set_Select_Date.
    for (int zt = 0; zt < 8; ++zt)
        m_presets->addAction(QString::fromUtf8(presets[zt]), this,
                             [this, zt] { Set_Select_Date(ui->DateTimePicker1, ui->DateTimePicker2, ui->Button1, zt); });
    // Mapping (0, height) to global coordinates opens the menu at the button's bottom-left corner,
    // just below it.
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            [this] { m_presets->popup(ui->SpeedButton1->mapToGlobal(QPoint(0, ui->SpeedButton1->height()))); });

    m_gridMenu = new QMenu(this);
    m_gridMenu->addAction(QStringLiteral("设置显示列"), this, [this] { SeTtitle(ui->DBGridEh1); });
    m_gridMenu->addAction(QStringLiteral("打印"), this, &TFspChange::print);
    m_gridMenu->addAction(QStringLiteral("导出"), this, &TFspChange::exportExcel);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid reports the point in viewport coordinates, so the viewport maps it to the screen.
    connect(g, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_gridMenu->popup(ui->DBGridEh1->viewport()->mapToGlobal(at)); });

    connect(ui->Button1, &QPushButton::clicked, this, &TFspChange::query);
    connect(ui->Button2, &QPushButton::clicked, this, &TFspChange::print);
    connect(ui->Button3, &QPushButton::clicked, this, &TFspChange::exportExcel);
    connect(ui->Button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button5, &QPushButton::clicked, this, &TFspChange::typeQuery);
    connect(ui->Button6, &QPushButton::clicked, ui->Panel1, &QWidget::hide);
    connect(ui->Label5, &QLabel::linkActivated, this, &TFspChange::showTypes);
    // m_filling stays true until the end of the constructor, so filling the category list runs no
    // query; only a user's change does.
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            query();
    });
    // The panel goes when the focus leaves it (not while the window's widgets go).
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Hides the panel only when it is shown, the new focus widget exists, lies outside the
        // panel and belongs to this window; focus leaving the application (now is null) or going
        // to another window keeps the panel open.
        if (ui->Panel1->isVisible() && now && !ui->Panel1->isAncestorOf(now) && now->window() == this)
            ui->Panel1->hide();
    });
    // Enter in the search box is caught in eventFilter and runs query.
    ui->Edit1->installEventFilter(this);
    m_filling = false;
}

// ui is destroyed before QObject's own teardown would drop this application-wide connection, so it
// is cut first and the lambda never reads a dead Panel1.
TFspChange::~TFspChange() { disconnect(m_focusWatch); }

HouseGrid *TFspChange::grid() const { return ui->DBGridEh1; }
QComboBox *TFspChange::categoryList() const { return ui->ComboBox1; }
QLineEdit *TFspChange::searchBox() const { return ui->Edit1; }
QDateEdit *TFspChange::firstDay() const { return ui->DateTimePicker1; }
QDateEdit *TFspChange::lastDay() const { return ui->DateTimePicker2; }
QFrame *TFspChange::typePanel() const { return ui->Panel1; }
QListWidget *TFspChange::typeList() const { return ui->CheckListBox1; }

StockChangeFilter TFspChange::filter() const
{
    // The states are left empty here; run fills them for a type query.
    return {ui->Edit1->text(), ui->ComboBox1->currentText(), ui->DateTimePicker1->date(), ui->DateTimePicker2->date(), {}};
}

void TFspChange::run(const QList<int> &states)
{
    StockChangeFilter f = filter();
    f.states = states;
    // The busy cursor lasts until run returns.
    HourGlass wait;
    // A failed query has shown the gateway's message; the list keeps its rows.
    Select_SQL(StockChangeQuery(f), CDS_Change);
}

void TFspChange::query() { run({}); }

void TFspChange::showTypes()
{
    ui->Panel1->show();
    ui->CheckListBox1->setFocus();
}

void TFspChange::typeQuery()
{
    // One tick per list row, in row order, for TickedStates to turn into states.
    QList<bool> ticks;
    for (int i = 0; i < ui->CheckListBox1->count(); ++i)
        ticks << (ui->CheckListBox1->item(i)->checkState() == Qt::Checked);
    run(TickedStates(ticks));
    ui->Panel1->hide();
}

void TFspChange::print()
{
    // Nothing is printed before the first query or when it found no rows.
    if (!CDS_Change.Active() || CDS_Change.IsEmpty())
        return;
    Report report(StockChangeTemplate());
    report.setDataSet(StockChangeDataSet, &CDS_Change);
    // Report variables get their values in single quotes, so a category 五金 is passed as '五金'.
    auto quoted = [](const QString &s) { return QStringLiteral("'%1'").arg(s); };
    report.setVariable(QStringLiteral("RQ1"), quoted(TextFormat::dateText(ui->DateTimePicker1->date())));
    report.setVariable(QStringLiteral("RQ2"), quoted(TextFormat::dateText(ui->DateTimePicker2->date())));
    report.setVariable(QStringLiteral("LB"), quoted(ui->ComboBox1->currentText()));
    report.showPreview(this);
}

void TFspChange::exportExcel() { SaveExcel(ui->DBGridEh1); }

// Reject, Escape and closing all pass through done, so the layout is saved whichever way the
// window closes.
void TFspChange::done(int r)
{
    SaveGridLayouts(this);
    QDialog::done(r);
}

bool TFspChange::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are consumed so they run the query and don't reach the dialog's default
        // button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            query();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OpenStockChanges(QWidget *parent)
{
    // The busy cursor covers only the construction; it is gone before the modal loop starts, and
    // the dialog is destroyed when exec returns.
    std::unique_ptr<TFspChange> w;
    {
        HourGlass wait;
        w = std::make_unique<TFspChange>(parent);
    }
    w->setWindowState(w->windowState() | Qt::WindowMaximized);
    w->exec();
}
