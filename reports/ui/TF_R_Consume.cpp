/*
 * Shows member consumption in three tabs, each with its own filters, query, dataset and grid:
 * bills per period (CDS_Xfhz), goods lines (CDS_Xfmx) and a ranking by total spent (CDS_Xfph). On
 * the bills tab, a floating advanced panel offers further conditions. A lines panel, toggled from
 * the grid's context menu, shows the goods of the current bill through a listener on CDS_Xfhz that
 * reloads CDS_Xfhz_Mx. Query buttons, Enter in the edits, preset menus and branch-list changes all
 * lead to the tab's query method, and Print and the bar's export follow the tab in front.
 */
#include "reports/ui/TF_R_Consume.h"

#include "core/ui/Fillers.h"
#include "platform/text/TextFormat.h"
#include "reports/logic/ReportPrint.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The all item at index 0, or no selection (-1), yields an empty string, which stands for no
// restriction.
QString chosen(const QComboBox *list) { return list->currentIndex() > 0 ? list->currentText() : QString(); }
const QString MemberHint = QStringLiteral("可以输入会员卡号、姓名或姓名简拼");

} // namespace

TF_R_Consume::TF_R_Consume(QWidget *parent) : ReportWindow(QStringLiteral("F_R_Consume"), QStringLiteral("会员消费统计"), parent)
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    mainPage().body->addWidget(PageControl1);
    const QString all = QStringLiteral("所有");

    // 消费汇总
    Page bills = page(new QWidget(PageControl1));
    PageControl1->addTab(bills.widget, QStringLiteral("消费汇总"));
    Edit1 = addEdit(bills.filters, QStringLiteral("会员卡号或姓名："), QStringLiteral("Edit1"), MemberHint);
    const Range r1 = addRange(bills.filters, QStringLiteral("消费日期："), QStringLiteral("DateTimePicker1"),
                              QStringLiteral("DateTimePicker2"));
    DateTimePicker1 = r1.from;
    DateTimePicker2 = r1.to;
    Button1 = addButton(bills.filters, QStringLiteral("查询"), QStringLiteral("Button1"));
    Button2 = addButton(bills.filters, QStringLiteral("高级查询"), QStringLiteral("Button2"));
    bills.filters->addStretch();
    // Created before the grid so it can be placed in that grid's context menu.
    ShowLines = new QAction(QStringLiteral("查看详细消费"), this);
    ShowLines->setCheckable(true);
    DBGridEh1 = addGrid(bills.body, QStringLiteral("DBGridEh1"), CDS_Xfhz,
                        {RecordsCol(QStringLiteral("Date_Time"), QStringLiteral("消费日期"), 130),
                         Col(QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Count),
                         Col(QStringLiteral("M_name"), QStringLiteral("会员姓名")),
                         Col(QStringLiteral("Consume_Money"), QStringLiteral("消费金额"), FooterKind::Sum),
                         Col(QStringLiteral("Consume_Degree"), QStringLiteral("消费次数(计次卡)"), FooterKind::Sum),
                         Col(QStringLiteral("R_Integral"), QStringLiteral("本次积分"), FooterKind::Sum),
                         Col(QStringLiteral("Cash"), QStringLiteral("现金结帐"), FooterKind::Sum),
                         Col(QStringLiteral("Reserve"), QStringLiteral("储值卡结帐"), FooterKind::Sum),
                         Col(QStringLiteral("Credit_Card"), QStringLiteral("信用卡结账"), FooterKind::Sum),
                         Col(QStringLiteral("Integral"), QStringLiteral("积分结帐"), FooterKind::Sum),
                         Col(QStringLiteral("FK_Djq"), QStringLiteral("代金券结账"), FooterKind::Sum),
                         Col(QStringLiteral("FK_Zfb"), QStringLiteral("支付宝结账"), FooterKind::Sum),
                         Col(QStringLiteral("FK_Wx"), QStringLiteral("微信结账"), FooterKind::Sum),
                         Col(QStringLiteral("FK_Qt"), QStringLiteral("其它结账"), FooterKind::Sum),
                         Col(QStringLiteral("Debt"), QStringLiteral("欠款"), FooterKind::Sum),
                         Col(QStringLiteral("U_Name"), QStringLiteral("操作员")), Col(QStringLiteral("c_name"), QStringLiteral("所属分店")),
                         Col(QStringLiteral("Consume_BZ"), QStringLiteral("备注"), FooterKind::None, 140)});
    // The check item goes after the column chooser's separator.
    QMenu *billsMenu = gridMenu(DBGridEh1);
    // Index 2 is the first item after 设置显示列 and the separator (here 打印, since no extra items were
    // given), so the check item lands between them.
    billsMenu->insertAction(billsMenu->actions().value(2), ShowLines);
    // The check mark is refreshed from the panel each time the menu opens.
    connect(billsMenu, &QMenu::aboutToShow, this, [this] { ShowLines->setChecked(Panel_Mx->isVisible()); });
    connect(ShowLines, &QAction::triggered, this, [this](bool on) { setLinesPanelVisible(on); });
    Panel_Mx = new QWidget(bills.widget);
    Panel_Mx->setObjectName(QStringLiteral("Panel_Mx"));
    auto *mx = new QVBoxLayout(Panel_Mx);
    mx->setContentsMargins(0, 0, 0, 0);
    mx->addWidget(new QLabel(QStringLiteral("消费商品明细"), Panel_Mx));
    DBGridEh2 = addGrid(mx, QStringLiteral("DBGridEh2"), CDS_Xfhz_Mx,
                        {Col(QStringLiteral("G_id"), QStringLiteral("商品编号")), Col(QStringLiteral("G_name"), QStringLiteral("商品名称"), FooterKind::None, 140),
                         Col(QStringLiteral("Price"), QStringLiteral("单价")), Col(QStringLiteral("Rebate"), QStringLiteral("折扣率")),
                         Col(QStringLiteral("Member_Price"), QStringLiteral("会员价")),
                         Col(QStringLiteral("sl"), QStringLiteral("数量"), FooterKind::Sum),
                         moneyColumn(Col(QStringLiteral("zje"), QStringLiteral("总金额"), FooterKind::Sum))});
    bills.body->addWidget(Panel_Mx);
    // Hidden at first, so currentBillChanged loads no lines until the panel is shown.
    Panel_Mx->hide();

    // The advanced panel, under the "高级查询" button.
    Panel5 = new QFrame(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    static_cast<QFrame *>(Panel5)->setFrameShape(QFrame::Box);
    // The panel is a child of the window but sits in no layout, so it floats over the tabs
    // wherever the 高级查询 handler moves it. The filled background hides what lies below.
    Panel5->setAutoFillBackground(true);
    auto *adv = new QVBoxLayout(Panel5);
    auto *advDates = new QHBoxLayout;
    adv->addLayout(advDates);
    const Range r2 = addRange(advDates, QStringLiteral("消费日期："), QStringLiteral("DateTimePicker3"),
                              QStringLiteral("DateTimePicker4"));
    // This range is never passed to connectPresets, so its button is hidden.
    r2.presets->hide();
    DateTimePicker3 = r2.from;
    DateTimePicker4 = r2.to;
    auto *advLists = new QGridLayout;
    adv->addLayout(advLists);
    QStringList branchIds;
    // Places list n in a two-column grid at row n/2, column n%2, so lists 0 and 1 share the first
    // row and 4 and 5 the third.
    auto listAt = [&](int n, const char *caption, const char *name, const std::function<void(QComboBox *)> &fill,
                      const QString &first) {
        auto *h = new QHBoxLayout;
        advLists->addLayout(h, n / 2, n % 2);
        return addList(h, QString::fromUtf8(caption), QLatin1String(name), fill, first);
    };
    ComboBox1 = listAt(0, "折扣卡：", "ComboBox1", Load_C_R_Name, all);
    ComboBox2 = listAt(1, "储值卡：", "ComboBox2", Load_C_B_Name, all);
    ComboBox3 = listAt(2, "计次卡：", "ComboBox3", Load_C_D_Name, all);
    ComboBox4 = listAt(3, "操作员：", "ComboBox4", Load_U_Name, all);
    // This list brings its own 所有 item at index 0 and gets no extra one. Its index, not its text,
    // goes into the filter.
    ComboBox5 = listAt(4, "其它条件：", "ComboBox5", [](QComboBox *c) {
        c->addItems({QStringLiteral("所有"), QStringLiteral("消费单"), QStringLiteral("退货单"), QStringLiteral("未挂单"),
                     QStringLiteral("挂单")});
    }, QString());
    // The filler runs inside addList, so capturing the local branchIds by reference is valid.
    ComboBox6 = listAt(5, "分店名称：", "ComboBox6", [&branchIds](QComboBox *c) { Load_Chain(c, branchIds); }, all);
    auto *advButtons = new QHBoxLayout;
    adv->addLayout(advButtons);
    advButtons->addStretch();
    Panel5Ok = addButton(advButtons, QStringLiteral("确定"), QStringLiteral("Button_Ok"));
    Panel5Cancel = addButton(advButtons, QStringLiteral("取消"), QStringLiteral("Button_Cancel"));
    // No layout sizes the floating panel, so it is sized to its contents here.
    Panel5->adjustSize();
    Panel5->hide();

    // 消费明细
    Page lines = page(new QWidget(PageControl1));
    PageControl1->addTab(lines.widget, QStringLiteral("消费明细"));
    Edit2 = addEdit(lines.filters, QStringLiteral("会员卡号："), QStringLiteral("Edit2"), MemberHint);
    const Range r3 = addRange(lines.filters, QStringLiteral("消费日期："), QStringLiteral("DateTimePicker5"),
                              QStringLiteral("DateTimePicker6"));
    DateTimePicker5 = r3.from;
    DateTimePicker6 = r3.to;
    Edit3 = addEdit(lines.filters, QStringLiteral("商品编号："), QStringLiteral("Edit3"), QStringLiteral("可以输入商品编号、名称或名称简拼"));
    // Copies ComboBox6's items, including its 所有 item at index 0, so the lines and ranking tabs
    // offer the same branches with the same meaning of index 0. This must run after ComboBox6 is
    // filled.
    const QStringList branches = [this] {
        QStringList items;
        for (int i = 0; i < ComboBox6->count(); ++i)
            items << ComboBox6->itemText(i);
        return items;
    }();
    // No all argument: the copied items already start with it.
    ComboBox8 = addList(lines.filters, QStringLiteral("所属分店："), QStringLiteral("ComboBox8"),
                        [&branches](QComboBox *c) { c->addItems(branches); });
    Button3 = addButton(lines.filters, QStringLiteral("查询"), QStringLiteral("Button3"));
    lines.filters->addStretch();
    DBGridEh3 = addGrid(lines.body, QStringLiteral("DBGridEh3"), CDS_Xfmx,
                        {RecordsCol(QStringLiteral("Date_Time"), QStringLiteral("消费日期"), 130),
                         Col(QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Count),
                         Col(QStringLiteral("M_name"), QStringLiteral("会员姓名")), Col(QStringLiteral("G_id"), QStringLiteral("商品编号")),
                         Col(QStringLiteral("G_name"), QStringLiteral("商品名称"), FooterKind::None, 140),
                         Col(QStringLiteral("G_TM"), QStringLiteral("条码")), Col(QStringLiteral("Price"), QStringLiteral("单价")),
                         Col(QStringLiteral("Rebate"), QStringLiteral("折扣率")), Col(QStringLiteral("Member_Price"), QStringLiteral("会员价")),
                         Col(QStringLiteral("sl"), QStringLiteral("数量"), FooterKind::Sum),
                         moneyColumn(Col(QStringLiteral("zje"), QStringLiteral("总金额"), FooterKind::Sum)),
                         moneyColumn(Col(QStringLiteral("zcb"), QStringLiteral("总成本"), FooterKind::Sum)),
                         moneyColumn(Col(QStringLiteral("lr"), QStringLiteral("利润"), FooterKind::Sum)),
                         Col(QStringLiteral("C_Name"), QStringLiteral("所属分店"))});
    // Cost and profit of the lines tab; Print also zeroes these fields when cost is hidden.
    costColumns(DBGridEh3, {QStringLiteral("zcb"), QStringLiteral("lr")});

    // 消费排行
    Page ranking = page(new QWidget(PageControl1));
    PageControl1->addTab(ranking.widget, QStringLiteral("消费排行"));
    Edit4 = addEdit(ranking.filters, QStringLiteral("会员卡号："), QStringLiteral("Edit4"), MemberHint);
    const Range r4 = addRange(ranking.filters, QStringLiteral("消费日期："), QStringLiteral("DateTimePicker7"),
                              QStringLiteral("DateTimePicker8"));
    DateTimePicker7 = r4.from;
    DateTimePicker8 = r4.to;
    ComboBox9 = addList(ranking.filters, QStringLiteral("所属分店："), QStringLiteral("ComboBox9"),
                        [&branches](QComboBox *c) { c->addItems(branches); });
    Button5 = addButton(ranking.filters, QStringLiteral("查询"), QStringLiteral("Button5"));
    ranking.filters->addStretch();
    DBGridEh4 = addGrid(ranking.body, QStringLiteral("DBGridEh4"), CDS_Xfph,
                        {Col(QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Count),
                         Col(QStringLiteral("M_name"), QStringLiteral("会员姓名")),
                         moneyColumn(Col(QStringLiteral("zje"), QStringLiteral("累计消费"), FooterKind::Sum)),
                         Col(QStringLiteral("xfcs"), QStringLiteral("消费次数(计次卡)"), FooterKind::Sum),
                         Col(QStringLiteral("cs"), QStringLiteral("累计消费次数"), FooterKind::Sum)});

    // The advanced range has no presets; each of the other three presses its own tab's query
    // button.
    connectPresets(r1, Button1);
    connectPresets(r3, Button3);
    connectPresets(r4, Button5);
    connect(Button1, &QPushButton::clicked, this, &TF_R_Consume::BillsQuery);
    connect(Button3, &QPushButton::clicked, this, &TF_R_Consume::LinesQuery);
    connect(Button5, &QPushButton::clicked, this, &TF_R_Consume::RankingQuery);
    connect(Button2, &QPushButton::clicked, this, [this] {
        // Placed under the left edge of 高级查询 at a fixed height in window coordinates and raised
        // over the tabs. The focus goes to its first date so the Enter chain can start there.
        Panel5->move(Button2->mapTo(this, QPoint(0, 0)).x(), 113);
        Panel5->show();
        Panel5->raise();
        DateTimePicker3->setFocus();
    });
    connect(Panel5Ok, &QPushButton::clicked, this, &TF_R_Consume::AdvancedQuery);
    // Cancel only hides the panel; its choices stay for the next time.
    connect(Panel5Cancel, &QPushButton::clicked, Panel5, &QWidget::hide);
    onEnter(Edit1, [this] { BillsQuery(); });
    onEnterFocus(Edit2, Edit3);
    onEnter(Edit3, [this] { LinesQuery(); });
    onEnter(Edit4, [this] { RankingQuery(); });
    // In the advanced panel, Enter walks through the dates and the first three card lists; on the
    // last three lists it runs the advanced query.
    onEnterFocus(DateTimePicker3, DateTimePicker4);
    onEnterFocus(DateTimePicker4, ComboBox1);
    onEnterFocus(ComboBox1, ComboBox2);
    onEnterFocus(ComboBox2, ComboBox3);
    onEnterFocus(ComboBox3, ComboBox4);
    for (QComboBox *last : {ComboBox4, ComboBox5, ComboBox6})
        onEnter(last, [this] { AdvancedQuery(); });
    // Only the branch lists of the lines and ranking tabs requery by themselves; the bills tab
    // waits for its buttons.
    rerunOnChange(ComboBox8, [this] { LinesQuery(); });
    rerunOnChange(ComboBox9, [this] { RankingQuery(); });
    // The panel goes when the focus leaves it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus moving to a widget of this window outside the panel hides it. Focus in another
        // top-level window, or leaving the application (now null), leaves it open.
        if (Panel5->isVisible() && now && window() == now->window() && !Panel5->isAncestorOf(now))
            Panel5->hide();
    });
    // Every change CDS_Xfhz reports goes to currentBillChanged, which ignores those that leave the
    // same bill current.
    m_billListener = CDS_Xfhz.AddListener([this](TClientDataSet::Change) { currentBillChanged(); });
    finishCreation();
}

TF_R_Consume::~TF_R_Consume()
{
    // The focus connection lives on qApp and captures this, so it is cut here, before the members
    // it uses are destroyed, rather than later in QObject's destructor.
    disconnect(m_focusWatch);
    // Unregisters the listener so the dataset stops calling into this window.
    CDS_Xfhz.RemoveListener(m_billListener);
}

HouseGrid *TF_R_Consume::currentGrid() const
{
    HouseGrid *grids[] = {DBGridEh1, DBGridEh3, DBGridEh4};
    // The array follows the tab order; the clamp maps the -1 of a tab widget without tabs to the
    // first grid.
    return grids[std::clamp(PageControl1->currentIndex(), 0, 2)];
}

void TF_R_Consume::BillsQuery()
{
    // Uses the tab's own dates and member text; the advanced panel's settings are not used here.
    runQuery(ConsumeBillsSQL(DateTimePicker1->date(), DateTimePicker2->date(), Edit1->text()), CDS_Xfhz);
}

AdvancedBillFilter TF_R_Consume::advancedFilter() const
{
    // ComboBox5 goes in by index (0 所有, 1 消费单 up to 4 挂单), with -1 raised to 0; the other lists go
    // in by their chosen text.
    return {DateTimePicker3->date(), DateTimePicker4->date(), chosen(ComboBox1), chosen(ComboBox2), chosen(ComboBox3),
            chosen(ComboBox4), std::max(0, ComboBox5->currentIndex()), chosen(ComboBox6)};
}

void TF_R_Consume::AdvancedQuery()
{
    // Only the bills tab has an advanced query; on another tab the panel just closes.
    if (PageControl1->currentIndex() == 0)
        runQuery(AdvancedBillsSQL(advancedFilter()), CDS_Xfhz);
    Panel5->hide();
}

void TF_R_Consume::LinesQuery()
{
    runQuery(GoodsLinesSQL({DateTimePicker5->date(), DateTimePicker6->date(), Edit2->text(), Edit3->text(), chosen(ComboBox8)}),
             CDS_Xfmx);
}

void TF_R_Consume::RankingQuery()
{
    // The px index is dropped before each load and built again only when the new result has rows.
    CDS_Xfph.SetIndexName(QString());
    if (CDS_Xfph.HasIndex(QStringLiteral("px")))
        CDS_Xfph.DeleteIndex(QStringLiteral("px"));
    // On failure the former rows stay and nothing more is done.
    if (!runQuery(RankingSQL(DateTimePicker7->date(), DateTimePicker8->date(), Edit4->text(), chosen(ComboBox9)), CDS_Xfph))
        return;
    if (!CDS_Xfph.IsEmpty()) {
        // The best customer first.
        CDS_Xfph.AddIndex(QStringLiteral("px"), QStringLiteral("zje"), QStringLiteral("zje"));
        CDS_Xfph.SetIndexName(QStringLiteral("px"));
        // Moves to the first row in the new order, the largest zje.
        CDS_Xfph.First();
    }
}

void TF_R_Consume::setLinesPanelVisible(bool on)
{
    Panel_Mx->setVisible(on);
    // Keeps the menu's check item in step when the panel is toggled.
    ShowLines->setChecked(on);
}

void TF_R_Consume::currentBillChanged()
{
    // A closed or empty bill list empties the lines panel and forgets the last bill, so the next
    // bill is always loaded.
    if (!CDS_Xfhz.Active() || CDS_Xfhz.IsEmpty()) {
        CDS_Xfhz_Mx.Close();
        m_lastBill.clear();
        return;
    }
    // While the panel is hidden nothing is loaded, and the remembered bill stays as it was.
    if (Panel_Mx->isHidden())
        return;
    const QString id = CDS_Xfhz.FieldByName(QStringLiteral("Consume_id")).AsString();
    // A negative amount marks a return bill; the flag is passed with the id to
    // ConsumeBillLinesSQL.
    const bool isReturn = CDS_Xfhz.FieldByName(QStringLiteral("Consume_Money")).AsFloat() < 0;
    // The dataset tells of every change; the lines are read again only for another bill.
    if (id == m_lastBill && isReturn == m_lastReturn && CDS_Xfhz_Mx.Active())
        return;
    // The pair of id and return flag identifies the bill whose lines are loaded. A reload also
    // happens when the lines dataset is closed.
    m_lastBill = id;
    m_lastReturn = isReturn;
    runQuery(ConsumeBillLinesSQL(id, isReturn), CDS_Xfhz_Mx);
}

void TF_R_Consume::Print()
{
    struct Tab
    {
        // References to the file names and datasets, which stay valid for the whole call.
        const QString &file;
        const TClientDataSet &rows;
        QDateEdit *from, *to;
    };
    const Tab tabs[] = {{ReportFiles::ConsumeBills, CDS_Xfhz, DateTimePicker1, DateTimePicker2},
                        {ReportFiles::ConsumeLines, CDS_Xfmx, DateTimePicker5, DateTimePicker6},
                        {ReportFiles::ConsumeRanking, CDS_Xfph, DateTimePicker7, DateTimePicker8}};
    const Tab &t = tabs[std::clamp(PageControl1->currentIndex(), 0, 2)];
    // RQ1 and RQ2 carry the tab's period. zcb and lr print as 0 when cost is hidden.
    printTemplate(t.file, t.rows,
                  {{QStringLiteral("RQ1"), TextFormat::dateText(t.from->date())},
                   {QStringLiteral("RQ2"), TextFormat::dateText(t.to->date())}},
                  {QStringLiteral("zcb"), QStringLiteral("lr")});
}
