// The goods list against the real server: its query and filters, the row actions with the
// server's refusal to delete goods that have stock or history, the rights, and the hidden
// purchase and cost prices.

#include "goods_fixture.h"

#include "../support/GridClicks.h"

#include "goods/logic/GoodsList.h"
#include "goods/ui/GoodsDialogs.h"
#include "goods/ui/TFsp.h"
#include "goods/ui/TFspxx.h"
#include "platform/report/Report.h"
#include "platform/widgets/HouseGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

// Drives the goods list through its own search widgets and reads the loaded rows back as ids, so
// each case states only the goods it expects.
class GoodsList : public GoodsServer
{
protected:
    // Walks every row from the first and collects its G_id, then sorts them so a case is compared
    // without regard to the list's row order. An inactive dataset gives an empty list instead of
    // being walked.
    static QStringList ids(TClientDataSet &cds)
    {
        QStringList out;
        if (!cds.Active())
            return out;
        for (cds.First(); !cds.Eof(); cds.Next())
            out << cds.FieldByName(QStringLiteral("G_id")).AsString();
        out.sort();
        return out;
    }
    // Sets the three filters as a user would and presses the query button. The category is picked
    // by its displayed text; a text missing from the combo gives findText -1, which leaves no item
    // selected.
    static void search(TFspxx &l, const QString &text, const QString &sort = GoodsText::AllSorts, bool disabled = false)
    {
        l.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(text);
        auto *c = l.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        c->setCurrentIndex(c->findText(sort));
        l.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(disabled);
        l.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    }
    // Makes the given goods the list's current row. Because this is an ASSERT inside a helper, a
    // missing id fails the test but returns only from the helper, so the caller carries on.
    void at(TFspxx &l, const char *id)
    {
        ASSERT_TRUE(l.goods().Locate(QStringLiteral("G_id"), {QString::fromLatin1(id)})) << id;
    }
};

TEST_F(GoodsList, TheQueryFollowsTextCategoryAndTheDisabledBox)
{
    TFspxx l;
    // A list not yet queried either has no open dataset or an empty one; both pass.
    EXPECT_FALSE(l.goods().Active() && !l.goods().IsEmpty());   // opens empty
    // Each case is the typed text, the category, whether disabled goods are included, and the
    // sorted ids expected. 9001 turns up only with the box ticked, because without it the query
    // adds G_State<>0.
    const struct
    {
        const char *text, *sort;
        bool disabled;
        QStringList ids;
    } cases[] = {
        {"", "所有类别", false, {"1001", "1002", "1003", "3001"}},
        {"   ", "所有类别", false, {"1001", "1002", "1003", "3001"}},
        {"可乐", "所有类别", false, {"1001", "1003"}},
        {"可乐", "所有类别", true, {"1001", "1003", "9001"}},
        {" 可乐", "所有类别", false, {}},   // spaces are matched as typed
        {"", "零食", false, {"1002"}},
        {"KL", "饮料", false, {}},          // no short code stored for these rows
        {"O'Brien", "所有类别", false, {}},
    };
    // A text of spaces only acts like an empty one and lists everything, while " 可乐" with a
    // leading space matches nothing, so blank text is dropped as a filter but other text is
    // searched exactly as typed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        search(l, QString::fromUtf8(c.text), QString::fromUtf8(c.sort), c.disabled);
        EXPECT_EQ(ids(l.goods()), c.ids);
    }
    // The generated SQL: the text is searched in code, name, short code and barcode, its single
    // quote is doubled so a'b stays one literal, the category is an exact match, and false for
    // disabled goods adds G_State<>0.
    EXPECT_EQ(GoodsListQuery(QStringLiteral("a'b"), QStringLiteral("零食"), false),
              QStringLiteral("select * from Goods where 0=0 and (G_id like '%a''b%' or G_Name like '%a''b%' or "
                             "G_Shorthand like '%a''b%' or G_TM like '%a''b%') and G_Sort='零食' and G_State<>0"));
}

TEST_F(GoodsList, DeletesGoodsWithoutHistoryOnlyAndSwitchesUsable)
{
    // 1001 loses its stock but gains a sale line in StockChange, so the server refuses it for
    // history alone, while 1002 is refused for the stock it already has.
    exec(QStringLiteral("update Goods set S_Amount=0 where G_id='1001'"));
    exec(QStringLiteral("insert into StockChange (State,G_id,Amount_OUT,Consume_id) values (2,'1001',1,'XF1')"));
    TFspxx l;
    search(l, QString());
    // The answer stays in place for later questions until it is changed, so each remove below gets
    // past the confirmation and reaches the server.
    messages.answer(Msg::Button::Yes);
    // Stock (1002) or a bill line (1001): the server keeps the goods, the list keeps the row.
    for (const char *id : {"1002", "1001"}) {
        SCOPED_TRACE(id);
        at(l, id);
        messages.clear();
        l.remove();
        // A refused delete shows two messages: the confirmation question first, then the server's
        // refusal text.
        ASSERT_EQ(messages.texts().size(), 2);
        EXPECT_EQ(messages.texts()[0], GoodsListText::DeleteQuestion);
        EXPECT_TRUE(messages.texts()[1].contains(QStringLiteral("该商品已有库存或进销记录，不能删除，可以禁用该商品！")))
            << messages.texts()[1].toStdString();
        EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_id='%1'").arg(QLatin1String(id))), 1);
        EXPECT_TRUE(l.goods().Locate(QStringLiteral("G_id"), {QString::fromLatin1(id)}));
    }
    // No stock, no history: gone from the file and the list; No on the question keeps it.
    at(l, "3001");
    messages.answer(Msg::Button::No);
    l.remove();
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_id='3001'")), 1);
    messages.answer(Msg::Button::Yes);
    l.remove();
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_id='3001'")), 0);
    EXPECT_EQ(ids(l.goods()), (QStringList{"1001", "1002", "1003"}));

    // Disable and enable: the file and the row, and the menu ticks the row's state.
    at(l, "1002");
    // Disabling writes both the goods file and the loaded row, as the two checks that follow show.
    l.setUsable(false);
    EXPECT_EQ(value(QStringLiteral("select G_State from Goods where G_id='1002'")), QStringLiteral("False"));
    EXPECT_FALSE(l.goods().FieldByName(QStringLiteral("G_State")).AsBoolean());
    // The menu's ticks are worked out when the menu is prepared, so this has to run after the
    // state change for 禁用 to appear ticked.
    l.prepareMenu();
    QStringList ticked;
    for (QAction *a : l.contextMenu()->actions())
        if (a->isChecked())
            ticked << a->text();
    EXPECT_EQ(ticked, QStringList{QStringLiteral("禁用")});
    l.setUsable(true);
    EXPECT_EQ(value(QStringLiteral("select G_State from Goods where G_id='1002'")), QStringLiteral("True"));
}

// The row the user clicks is the goods deleted or changed, not the current one before.
TEST_F(GoodsList, DeleteAndModifyActOnTheClickedRow)
{
    exec(QStringLiteral("insert into Goods (G_id,G_Sort,G_Name,G_Unit,G_State) values ('3002','饮料','酸梅汤','瓶',1)"));
    TFspxx l;
    search(l, QString());
    auto rowOf = [&](const char *id) {
        for (int r = 0; r < l.goods().RecordCount(); ++r)
            if (l.goods().TextAt(r, l.goods().FieldIndex(QStringLiteral("G_id"))) == QLatin1String(id))
                return r;
        return -1;
    };
    // 3002 was inserted so that 3001 is not the last row; otherwise moving the cursor to the last
    // row would already leave it on 3001, and the click would prove nothing.
    ASSERT_LT(rowOf("3001"), l.goods().RecordCount() - 1);
    // The dataset cursor is moved away on purpose, and only then is a different row clicked;
    // remove must act on the clicked row.
    l.goods().Last();
    clickRow(l.grid(), rowOf("3001"));
    messages.answer(Msg::Button::Yes);
    l.remove();
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_id in ('3001')")), 0);
    EXPECT_EQ(ids(l.goods()), (QStringList{"1001", "1002", "1003", "3002"}));

    // The editor handler records the code the editor opened with, renames the goods and saves. It
    // is registered first because the editor is shown from inside modify.
    QString opened;
    WhenShown<TFsp>([&](TFsp &e) {
        opened = e.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text();
        e.findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("大薯片"));
        e.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    clickRow(l.grid(), rowOf("1002"));
    l.modify();
    EXPECT_EQ(opened, QStringLiteral("1002"));
    // In G_id order: 1002 renamed, 3001 deleted, 3002 added, and the disabled goods still on file.
    EXPECT_EQ(column(QStringLiteral("select G_Name from Goods order by G_id")),
              (QStringList{"可乐", "大薯片", "可乐大瓶", "酸梅汤", "停用可乐"}));
}

TEST_F(GoodsList, ActionsNeedTheirRights)
{
    // With these rights, add, modify and remove each raise the rights notice, which the fixture's
    // hook counts. They open no dialog, show no message box and leave the goods count unchanged.
    goodsRights(QStringLiteral("00011111"));
    TFspxx l;
    search(l, QString());
    at(l, "3001");
    const int goods = count(QStringLiteral("Goods"));
    {
        ModalCloser closer;
        l.add();
        l.modify();
        l.remove();
        EXPECT_TRUE(closer.opened.isEmpty());
    }
    EXPECT_EQ(notices, 3);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("Goods")), goods);

    // With the rights, 增加 opens the editor and the list shows the new goods last.
    goodsRights(QStringLiteral("11111111"));
    WriteContinueAfterSave(false);
    WhenShown<TFsp>([](TFsp &d) {
        d.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("Z9"));
        d.findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("新到"));
        d.save();
    });
    l.add();
    ASSERT_TRUE(l.goods().Active());
    // The current record is tied to the record count, so after the save the new goods is both
    // current and placed last.
    EXPECT_EQ(l.goods().RecNo(), l.goods().RecordCount());
    EXPECT_EQ(l.goods().FieldByName(QStringLiteral("G_id")).AsString(), QStringLiteral("Z9"));
}

TEST_F(GoodsList, WithoutTheCostRightPurchaseAndCostPricesStayHidden)
{
    // These rights differ from full rights only in the seventh place. With them the purchase and
    // cost columns are hidden and printed as zero.
    goodsRights(QStringLiteral("11111101"));
    // A nonzero purchase price is stored, so the 0.00 printed below comes from the masking and not
    // from the stored value.
    exec(QStringLiteral("update Goods set P_Price=2.5 where G_id='1002'"));
    QStringList printed, page;
    // The report hook captures the first page's texts and the expanded fields of row 0 in place of
    // real output. The hook it replaces is restored once the list has closed.
    const ReportOutputHook previous = setReportOutputHook([&](const Report &r, ReportOutput) {
        page = r.pageTexts(0);
        printed << r.expand(QStringLiteral("[spxx.G_id]"), 0);
        for (const char *f : {"P_Price", "S_Price", "Cost_Price"})
            printed << r.expand(QStringLiteral("[spxx.%1:0.00]").arg(QLatin1String(f)), 0);
        return true;
    });
    bool shown = false;
    WhenShown<TFspxx>([&](TFspxx &l) {
        shown = true;
        HouseGrid *g = l.grid();
        EXPECT_FALSE(g->gridColumn(g->findGridColumn(QStringLiteral("P_Price"))).visible);
        EXPECT_FALSE(g->gridColumn(g->findGridColumn(QStringLiteral("Cost_Price"))).visible);
        EXPECT_TRUE(g->gridColumn(g->findGridColumn(QStringLiteral("S_Price"))).visible);
        // The list is driven from inside the handler while OpenGoodsList shows it; reject then
        // closes it.
        search(l, QStringLiteral("1002"));
        l.print();
        l.reject();
    });
    OpenGoodsList(nullptr);
    setReportOutputHook(previous);
    EXPECT_TRUE(shown);
    // The code, then the purchase price as 0.00 even though 2.5 is stored, the sale price 10.00
    // and the cost 0.00.
    EXPECT_EQ(printed, (QStringList{"1002", "0.00", "10.00", "0.00"}));
    // The title, then the print time and the category as a text, then the column heads.
    ASSERT_GE(page.size(), 4);
    EXPECT_EQ(page[0], QStringLiteral("商品基本信息"));
    EXPECT_TRUE(page[1].startsWith(QStringLiteral("打印时间："))) << page[1].toStdString();
    EXPECT_EQ(page[2], QStringLiteral("商品类别：所有类别"));
    EXPECT_EQ(page[3], QStringLiteral("商品编号"));
}
