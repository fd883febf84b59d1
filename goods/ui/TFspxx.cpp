/*
 * Lists goods in the grid bound to CDS_Spxx, queried with the search text, the category and
 * whether disabled goods are shown. Add and modify open the TFsp editor with a callback that
 * rebuilds the category filter when the editor stores categories; after acceptance the list is
 * requeried and the cursor placed. Delete and enable/disable run their SQL first and change the
 * local row only when it succeeded. Add, modify and delete each check a right with HasPopedom
 * first. Grid layouts load in the constructor and are saved in done.
 */
#include "goods/ui/TFspxx.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Gateway.h"
#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "goods/logic/GoodsFile.h"
#include "goods/logic/GoodsList.h"
#include "goods/ui/GoodsDialogs.h"
#include "goods/ui/TFsp.h"
#include "goods/ui/TFsptj.h"
#include "platform/msg/Msg.h"
#include "platform/report/Report.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFspxx.h"

#include <QMenu>

TFspxx::TFspxx(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFspxx>()), m_menu(new QMenu(this))
{
    ui->setupUi(this);
    HouseGrid *g = ui->DBGridEh1;
    // The first column's footer shows "记录数：" and the second counts the rows; stock quantity is
    // summed.
    g->addColumn({QStringLiteral("G_id"), QStringLiteral("商品编号"), FooterKind::Text, QStringLiteral("记录数："), true, 90});
    g->addColumn({QStringLiteral("G_Name"), QStringLiteral("商品名称"), FooterKind::Count, QString(), true, 150});
    g->addColumn({QStringLiteral("G_Unit"), QStringLiteral("单位"), FooterKind::None, QString(), true, 50});
    g->addColumn({QStringLiteral("G_TM"), QStringLiteral("商品条码"), FooterKind::None, QString(), true, 110});
    g->addColumn({QStringLiteral("G_Sort"), QStringLiteral("商品类别")});
    g->addColumn({QStringLiteral("P_Price"), QStringLiteral("进价")});
    g->addColumn({QStringLiteral("S_Price"), QStringLiteral("售价")});
    g->addColumn({QStringLiteral("S_Rebate"), QStringLiteral("销售折扣")});
    g->addColumn({QStringLiteral("S_Amount"), QStringLiteral("库存数量"), FooterKind::Sum});
    g->addColumn({QStringLiteral("Cost_Price"), QStringLiteral("成本价")});
    g->addColumn({QStringLiteral("G_State"), QStringLiteral("是否可用"), FooterKind::None, QString(), true, 60});
    g->addColumn({QStringLiteral("G_Bz"), QStringLiteral("备注"), FooterKind::None, QString(), true, 150});
    g->setDataSet(&CDS_Spxx);
    SetDBGrid(this);
    LoadGridLayouts(this);

    ui->ComboBox1->addItem(GoodsText::AllSorts);
    Load_Splx(ui->ComboBox1);
    ui->ComboBox1->setCurrentIndex(0);
    ui->Edit1->setToolTip(GoodsListText::SearchHint);

    connect(ui->ToolButton1, &QPushButton::clicked, this, &TFspxx::add);
    connect(ui->ToolButton2, &QPushButton::clicked, this, &TFspxx::modify);
    connect(ui->ToolButton3, &QPushButton::clicked, this, &TFspxx::remove);
    connect(ui->ToolButton4, &QPushButton::clicked, this, &TFspxx::print);
    connect(ui->ToolButton5, &QPushButton::clicked, this, &TFspxx::exportExcel);
    connect(ui->ToolButton6, &QPushButton::clicked, this, &TFspxx::import);
    connect(ui->ToolButton7, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button1, &QPushButton::clicked, this, &TFspxx::query);
    // Enter in the search box and each click on CheckBox1 run the query.
    connect(ui->Edit1, &QLineEdit::returnPressed, this, &TFspxx::query);
    connect(ui->CheckBox1, &QCheckBox::clicked, this, &TFspxx::query);
    connect(g, &QAbstractItemView::doubleClicked, this, &TFspxx::modify);

    m_menu->addAction(QStringLiteral("设置显示列"), this, &TFspxx::chooseColumns);
    m_menu->addAction(QStringLiteral("增加"), this, &TFspxx::add);
    m_menu->addAction(QStringLiteral("修改"), this, &TFspxx::modify);
    m_menu->addAction(QStringLiteral("删除"), this, &TFspxx::remove);
    m_menu->addAction(QStringLiteral("调价"), this, &TFspxx::reprice);
    // Two checkable actions, ticked by prepareMenu each time before the menu pops up.
    m_usable = m_menu->addAction(QStringLiteral("可用"), this, [this] { setUsable(true); });
    m_disabled = m_menu->addAction(QStringLiteral("禁用"), this, [this] { setUsable(false); });
    m_usable->setCheckable(true);
    m_disabled->setCheckable(true);
    m_menu->addAction(QStringLiteral("打印"), this, &TFspxx::print);
    m_menu->addAction(QStringLiteral("导出"), this, &TFspxx::exportExcel);
    m_menu->addAction(QStringLiteral("导入"), this, &TFspxx::import);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint &at) {
        prepareMenu();
        m_menu->popup(g->viewport()->mapToGlobal(at));
    });
}

TFspxx::~TFspxx() = default;

HouseGrid *TFspxx::grid() const { return ui->DBGridEh1; }

void TFspxx::done(int r)
{
    SaveGridLayouts(this);
    QDialog::done(r);
}

void TFspxx::prepareMenu()
{
    // With no row both actions are unticked; otherwise the current row's G_State ticks exactly one
    // of them.
    const bool usable = hasRow() && CDS_Spxx.FieldByName(QStringLiteral("G_State")).AsBoolean();
    m_usable->setChecked(hasRow() && usable);
    m_disabled->setChecked(hasRow() && !usable);
}

void TFspxx::hideCosts()
{
    m_showCosts = false;
    // Runs after the constructor loaded the saved layout, so a saved layout can't show these
    // columns again; m_showCosts is also passed to the print rows.
    for (const char *f : {"P_Price", "Cost_Price"}) {
        const int i = ui->DBGridEh1->findGridColumn(QLatin1String(f));
        if (i >= 0)
            ui->DBGridEh1->setGridColumnVisible(i, false);
    }
}

void TFspxx::setSorts(const QStringList &sorts)
{
    ui->ComboBox1->clear();
    ui->ComboBox1->addItem(GoodsText::AllSorts);
    // Names are trimmed before they are listed.
    for (const QString &s : sorts)
        ui->ComboBox1->addItem(s.trimmed());
    ui->ComboBox1->setCurrentIndex(0);
}

bool TFspxx::hasRow() const { return CDS_Spxx.Active() && !CDS_Spxx.IsEmpty(); }

QString TFspxx::currentId() { return CDS_Spxx.FieldByName(QStringLiteral("G_id")).AsString(); }

void TFspxx::query()
{
    Select_SQL(GoodsListQuery(ui->Edit1->text(), ui->ComboBox1->currentText(), ui->CheckBox1->isChecked()), CDS_Spxx);
}

void TFspxx::queryAndLocate(const QString &G_id)
{
    query();
    // After a failed query nothing is located.
    if (CDS_Spxx.Active())
        CDS_Spxx.Locate(QStringLiteral("G_id"), {G_id});
}

void TFspxx::add()
{
    if (!HasPopedom(Rights::Goods::Add))
        return;
    TFsp editor(this);
    editor.setSortsChanged([this](const QStringList &sorts) { setSorts(sorts); });
    editor.prepareAdd();
    if (editor.exec() != QDialog::Accepted)
        return;
    query();
    // No id is located here, unlike modify; the cursor goes to the last row of the requeried list.
    if (CDS_Spxx.Active())
        CDS_Spxx.Last();
}

void TFspxx::modify()
{
    if (!hasRow() || !HasPopedom(Rights::Goods::Change))
        return;
    // The entry is copied before the editor opens, so its G_id is still at hand after the requery
    // replaces the rows.
    const GoodsEntry e = GoodsEntryAt(CDS_Spxx);
    TFsp editor(this);
    editor.setSortsChanged([this](const QStringList &sorts) { setSorts(sorts); });
    editor.prepareModify(e);
    if (editor.exec() == QDialog::Accepted)
        queryAndLocate(e.G_id);
}

void TFspxx::remove()
{
    if (!hasRow() || !HasPopedom(Rights::Goods::Delete))
        return;
    if (!Msg::Confirm(GoodsListText::DeleteQuestion))
        return;
    // The server keeps goods with stock or history; the row leaves the list only when it went.
    if (Exec_SQL(DeleteGoodsSql(currentId())))
        CDS_Spxx.Delete();
}

void TFspxx::setUsable(bool usable)
{
    if (!hasRow())
        return;
    if (!Exec_SQL(GoodsStateSql(currentId(), usable)))
        return;   // the list keeps what the file holds
    // The local row is edited and posted so the grid shows the new state without a requery.
    CDS_Spxx.Edit();
    CDS_Spxx.FieldByName(QStringLiteral("G_State")).SetAsBoolean(usable);
    CDS_Spxx.Post();
}

void TFspxx::reprice()
{
    if (!hasRow())
        return;
    const GoodsEntry e = GoodsEntryAt(CDS_Spxx);
    // The list is requeried only when the adjustment was stored.
    if (AdjustPrices(this, e))
        queryAndLocate(e.G_id);
}

void TFspxx::print()
{
    if (!hasRow())
        return;
    // The print rows are built in a local data set from the list with m_showCosts.
    TClientDataSet rows;
    GoodsPrintRows(CDS_Spxx, rows, m_showCosts);
    Report report(GoodsListTemplate());
    report.setVariable(QStringLiteral("lb"), QStringLiteral("'%1'").arg(ui->ComboBox1->currentText()));
    report.setDataSet(QStringLiteral("spxx"), &rows);
    report.showPreview(this);
}

void TFspxx::exportExcel() { SaveExcel(ui->DBGridEh1); }

void TFspxx::import() { OpenGoodsImport(this); }

void TFspxx::chooseColumns() { SeTtitle(ui->DBGridEh1); }

void OpenGoodsList(QWidget *parent)
{
    std::unique_ptr<TFspxx> list;
    {
        HourGlass hourglass;
        list = std::make_unique<TFspxx>(parent);
        // The costs right is checked with PopedomNotice::Silent; without it the cost columns are
        // hidden before the list shows.
        if (!HasPopedom(Rights::Goods::Costs, PopedomNotice::Silent))
            list->hideCosts();
    }
    list->exec();
}

// The editor gets no category callback here, so stored categories reach no open goods list.
bool AddGoods(QWidget *parent)
{
    if (!HasPopedom(Rights::Goods::Add))
        return false;
    TFsp editor(parent);
    editor.prepareAdd();
    return editor.exec() == QDialog::Accepted;
}
