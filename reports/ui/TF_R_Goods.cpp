/*
 * Builds three report windows with the ReportWindow helpers. Each constructor puts filter widgets
 * into the main page's filter row and adds a grid bound to a client dataset. It then wires the
 * query button, Enter keys and list changes to Query, and calls finishCreation last. Query turns
 * the current filter widgets into SQL from the report logic and passes it to runQuery together
 * with the dataset the grid shows. Print either prints the grid itself or fills a report template
 * with the dataset and a few named values. TF_R_GoodsConsume keeps a summary grid and a details
 * grid on two tabs, and both currentGrid and Print follow the selected tab.
 */
#include "reports/ui/TF_R_Goods.h"

#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "platform/text/TextFormat.h"
#include "reports/logic/PointsStockReports.h"
#include "reports/logic/ReportPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Index 0 counts as no choice and gives an empty string, which the SQL builders take as no
// restriction; from index 1 on, the shown text is returned.
QString chosen(const QComboBox *list) { return list->currentIndex() > 0 ? list->currentText() : QString(); }
// Template values are passed as quoted literals, so a category caption X becomes 'X'.
QString quoted(const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

} // namespace

TF_R_ExchangeGoods::TF_R_ExchangeGoods(QWidget *parent)
    : ReportWindow(QStringLiteral("F_R_ExchangeGoods"), QStringLiteral("积分变动统计"), parent)
{
    QHBoxLayout *row = mainPage().filters;
    Edit4 = addEdit(row, QStringLiteral("会员卡号："), QStringLiteral("Edit4"), QStringLiteral("可以输入会员卡号、姓名或姓名简拼"));
    const Range r = addRange(row, QStringLiteral("统计日期："), QStringLiteral("DateTimePicker1"), QStringLiteral("DateTimePicker2"));
    DateTimePicker1 = r.from;
    DateTimePicker2 = r.to;
    ComboBox1 = addList(row, QStringLiteral("变动类型："), QStringLiteral("ComboBox1"),
                        [](QComboBox *c) { c->addItems(PointsTypeItems()); });
    Button5 = addButton(row, QStringLiteral("查询"), QStringLiteral("Button5"));
    row->addStretch();
    DBGridEh1 = addGrid(mainPage().body, QStringLiteral("DBGridEh1"), CDS_Integral,
                        {RecordsCol(QStringLiteral("Date_Time"), QStringLiteral("日期"), 130),
                         Col(QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Count),
                         Col(QStringLiteral("M_name"), QStringLiteral("会员姓名")), Col(QStringLiteral("lx"), QStringLiteral("变动类型"), FooterKind::None, 100),
                         Col(QStringLiteral("jfzj"), QStringLiteral("积分增加"), FooterKind::Sum),
                         Col(QStringLiteral("jfjs"), QStringLiteral("积分减少"), FooterKind::Sum),
                         Col(QStringLiteral("czy"), QStringLiteral("操作员")), Col(QStringLiteral("bz"), QStringLiteral("备注"), FooterKind::None, 200)});
    // The last column, the remarks, takes whatever width is left.
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    connectPresets(r, Button5);
    connect(Button5, &QPushButton::clicked, this, &TF_R_ExchangeGoods::Query);
    // Enter in the card edit and any change of the type list both rerun the query, so the grid
    // follows without pressing 查询.
    onEnter(Edit4, [this] { Query(); });
    rerunOnChange(ComboBox1, [this] { Query(); });
    finishCreation();
}

void TF_R_ExchangeGoods::Query()
{
    // The change type goes in as its index in PointsTypeItems, so reordering that list changes
    // which type each index selects.
    runQuery(PointsLedgerSQL(DateTimePicker1->date(), DateTimePicker2->date(), Edit4->text(), ComboBox1->currentIndex()),
             CDS_Integral);
}

void TF_R_ExchangeGoods::Print() { PrintGrid(DBGridEh1, windowTitle()); }

TF_R_Stock::TF_R_Stock(QWidget *parent) : ReportWindow(QStringLiteral("F_R_Stock"), QStringLiteral("库存统计"), parent)
{
    QHBoxLayout *row = mainPage().filters;
    // The 所有类别 entry is the one chosen() reads as no category filter.
    ComboBox1 = addList(row, QStringLiteral("商品类别："), QStringLiteral("ComboBox1"), Load_Splx, QStringLiteral("所有类别"));
    Edit1 = addEdit(row, QStringLiteral("商品编号："), QStringLiteral("Edit1"), QStringLiteral("请输入商品编号、商品名称或简码查询"));
    Button1 = addButton(row, QStringLiteral("查询"), QStringLiteral("Button1"));
    // The checkbox is added by hand to the same row; each click reruns the query with disabled
    // goods shown or left out.
    CheckBox1 = new QCheckBox(QStringLiteral("显示禁用商品"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    row->addWidget(CheckBox1);
    row->addStretch();
    DBGridEh1 = addGrid(mainPage().body, QStringLiteral("DBGridEh1"), CDS_Spxx,
                        {RecordsCol(QStringLiteral("G_id"), QStringLiteral("商品编号")),
                         Col(QStringLiteral("G_Name"), QStringLiteral("商品名称"), FooterKind::Count, 140),
                         Col(QStringLiteral("G_Unit"), QStringLiteral("单位"), FooterKind::None, 50),
                         Col(QStringLiteral("G_Sort"), QStringLiteral("商品类别")), Col(QStringLiteral("P_Price"), QStringLiteral("进价")),
                         Col(QStringLiteral("S_Price"), QStringLiteral("售价")), Col(QStringLiteral("Cost_Price"), QStringLiteral("成本价")),
                         Col(QStringLiteral("S_Amount"), QStringLiteral("库存数量"), FooterKind::Sum),
                         moneyColumn(Col(QStringLiteral("cb"), QStringLiteral("成本总价"), FooterKind::Sum)),
                         moneyColumn(Col(QStringLiteral("xs"), QStringLiteral("销售总价"), FooterKind::Sum)),
                         Col(QStringLiteral("G_State"), QStringLiteral("是否可用"), FooterKind::None, 60),
                         Col(QStringLiteral("G_Bz"), QStringLiteral("备注"), FooterKind::None, 140)});
    // The purchase price, cost price and cost total are handed to costColumns as this grid's cost
    // columns.
    costColumns(DBGridEh1, {QStringLiteral("P_Price"), QStringLiteral("Cost_Price"), QStringLiteral("cb")});
    connect(Button1, &QPushButton::clicked, this, &TF_R_Stock::Query);
    connect(CheckBox1, &QCheckBox::clicked, this, &TF_R_Stock::Query);
    onEnter(Edit1, [this] { Query(); });
    // Enter in the category list moves the focus on to the goods edit.
    onEnterFocus(ComboBox1, Edit1);
    rerunOnChange(ComboBox1, [this] { Query(); });
    finishCreation();
}

void TF_R_Stock::Query()
{
    runQuery(StockSQL(chosen(ComboBox1), Edit1->text(), CheckBox1->isChecked()), CDS_Spxx);
}

void TF_R_Stock::Print()
{
    // Unlike Query, lb takes the list text even at index 0, so the all entry prints as '所有类别'.
    printTemplate(ReportFiles::Stock, CDS_Spxx, {{QStringLiteral("lb"), quoted(ComboBox1->currentText())}},
                  {QStringLiteral("P_Price"), QStringLiteral("Cost_Price")});
}

TF_R_GoodsConsume::TF_R_GoodsConsume(QWidget *parent)
    : ReportWindow(QStringLiteral("F_R_GoodsConsume"), QStringLiteral("商品销售统计"), parent)
{
    // Two rows of filters: in one, the search text had no room left on a narrow screen.
    QHBoxLayout *row = mainPage().filters;
    auto *second = new QHBoxLayout;
    // The second row goes in at position 1 of the page's box layout, right after its first item;
    // the static_cast relies on that layout being a QBoxLayout.
    static_cast<QBoxLayout *>(mainPage().widget->layout())->insertLayout(1, second);
    Edit4 = addEdit(second, QStringLiteral("商品编号或名称："), QStringLiteral("Edit4"), QStringLiteral("可以输入商品编号、商品名称或名称简拼"));
    // The minimum width is the pixel width of the placeholder plus 16, so the whole hint stays
    // readable; the stretch factor then gives the edit the rest of the row.
    Edit4->setMinimumWidth(Edit4->fontMetrics().horizontalAdvance(Edit4->placeholderText()) + 16);
    second->setStretchFactor(Edit4, 1);
    const Range r = addRange(row, QStringLiteral("消费日期："), QStringLiteral("DateTimePicker1"), QStringLiteral("DateTimePicker2"));
    DateTimePicker1 = r.from;
    DateTimePicker2 = r.to;
    ComboBox1 = addList(row, QStringLiteral("商品类别："), QStringLiteral("ComboBox1"), Load_Splx, QStringLiteral("所有类别"));
    QStringList branchIds;
    // The branch ids that Load_Chain collects live only in this constructor; filter() sends the
    // branch caption instead.
    ComboBox2 = addList(row, QStringLiteral("所属分店："), QStringLiteral("ComboBox2"),
                        [&branchIds](QComboBox *c) { Load_Chain(c, branchIds); }, QStringLiteral("所有分店"));
    row->addStretch();
    // The query button sits on the second row, next to the search edit.
    Button5 = addButton(second, QStringLiteral("查询"), QStringLiteral("Button5"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    mainPage().body->addWidget(PageControl1);
    // Each call adds a page to PageControl1 and returns its margin-free layout for addGrid. The
    // summary becomes tab 0 and the details tab 1, which currentGrid and Print rely on.
    auto tab = [this](const QString &caption) {
        auto *w = new QWidget(PageControl1);
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        PageControl1->addTab(w, caption);
        return v;
    };
    DBGridEh1 = addGrid(tab(QStringLiteral("商品销售汇总")), QStringLiteral("DBGridEh1"), CDS_Xshz,
                        {RecordsCol(QStringLiteral("G_id"), QStringLiteral("商品编号")),
                         Col(QStringLiteral("G_name"), QStringLiteral("商品名称"), FooterKind::Count, 140),
                         Col(QStringLiteral("sl"), QStringLiteral("数量"), FooterKind::Sum),
                         moneyColumn(Col(QStringLiteral("zje"), QStringLiteral("销售总额"), FooterKind::Sum)),
                         moneyColumn(Col(QStringLiteral("zcb"), QStringLiteral("总成本"), FooterKind::Sum)),
                         moneyColumn(Col(QStringLiteral("lr"), QStringLiteral("总利润"), FooterKind::Sum))});
    DBGridEh2 = addGrid(tab(QStringLiteral("商品销售明细")), QStringLiteral("DBGridEh2"), CDS_Xsmx,
                        {RecordsCol(QStringLiteral("Date_Time"), QStringLiteral("消费日期"), 130),
                         Col(QStringLiteral("G_id"), QStringLiteral("商品编号"), FooterKind::Count),
                         Col(QStringLiteral("G_name"), QStringLiteral("商品名称"), FooterKind::None, 140),
                         Col(QStringLiteral("Price"), QStringLiteral("单价")), Col(QStringLiteral("Rebate"), QStringLiteral("折扣率")),
                         Col(QStringLiteral("Member_Price"), QStringLiteral("会员价")),
                         Col(QStringLiteral("sl"), QStringLiteral("数量"), FooterKind::Sum),
                         moneyColumn(Col(QStringLiteral("zje"), QStringLiteral("总金额"), FooterKind::Sum)),
                         moneyColumn(Col(QStringLiteral("zcb"), QStringLiteral("总成本"), FooterKind::Sum)),
                         moneyColumn(Col(QStringLiteral("lr"), QStringLiteral("利润"), FooterKind::Sum)),
                         {QStringLiteral("C_NAME"), QStringLiteral("销售分店"), FooterKind::None, QString(), false, 80}});
    // Both grids fit their columns to the width, and both treat total cost and profit as cost
    // columns.
    for (HouseGrid *g : {DBGridEh1, DBGridEh2}) {
        g->setFitToWidth(true);
        costColumns(g, {QStringLiteral("zcb"), QStringLiteral("lr")});
    }
    connectPresets(r, Button5);
    connect(Button5, &QPushButton::clicked, this, &TF_R_GoodsConsume::Query);
    onEnter(Edit4, [this] { Query(); });
    rerunOnChange(ComboBox1, [this] { Query(); });
    rerunOnChange(ComboBox2, [this] { Query(); });
    finishCreation();
}

// Only index 1 selects the details; any other index, including -1, gives the summary grid.
HouseGrid *TF_R_GoodsConsume::currentGrid() const { return PageControl1->currentIndex() == 1 ? DBGridEh2 : DBGridEh1; }

GoodsSalesFilter TF_R_GoodsConsume::filter() const
{
    // The order follows GoodsSalesFilter: from, to, text, category, branch. An empty category or
    // branch means all.
    return {DateTimePicker1->date(), DateTimePicker2->date(), Edit4->text(), chosen(ComboBox1), chosen(ComboBox2)};
}

void TF_R_GoodsConsume::Query()
{
    // One after the other: when the details fail, the summary already shows the new period.
    const GoodsSalesFilter f = filter();
    // When runQuery reports failure for the summary, the details query is not run and the details
    // grid keeps its earlier rows.
    if (runQuery(GoodsSalesSummarySQL(f), CDS_Xshz))
        runQuery(GoodsSalesDetailsSQL(f), CDS_Xsmx);
}

void TF_R_GoodsConsume::Print()
{
    // The choice follows the visible tab, just as currentGrid does.
    const bool details = PageControl1->currentIndex() == 1;
    // RQ1 and RQ2 carry the period's dates as quoted text for both templates.
    const QHash<QString, QString> dates{{QStringLiteral("RQ1"), quoted(TextFormat::dateText(DateTimePicker1->date()))},
                                        {QStringLiteral("RQ2"), quoted(TextFormat::dateText(DateTimePicker2->date()))}};
    if (details)
        printTemplate(ReportFiles::GoodsDetails, CDS_Xsmx, dates);
    else
        printTemplate(ReportFiles::GoodsSummary, CDS_Xshz, dates, {QStringLiteral("zcb"), QStringLiteral("lr")});
}
