// The goods-sales statistics, the stock report and the points-change ledger on the shop, with
// the cost figures hidden on screen and in print for an operator without the right.

#include "report_shop.h"

#include "core/logic/session/State.h"
#include "platform/report/Report.h"
#include "reports/ui/TF_R_Goods.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <map>

namespace {

// The printout the window would preview.
struct Printed
{
    // Installs a report output hook for as long as this object lives, so a print is captured here
    // instead of being shown. Construct it before calling Print(). The hook that was set before is
    // kept and restored by the destructor.
    Printed()
    {
        previous = setReportOutputHook([this](const Report &r, ReportOutput) {
            // Each print bumps the count and clears what the previous one left. After several
            // prints, cells and summary therefore hold only the last print.
            ++count;
            cells.clear();
            const ReportBand *data = r.reportTemplate().band(ReportBand::Kind::MasterData);
            summary.clear();
            // The summary band is optional. Its objects are expanded once, without a row.
            if (const ReportBand *s = r.reportTemplate().band(ReportBand::Kind::Summary))
                for (const ReportObject &o : s->objects)
                    summary << r.expand(o.text);
            // Rows are expanded until one whose texts all join to an empty string. For example,
            // with three data rows, row 3 expands to empty and the loop stops with three lines.
            // The 1000 cap ends the loop if every row keeps expanding to text.
            for (int row = 0; data && row < 1000; ++row) {
                QStringList line;
                for (const ReportObject &o : data->objects)
                    line << r.expand(o.text, row);
                if (line.join(QString()).isEmpty())
                    break;
                cells << line;
            }
            // Only these three variables are copied. The tests below read RQ1 and lb.
            for (const char *v : {"RQ1", "RQ2", "lb"})
                variables[QLatin1String(v)] = r.variable(QLatin1String(v));
            return true;
        });
    }
    // Restores the earlier hook, so one test's capture does not outlast it.
    ~Printed() { setReportOutputHook(previous); }
    int count = 0;
    QList<QStringList> cells;
    QStringList summary;
    QHash<QString, QString> variables;
    ReportOutputHook previous;
};

} // namespace

class GoodsReports : public ReportShop
{
protected:
    // Write-locks the shared state because Czy and Qx are read by the windows. Index 3 of Qx gets
    // a '0' in its eighth place, and the tests below expect cost and profit to be hidden under it.
    static void withoutCostRight()
    {
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("小王");
        Qx[3] = QStringLiteral("111111101");
    }
};

TEST_F(GoodsReports, SalesSummaryPerGoodsAndBranchIsNetAndMatchesTheDetails)
{
    TF_R_GoodsConsume w;
    EXPECT_EQ(w.ComboBox1->itemText(0), QStringLiteral("所有类别"));
    EXPECT_EQ(w.ComboBox2->itemText(0), QStringLiteral("所有分店"));
    w.Query();
    // The expected net figures of each (goods, branch) pair are built from the shop data. Each
    // entry holds quantity, amount at member price, and cost, in that order.
    std::map<std::pair<QString, QString>, std::array<double, 3>> expected;   // goods, branch -> sl, zje, zcb
    for (const ShopLine &l : ShopLines) {
        const ShopBill &b = billOf(l.bill);
        // Only sold bills dated within the month count. Other bills add nothing.
        if (!sold(b) || !inMonth(b.daysAgo))
            continue;
        // Lines in state 3 count negatively, so the figures are net. For example, 2 sold and 1 in
        // state 3 give sl 1.
        const double s = l.state == 3 ? -1 : 1;
        auto &e = expected[{QString::fromUtf8(l.goods), QString::fromUtf8(l.branch)}];
        e[0] += s * l.qty;
        e[1] += s * l.qty * l.memberPrice;
        e[2] += s * l.qty * l.cost;
    }
    // Every pair must appear exactly once, with no extra rows.
    ASSERT_EQ(w.CDS_Xshz.RecordCount(), int(expected.size()));
    for (w.CDS_Xshz.First(); !w.CDS_Xshz.Eof(); w.CDS_Xshz.Next()) {
        const auto key = std::make_pair(w.CDS_Xshz.FieldByName(QStringLiteral("G_id")).AsString(),
                                        w.CDS_Xshz.FieldByName(QStringLiteral("C_Name")).AsString());
        ASSERT_TRUE(expected.count(key)) << key.first.toStdString() << key.second.toStdString();
        const auto &e = expected[key];
        EXPECT_DOUBLE_EQ(w.CDS_Xshz.FieldByName(QStringLiteral("sl")).AsFloat(), e[0]);
        EXPECT_DOUBLE_EQ(w.CDS_Xshz.FieldByName(QStringLiteral("zje")).AsFloat(), e[1]);
        EXPECT_DOUBLE_EQ(w.CDS_Xshz.FieldByName(QStringLiteral("zcb")).AsFloat(), e[2]);
        // Profit must be the amount less the cost of the same pair.
        EXPECT_DOUBLE_EQ(w.CDS_Xshz.FieldByName(QStringLiteral("lr")).AsFloat(), e[1] - e[2]);
    }
    // The detail tab must add up to the summary tab for every figure.
    for (const char *f : {"sl", "zje", "zcb", "lr"})
        EXPECT_DOUBLE_EQ(sum(w.CDS_Xsmx, f), sum(w.CDS_Xshz, f)) << f;
    // The hung bill's lines are not sold; the deleted bill's neither.
    for (const QString id : {"XF004", "XF005"})
        EXPECT_FALSE(column(w.CDS_Xsmx, "Consume_id").contains(id)) << id.toStdString();

    // A category and a branch narrow both tabs.
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("食品")));
    w.ComboBox2->setCurrentIndex(w.ComboBox2->findText(QStringLiteral("总店")));
    EXPECT_EQ(column(w.CDS_Xshz, "G_id"), QStringList{QStringLiteral("G03")});
    EXPECT_EQ(column(w.CDS_Xsmx, "Consume_id"), QStringList{QStringLiteral("XF008")});
}

// On an 800-pixel screen the window fits with its search box usable, and both grids share
// their width among their columns, with or without the cost columns.
TEST_F(GoodsReports, SalesWindowFitsANarrowScreen)
{
    for (bool cost : {true, false}) {
        SCOPED_TRACE(cost);
        TF_R_GoodsConsume w;
        if (!cost)
            w.hideCostColumns();
        // Leaves any maximized state first, so the 800-pixel resize takes effect.
        w.setWindowState(Qt::WindowNoState);
        w.resize(800, 500);
        w.show();
        w.Query();
        EXPECT_LE(w.minimumSizeHint().width(), 800);
        EXPECT_GE(w.Edit4->width(), w.Edit4->fontMetrics().horizontalAdvance(w.Edit4->placeholderText()));
        for (int tab : {0, 1}) {
            w.PageControl1->setCurrentIndex(tab);
            // Lets the switched tab lay out its grid before its widths are measured.
            QCoreApplication::processEvents();
            HouseGrid *g = tab ? w.DBGridEh2 : w.DBGridEh1;
            int right = 0;
            // Finds the right edge of the rightmost visible column. It must fall within one pixel
            // of the viewport width, so the columns fill the width without overflowing.
            for (int i = 0; i < g->gridColumnCount(); ++i)
                if (g->gridColumn(i).visible)
                    right = qMax(right, g->horizontalHeader()->sectionViewportPosition(g->fieldOf(i)) + g->shownWidth(i));
            EXPECT_LE(right, g->viewport()->width()) << tab;
            EXPECT_GE(right, g->viewport()->width() - 1) << tab;
        }
    }
}

TEST_F(GoodsReports, WithoutTheCostRightCostAndProfitAreHiddenAndPrintAsZero)
{
    withoutCostRight();
    // Runs once with the cost columns shown and once with them hidden. Only in the hidden run are
    // cost and profit printed as zero.
    for (bool shown : {true, false}) {
        TF_R_GoodsConsume w;
        if (!shown)
            w.hideCostColumns();
        w.Query();
        for (HouseGrid *g : {w.DBGridEh1, w.DBGridEh2})
            for (const char *f : {"zcb", "lr"})
                EXPECT_EQ(g->gridColumn(g->findGridColumn(QLatin1String(f))).visible, shown) << f;
        Printed printed;
        w.Print();
        ASSERT_EQ(printed.count, 1);
        // RQ1 carries the start date wrapped in single quotes.
        EXPECT_EQ(printed.variables[QStringLiteral("RQ1")], QLatin1Char('\'') + TextFormat::dateText(w.DateTimePicker1->date()) + QLatin1Char('\''));
        // Columns 5 and 6 of the summary print are cost and profit; their totals follow.
        bool anyCost = false;
        // Each printed line has six cells. Cells 4 and 5 (counting from 0) are cost and profit.
        for (const QStringList &line : printed.cells) {
            ASSERT_EQ(line.size(), 6);
            anyCost = anyCost || line[4] != QStringLiteral("0.00") || line[5] != QStringLiteral("0.00");
        }
        EXPECT_EQ(anyCost, shown);
        // The profit total is the last summary line.
        EXPECT_EQ(printed.summary.last() == QStringLiteral("总利润：0.00"), !shown) << printed.summary.join('|').toStdString();
        EXPECT_DOUBLE_EQ(sum(w.CDS_Xshz, "zcb") != 0, true) << "the grid's own figures stay as they are";
    }
}

TEST_F(GoodsReports, StockReportByCategoryAndTextEnabledGoodsUnlessAsked)
{
    TF_R_Stock w;
    w.Query();
    double stock = 0, cost = 0;
    int rows = 0;
    // By default only enabled goods are listed.
    for (const ShopGoods &g : ShopGoodsList)
        if (g.state) {
            ++rows;
            stock += g.stock;
            cost += g.stock * g.cost;
        }
    EXPECT_EQ(w.CDS_Spxx.RecordCount(), rows);
    EXPECT_DOUBLE_EQ(sum(w.CDS_Spxx, "S_Amount"), stock);
    EXPECT_DOUBLE_EQ(sum(w.CDS_Spxx, "cb"), cost);
    // The check box adds the disabled goods.
    w.CheckBox1->click();
    EXPECT_EQ(w.CDS_Spxx.RecordCount(), int(std::size(ShopGoodsList)));
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("食品")));
    EXPECT_EQ(column(w.CDS_Spxx, "G_id"), (QStringList{QStringLiteral("G03"), QStringLiteral("G04")}));
    // The typed text narrows only after a new Query. Here it leaves G04, which is disabled.
    w.Edit1->setText(QStringLiteral("jbg"));
    w.Query();
    EXPECT_EQ(column(w.CDS_Spxx, "G_id"), QStringList{QStringLiteral("G04")});
    EXPECT_FALSE(w.CDS_Spxx.FieldByName(QStringLiteral("G_State")).AsBoolean());

    // Printed without the cost right: purchase and cost price as 0, the rest as stored.
    withoutCostRight();
    TF_R_Stock hidden;
    hidden.hideCostColumns();
    for (const char *f : {"P_Price", "Cost_Price", "cb"})
        EXPECT_FALSE(hidden.DBGridEh1->gridColumn(hidden.DBGridEh1->findGridColumn(QLatin1String(f))).visible) << f;
    hidden.Query();
    Printed printed;
    hidden.Print();
    ASSERT_EQ(printed.count, 1);
    // lb carries the category name wrapped in single quotes.
    EXPECT_EQ(printed.variables[QStringLiteral("lb")], QStringLiteral("'所有类别'"));
    ASSERT_FALSE(printed.cells.isEmpty());
    for (const QStringList &line : printed.cells) {
        EXPECT_EQ(line[3], QStringLiteral("0.00"));   // 进价
        EXPECT_EQ(line[6], QStringLiteral("0.00"));   // 成本价
        EXPECT_NE(line[4], QStringLiteral("0.00"));   // 售价
    }
}

TEST_F(GoodsReports, PointsLedgerListsEverySourceAndTheTypeListNarrowsIt)
{
    // Top-ups are the server's own rows: written on the file.
    QString why;
    // The top-ups go through the server's changeFile, which reports its error text in why. One row
    // carries 15 points and the other carries none.
    ASSERT_TRUE(server.changeFile(QStringLiteral("insert into M_Money (M_id,Money_DateTime,M_Money,Integral,Money_Bz,U_Name) values "
                                                 "('M001','%1 08:00:00',100,15,'充值送分','admin'),"
                                                 "('M001','%1 08:00:00',100,0,'','admin')").arg(dayText(1)), &why))
        << why.toStdString();
    exec(QStringLiteral("insert into ExchangeGoods (M_id,G_id,Date_Time,Exchange_Amount,Exchange_Integral,U_Name) values "
                        "('M002','G03','%1 08:00:00',1,30,'admin')").arg(dayText(2)));
    // Three manual rows: a gain of 12, a loss of 7, and a zero.
    for (int points : {12, -7, 0})
        exec(QStringLiteral("insert into M_Integral (M_id,Date_Time,Integral,Integral_bz,U_Name) values "
                            "('M004','%1 08:00:00',%2,'手工','admin')").arg(dayText(3)).arg(points));
    TF_R_ExchangeGoods w;
    EXPECT_EQ(w.ComboBox1->itemText(4), QStringLiteral("兑换商品减少"));
    w.Query();
    // Bills are read whatever their deletion flag.
    double earned = 0, paid = 0;
    int billRows = 0;
    for (const ShopBill &b : ShopBills)
        if (inMonth(b.daysAgo)) {
            // A bill adds one row for points earned and one for points paid, each only when
            // nonzero.
            billRows += (b.earned != 0) + (b.paidPoints != 0);
            earned += b.earned;
            paid += b.paidPoints;
        }
    // Rows with zero points are not listed. That gives the bill rows, plus 1 top-up, 1 exchange
    // and 2 manual rows.
    EXPECT_EQ(w.CDS_Integral.RecordCount(), billRows + 1 + 1 + 2);
    EXPECT_DOUBLE_EQ(sum(w.CDS_Integral, "jfzj"), earned + 15 + 12);
    // A negative manual entry is listed as a decrease of 7. The exchange adds a decrease of 30.
    EXPECT_DOUBLE_EQ(sum(w.CDS_Integral, "jfjs"), paid + 30 + 7);
    // XF007 earned points and was partly paid with them: listed twice.
    int xf007 = 0;
    for (const QString &bz : column(w.CDS_Integral, "bz"))
        xf007 += bz.startsWith(QStringLiteral("XF007;"));
    EXPECT_EQ(xf007, 2);

    // Each pair is a type index and the single decrease it leaves. For example, index 4 leaves
    // only the exchange's 30.
    const std::pair<int, double> kinds[] = {{6, 7}, {4, 30}, {2, 5}};
    for (const auto &[type, removed] : kinds) {
        // Changing the index requeries by itself. lxzt must then equal the chosen index.
        w.ComboBox1->setCurrentIndex(type);
        EXPECT_EQ(w.CDS_Integral.RecordCount(), 1) << type;
        EXPECT_DOUBLE_EQ(sum(w.CDS_Integral, "jfjs"), removed) << type;
        EXPECT_EQ(column(w.CDS_Integral, "lxzt"), QStringList{QString::number(type)});
    }
}
