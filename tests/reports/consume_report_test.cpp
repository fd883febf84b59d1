// The consumption statistics on the shop: the bills tab with its advanced panel and the goods
// of the current bill, the goods-lines tab's net figures, and the ranking.

#include "report_shop.h"

#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"
#include "reports/ui/TF_R_Consume.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <map>

namespace {

using BillTest = std::function<bool(const ShopBill &)>;

// What the bills tab must list: live bills of the month that pass `keep`.
struct Expected
{
    // Totals over the bills the tab must list: the number of bills and the sums of their
    // Consume_Money, Debt and Consume_Degree.
    int count = 0;
    double money = 0, debt = 0, degree = 0;
};
// Walks ShopBills and keeps each bill that is not deleted (del 0), falls in the month, and passes
// keep.
Expected expectedBills(const BillTest &keep)
{
    Expected e;
    for (const ShopBill &b : ShopBills)
        if (b.del == 0 && inMonth(b.daysAgo) && keep(b)) {
            ++e.count;
            e.money += b.money;
            e.debt += b.debt;
            e.degree += b.degree;
        }
    return e;
}

} // namespace

class ConsumeReport : public ReportShop
{
};

TEST_F(ConsumeReport, BillsTabListsLiveBillsOfThePeriodNewestFirst)
{
    TF_R_Consume w;
    // At creation the bills dataset is either closed or empty.
    EXPECT_FALSE(w.CDS_Xfhz.Active() && !w.CDS_Xfhz.IsEmpty()) << "no query at creation";
    w.BillsQuery();
    const Expected e = expectedBills([](const ShopBill &) { return true; });
    ASSERT_EQ(w.CDS_Xfhz.RecordCount(), e.count);
    EXPECT_DOUBLE_EQ(sum(w.CDS_Xfhz, "Consume_Money"), e.money);
    EXPECT_DOUBLE_EQ(sum(w.CDS_Xfhz, "Debt"), e.debt);
    EXPECT_DOUBLE_EQ(sum(w.CDS_Xfhz, "Consume_Degree"), e.degree);
    const QStringList times = column(w.CDS_Xfhz, "Date_Time");
    QStringList sorted = times;
    // The times are sorted descending as text, and the listed order must match, which means newest
    // first.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    EXPECT_EQ(times, sorted);
    EXPECT_FALSE(column(w.CDS_Xfhz, "Consume_id").contains(QStringLiteral("XF005")));
    // The footer of the M_id column shows the number of listed bills.
    EXPECT_EQ(w.DBGridEh1->footerValue(w.DBGridEh1->findGridColumn(QStringLiteral("M_id"))), QString::number(e.count));

    // A search text of the member's shorthand; spaces alone search nothing.
    w.Edit1->setText(QStringLiteral(" ls "));
    w.BillsQuery();
    EXPECT_EQ(w.CDS_Xfhz.RecordCount(), expectedBills([](const ShopBill &b) { return qstrcmp(b.member, "M002") == 0; }).count);
    w.Edit1->setText(QStringLiteral("   "));
    w.BillsQuery();
    EXPECT_EQ(w.CDS_Xfhz.RecordCount(), e.count);
}

TEST_F(ConsumeReport, AdvancedPanelNarrowsByCardsOperatorKindAndBranch)
{
    TF_R_Consume w;
    struct Case
    {
        const char *what;
        std::function<void()> choose;
        BillTest keep;
    };
    auto pick = [](QComboBox *list, const char *text) {
        const int i = list->findText(QString::fromUtf8(text));
        // The ASSERT returns only from this lambda. A missing text fails the test and leaves the
        // list at index 0.
        ASSERT_GE(i, 0) << text;
        list->setCurrentIndex(i);
    };
    // Builds a keep test that compares one of the bill's member's card fields, chosen through the
    // pointer to member, with the given name.
    auto memberHas = [](const char *ShopMember::*card, const char *name) {
        return [card, name](const ShopBill &b) { return qstrcmp(memberOf(b.member).*card, name) == 0; };
    };
    const Case cases[] = {
        {"消费单", [&] { w.ComboBox5->setCurrentIndex(1); }, [](const ShopBill &b) { return b.money >= 0; }},
        {"退货单", [&] { w.ComboBox5->setCurrentIndex(2); }, [](const ShopBill &b) { return b.money < 0; }},
        // A return bill has no debt: it counts as not hung.
        {"未挂单", [&] { w.ComboBox5->setCurrentIndex(3); }, [](const ShopBill &b) { return b.debt == 0; }},
        {"挂单", [&] { w.ComboBox5->setCurrentIndex(4); }, [](const ShopBill &b) { return b.debt > 0; }},
        {"operator", [&] { pick(w.ComboBox4, "admin"); }, [](const ShopBill &b) { return qstrcmp(b.oper, "admin") == 0; }},
        {"branch", [&] { pick(w.ComboBox6, "分店一"); }, [](const ShopBill &b) { return qstrcmp(b.branch, "分店一") == 0; }},
        {"the member's present level", [&] { pick(w.ComboBox1, "金卡"); }, memberHas(&ShopMember::rebate, "金卡")},
        {"the member's count card", [&] { pick(w.ComboBox3, "十次卡"); }, memberHas(&ShopMember::degree, "十次卡")},
    };
    for (const Case &c : cases) {
        // All six lists go back to index 0 before each case, so only that case's choice narrows
        // the result.
        for (QComboBox *list : {w.ComboBox1, w.ComboBox2, w.ComboBox3, w.ComboBox4, w.ComboBox5, w.ComboBox6})
            list->setCurrentIndex(0);
        c.choose();
        // The text matches no member, yet the counts below still match the expected ones, so
        // AdvancedQuery ignores Edit1.
        w.Edit1->setText(QStringLiteral("no such member"));   // the tab's text is not used
        w.AdvancedQuery();
        const Expected e = expectedBills(c.keep);
        EXPECT_EQ(w.CDS_Xfhz.RecordCount(), e.count) << c.what;
        EXPECT_DOUBLE_EQ(sum(w.CDS_Xfhz, "Consume_Money"), e.money) << c.what;
    }
    // Only while the bills tab is in front.
    w.PageControl1->setCurrentIndex(2);
    w.ComboBox5->setCurrentIndex(0);
    w.AdvancedQuery();
    EXPECT_NE(w.CDS_Xfhz.RecordCount(), expectedBills([](const ShopBill &) { return true; }).count);
    EXPECT_TRUE(w.Panel5->isHidden());
}

TEST_F(ConsumeReport, LinesPanelShowsTheCurrentBillsGoodsWithPositiveFigures)
{
    TF_R_Consume w;
    w.BillsQuery();
    ASSERT_TRUE(w.CDS_Xfhz.Locate(QStringLiteral("Consume_id"), {QStringLiteral("XF001")}));
    // While the lines panel is hidden, moving to a bill does not open the lines dataset.
    EXPECT_FALSE(w.CDS_Xfhz_Mx.Active()) << "the panel is hidden: nothing is read";
    w.setLinesPanelVisible(true);
    // Once the panel is visible, moving to the return XF002 loads its single G01 line. The
    // quantity of 1 and the amount of 30 are positive.
    ASSERT_TRUE(w.CDS_Xfhz.Locate(QStringLiteral("Consume_id"), {QStringLiteral("XF002")}));   // the return
    ASSERT_TRUE(w.CDS_Xfhz_Mx.Active());
    EXPECT_EQ(column(w.CDS_Xfhz_Mx, "G_id"), QStringList{QStringLiteral("G01")});
    EXPECT_DOUBLE_EQ(sum(w.CDS_Xfhz_Mx, "sl"), 1);
    EXPECT_DOUBLE_EQ(sum(w.CDS_Xfhz_Mx, "zje"), 30);
    ASSERT_TRUE(w.CDS_Xfhz.Locate(QStringLiteral("Consume_id"), {QStringLiteral("XF001")}));
    EXPECT_DOUBLE_EQ(sum(w.CDS_Xfhz_Mx, "sl"), 3);
    // XF001's lines: 3 pieces, 2 at 30 and 1 at 40, for an amount of 100.
    EXPECT_DOUBLE_EQ(sum(w.CDS_Xfhz_Mx, "zje"), 2 * 30 + 40);
    // An empty bills list closes the lines.
    w.Edit1->setText(QStringLiteral("no such member"));
    // A search that lists no bills closes the lines dataset.
    w.BillsQuery();
    EXPECT_FALSE(w.CDS_Xfhz_Mx.Active());
}

TEST_F(ConsumeReport, GoodsLinesAreNetOfReturnsAndLeaveDeletedBillsOut)
{
    TF_R_Consume w;
    w.PageControl1->setCurrentIndex(1);
    struct Case
    {
        const char *what, *member, *goods, *branch;
    };
    const Case cases[] = {{"all", "", "", ""}, {"member", "张三", "", ""}, {"goods by barcode", "", "690001", ""},
                          {"branch", "", "", "分店一"}};
    for (const Case &c : cases) {
        w.Edit2->setText(QString::fromUtf8(c.member));
        w.Edit3->setText(QString::fromUtf8(c.goods));
        // findText gives -1 for a branch that is not in the list, for example the empty text, and
        // std::max turns that into index 0.
        w.ComboBox8->setCurrentIndex(std::max(0, w.ComboBox8->findText(QString::fromUtf8(c.branch))));
        w.LinesQuery();
        double sl = 0, zje = 0, zcb = 0;
        int rows = 0;
        // Recomputes the tab's figures from ShopLines. For each line it finds the bill, the member
        // and the goods item, and keeps the last item whose id matches.
        for (const ShopLine &l : ShopLines) {
            const ShopBill &b = billOf(l.bill);
            const ShopMember &m = memberOf(b.member);
            const ShopGoods *g = nullptr;
            for (const ShopGoods &x : ShopGoodsList)
                if (qstrcmp(x.id, l.goods) == 0)
                    g = &x;
            // Lines are skipped when their bill is not sold or falls outside the month, or when
            // they fail a filter. An empty filter text matches every line.
            if (!sold(b) || !inMonth(b.daysAgo) || (*c.member && qstrcmp(m.name, c.member) != 0)
                || (*c.goods && qstrcmp(g->barcode, c.goods) != 0) || (*c.branch && qstrcmp(l.branch, c.branch) != 0))
                continue;
            // Lines in state 3 count negative. For example, 2 pieces sold and 1 returned of the
            // same goods give a net sl of 1.
            const double sign = l.state == 3 ? -1 : 1;
            ++rows;
            sl += sign * l.qty;
            zje += sign * l.qty * l.memberPrice;
            zcb += sign * l.qty * l.cost;
        }
        EXPECT_EQ(w.CDS_Xfmx.RecordCount(), rows) << c.what;
        EXPECT_DOUBLE_EQ(sum(w.CDS_Xfmx, "sl"), sl) << c.what;
        EXPECT_DOUBLE_EQ(sum(w.CDS_Xfmx, "zje"), zje) << c.what;
        EXPECT_DOUBLE_EQ(sum(w.CDS_Xfmx, "zcb"), zcb) << c.what;
        // The profit column lr must equal the net amount minus the net cost.
        EXPECT_DOUBLE_EQ(sum(w.CDS_Xfmx, "lr"), zje - zcb) << c.what;
        for (const QString id : {"XF004", "XF005"})   // hung, deleted
            EXPECT_FALSE(column(w.CDS_Xfmx, "Consume_id").contains(id)) << c.what << " " << id.toStdString();
    }
}

TEST_F(ConsumeReport, RankingPutsTheBestCustomerFirstAndNetsReturns)
{
    TF_R_Consume w;
    w.RankingQuery();
    std::map<QString, std::pair<double, int>> spent;   // member -> amount, bills
    for (const ShopBill &b : ShopBills)
        if (sold(b) && inMonth(b.daysAgo)) {
            // A return's negative money lowers its member's total, so the ranking is net of
            // returns.
            spent[QString::fromUtf8(b.member)].first += b.money;
            spent[QString::fromUtf8(b.member)].second += 1;
        }
    ASSERT_EQ(w.CDS_Xfph.RecordCount(), int(spent.size()));
    // Starts from 1e300 so the first row always passes. Each later amount must be no larger than
    // the one before it, which means the list is descending.
    double last = 1e300;
    for (w.CDS_Xfph.First(); !w.CDS_Xfph.Eof(); w.CDS_Xfph.Next()) {
        const QString id = w.CDS_Xfph.FieldByName(QStringLiteral("M_id")).AsString();
        const double zje = w.CDS_Xfph.FieldByName(QStringLiteral("zje")).AsFloat();
        EXPECT_DOUBLE_EQ(zje, spent[id].first) << id.toStdString();
        EXPECT_EQ(w.CDS_Xfph.FieldByName(QStringLiteral("cs")).AsInteger(), spent[id].second) << id.toStdString();
        EXPECT_LE(zje, last);
        last = zje;
    }
    // The long title is not cut; the summed amounts show as money.
    HouseGrid *g = w.DBGridEh4;
    const QString title = QStringLiteral("消费次数(计次卡)");
    // The xfcs column is at least as wide as its header text measured in the header's font.
    EXPECT_GE(g->shownWidth(g->findGridColumn(QStringLiteral("xfcs"))), g->horizontalHeader()->fontMetrics().horizontalAdvance(title));
    const QString top = g->model()->index(0, w.CDS_Xfph.FieldIndex(QStringLiteral("zje"))).data().toString();
    // The grid shows zje as money2 formats it, with a decimal point.
    EXPECT_EQ(top, TextFormat::money2(w.CDS_Xfph.NumberAt(0, w.CDS_Xfph.FieldIndex(QStringLiteral("zje")))));
    EXPECT_TRUE(top.contains(u'.')) << top.toStdString();

    // A branch: only its bills.
    w.ComboBox9->setCurrentIndex(w.ComboBox9->findText(QStringLiteral("分店一")));
    // M002's hung bill of 80.00 is no purchase: its count use of no money puts it last.
    EXPECT_EQ(column(w.CDS_Xfph, "M_id"), (QStringList{QStringLiteral("M004"), QStringLiteral("M002")}));
}
