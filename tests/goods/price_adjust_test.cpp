// The price adjustment against the real server: the level list it shows, what it stores in
// Grade_Rebate, what the till then sells at, and what the level dialog and the server refuse.

#include "goods_fixture.h"

#include "goods/logic/PriceAdjust.h"
#include "goods/ui/TFsptj.h"
#include "goods/ui/TFsptj_dj.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>

namespace {

// Reads the first five columns of a level row. From the cases below: level, sale price, rate,
// price, and resulting price, with 无 marking a figure that is not set.
QStringList texts(QTreeWidget *list, int row)
{
    QStringList out;
    for (int c = 0; c < 5; ++c)
        out << list->topLevelItem(row)->text(c);
    return out;
}

} // namespace

class PriceAdjust : public GoodsServer
{
protected:
    // Loads the goods row and turns it into the entry the price dialog is filled from.
    GoodsEntry goods(const char *id)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(QStringLiteral("select * from Goods where G_id='%1'").arg(QLatin1String(id)), cds));
        cds.First();
        return GoodsEntryAt(cds);
    }
    // Changes one line through the level dialog: a rate, or a price.
    static void changeLevel(TFsptj &d, int row, bool rate, double value)
    {
        // Selects the row, then registers the level dialog's handler, which picks rate or price,
        // sets the matching field and saves. The handler has to exist before editLevel shows the
        // dialog.
        QTreeWidget *list = d.levelList();
        list->setCurrentItem(list->topLevelItem(row));
        WhenShown<TFsptj_dj>([rate, value](TFsptj_dj &l) {
            l.findChild<QRadioButton *>(rate ? QStringLiteral("RadioButton1") : QStringLiteral("RadioButton2"))->click();
            l.findChild<QDoubleSpinBox *>(rate ? QStringLiteral("dxCurrencyEdit1") : QStringLiteral("dxCurrencyEdit2"))->setValue(value);
            l.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        });
        d.editLevel();
    }
};

TEST_F(PriceAdjust, LevelPricesStoredHereAreWhatTheTillSells)
{
    TFsptj d;
    ASSERT_TRUE(d.fill(goods("1001")));
    auto *perLevel = d.findChild<QCheckBox *>(QStringLiteral("CheckBox2"));
    // No Grade_Rebate rows exist for 1001, so the per-level box starts unticked and every level
    // simply sells at the sale price.
    EXPECT_FALSE(perLevel->isChecked());   // no stored rows: every level, nothing set
    QTreeWidget *list = d.levelList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(texts(list, 0), (QStringList{"金卡", "3.50", "无", "无", "3.50"}));
    perLevel->setChecked(true);
    changeLevel(d, 0, true, 0.8);
    changeLevel(d, 1, false, 3.2);
    // 0.8 on the 3.50 sale price gives 2.80; a set price of 3.2 gives 3.20 whatever the sale price
    // is.
    EXPECT_EQ(texts(list, 0), (QStringList{"金卡", "3.50", "0.80", "无", "2.80"}));
    EXPECT_EQ(texts(list, 1), (QStringList{"银卡", "3.50", "无", "3.20", "3.20"}));
    // The sale price is raised to 4 before saving. The stored rows then show DJ_ZT 0 with the rate
    // for a rate line, and DJ_ZT 1 with the price and a neutral rate of 1.0 for a price line.
    d.findChild<QDoubleSpinBox *>(QStringLiteral("dxCurrencyEdit2"))->setValue(4);   // the sale price
    d.save();
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(column(QStringLiteral("select C_R_Name||':'||DJ_ZT||':'||DJ_Rebate||':'||DJ_Price from Grade_Rebate "
                                    "where G_ID='1001' order by C_R_Name")),
              (QStringList{"金卡:0:0.8:0", "银卡:1:1.0:3.2"}));
    EXPECT_EQ(value(QStringLiteral("select S_Price from Goods where G_id='1001'")), QStringLiteral("4"));

    // The gold member buys two at 4 x 0.8, and the bill line is saved at that price.
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1001")), 2).kind, AddOutcome::Added);
    const SaleLine l = SaleLines::At(bill.lines().ordinary());
    EXPECT_DOUBLE_EQ(l.Rebate, 0.8);
    EXPECT_DOUBLE_EQ(l.Member_Price, 3.2);
    bill.refreshTotal();
    bill.recomputePoints();
    bill.choose(PayChoice::CreditCard);
    CardPrompts prompts;
    const CheckoutOutcome out = bill.checkout(QString(), prompts, false);
    ASSERT_EQ(out.kind, CheckoutOutcome::Saved) << messages.texts().join('|').toStdString();
    // The bill line keeps the sale price, the level rate and the resulting member price for the
    // two sold.
    EXPECT_EQ(row(QStringLiteral("select Price,Rebate,Member_Price,Amount_OUT from StockChange where Consume_id='%1'")
                      .arg(out.consumeId)),
              QStringLiteral("4|0.8|3.2|2"));

    // Switched off again: no level price applies, the ordinary pricing (the level's 0.9) does.
    TFsptj off;
    ASSERT_TRUE(off.fill(goods("1001")));
    // Stored rows make the reopened dialog start ticked, and 银卡's row now shows the saved sale
    // price 4.00.
    EXPECT_TRUE(off.findChild<QCheckBox *>(QStringLiteral("CheckBox2"))->isChecked());
    EXPECT_EQ(texts(off.levelList(), 1), (QStringList{"银卡", "4.00", "无", "3.20", "3.20"}));
    off.findChild<QCheckBox *>(QStringLiteral("CheckBox2"))->setChecked(false);
    off.save();
    ASSERT_EQ(off.result(), QDialog::Accepted);
    // Saving with the box unticked removes every level row for this goods.
    EXPECT_EQ(count(QStringLiteral("Grade_Rebate"), QStringLiteral("G_ID='1001'")), 0);
    exec(QStringLiteral("update Goods set S_Amount=5 where G_id='1001'"));
    SaleBill again(member(), CurrentSaleSettings(), nullptr);
    ASSERT_EQ(again.add(goodsRow(QStringLiteral("1001")), 1).kind, AddOutcome::Added);
    // With no level row, the level's ordinary discount applies: 4 × 0.9 = 3.6.
    EXPECT_DOUBLE_EQ(SaleLines::At(again.lines().ordinary()).Member_Price, 3.6);
}

TEST_F(PriceAdjust, TheLevelDialogTakesRatesFromZeroToOne)
{
    // 1.2 and -0.1 lie outside 0..1 and are refused with the one message; the bounds 0 and 1
    // themselves are accepted.
    for (const double rate : {1.2, -0.1, 0.0, 1.0}) {
        SCOPED_TRACE(rate);
        messages.clear();
        TFsptj_dj d;
        d.chooseRate(Currency::fromDouble(rate));
        d.save();
        const bool ok = rate >= 0 && rate <= 1;
        EXPECT_EQ(d.result() == QDialog::Accepted, ok);
        EXPECT_EQ(messages.texts(), ok ? QStringList{} : QStringList{PriceAdjustText::BadLevelRate});
    }
}

TEST_F(PriceAdjust, EnterInEitherFieldOfTheLevelDialogGoesToSaveAndPressesIt)
{
    for (const bool byRate : {true, false}) {
        SCOPED_TRACE(byRate);
        TFsptj_dj d;
        d.show();
        // The dialog must be the active window before focusWidget and the key clicks reach its
        // fields.
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        byRate ? d.chooseRate(Currency::fromDouble(0.85)) : d.choosePrice(Currency::fromDouble(6.5));
        QWidget *field = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<QDoubleSpinBox *>(field), nullptr);
        // The first Enter only moves focus to 保存 and leaves the dialog open; the second Enter on
        // the button saves and accepts it.
        QTest::keyClick(field, Qt::Key_Return);
        auto *saveButton = d.findChild<QPushButton *>(QStringLiteral("Button1"));
        ASSERT_EQ(QApplication::focusWidget(), saveButton);
        EXPECT_TRUE(d.isVisible()) << "moving to 保存 saves nothing";
        QTest::keyClick(saveButton, Qt::Key_Return);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(byRate ? d.rate() : d.price(), Currency::fromDouble(byRate ? 0.85 : 6.5));
    }
}

TEST_F(PriceAdjust, TheServerRefusesBadLevelsAndChangesNothing)
{
    // Builds level lines from "level|rate|price". 无 or any other non-number fails fromString and
    // leaves that figure unset.
    auto levels = [](const QStringList &rows) {
        QList<LevelLine> lines;
        for (const QString &r : rows) {
            const QStringList f = r.split(u'|');
            LevelLine l;
            l.level = f[0];
            Currency v;
            if (Currency::fromString(f[1], &v))
                l.setRate(v);
            if (Currency::fromString(f[2], &v)) {
                l.hasPrice = true;   // both may be set by another till
                l.price = v;
            }
            lines << l;
        }
        return LevelPacket(lines, true);
    };
    PriceHeader h;
    h.G_id = QStringLiteral("1002");
    h.S_Price = Currency::fromInt(20);
    const struct
    {
        const char *name;
        PriceHeader header;
        QByteArray levels;
        QString reason;
    } cases[] = {
        {"unknown level", h, levels({QStringLiteral("铜卡|0.5|无")}), QStringLiteral("会员等级“铜卡”不存在")},
        {"both figures", h, levels({QStringLiteral("金卡|0.5|3")}), QStringLiteral("只能使用单项折扣或单项售价中的一种")},
        {"rate above 1", h, levels({QStringLiteral("金卡|1.5|无")}), QStringLiteral("单项折扣不正确")},
        {"level twice", h, levels({QStringLiteral("金卡|无|无"), QStringLiteral("金卡|无|无")}), QStringLiteral("不正确或重复")},
        {"no such goods", [&] { PriceHeader x = h; x.G_id = QStringLiteral("X1"); return x; }(), levels({}), QStringLiteral("不存在")},
        {"rebate above 1", [&] { PriceHeader x = h; x.S_Rebate = Currency::fromDouble(1.5); return x; }(), levels({}), QStringLiteral("销售折扣不正确")},
    };
    // Takes one snapshot of the sale price and every level row together, so a single comparison
    // after all the cases shows that no refusal changed anything.
    const QString before = row(QStringLiteral("select S_Price, (select group_concat(C_R_Name||DJ_ZT) from Grade_Rebate) from Goods where G_id='1002'"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray header = PriceHeaderPacket(c.header);
        QString why;
        // The call goes straight to the server, past the dialog's own checks, so only the server's
        // validation is tested. Each case must return 1 with a reason that contains the expected
        // text.
        EXPECT_EQ(direct([&](TServerMethods1Client &s, QString &r) { return s.Update_Sptj(r, header, c.levels); }, why), 1);
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
    }
    EXPECT_EQ(row(QStringLiteral("select S_Price, (select group_concat(C_R_Name||DJ_ZT) from Grade_Rebate) from Goods where G_id='1002'")),
              before);
}

TEST_F(PriceAdjust, TheLevelListHasGridLines)
{
    TFsptj d;
    ASSERT_TRUE(d.fill(goods("1001")));
    d.show();
    QTreeWidget *list = d.levelList();
    QStyleOptionViewItem option;
    option.initFrom(list);
    // The expected line colour is the one the style reports for table grid lines.
    const QColor grid = QColor::fromRgba(static_cast<QRgb>(list->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, list)));
    const QImage shot = list->viewport()->grab().toImage();
    const QRect cell = list->visualRect(list->model()->index(0, 1));
    ASSERT_TRUE(cell.isValid());
    // The grab is in device pixels while visualRect is in logical ones, so each point is scaled by
    // the ratio.
    const int dpr = int(shot.devicePixelRatio());
    // A cell's bottom edge and right edge must be drawn in the grid colour, and its centre must
    // not be, so it is known the colour is not simply the background.
    EXPECT_EQ(shot.pixelColor(cell.center().x() * dpr, cell.bottom() * dpr).rgb(), grid.rgb()) << "the line under a row";
    EXPECT_EQ(shot.pixelColor(cell.right() * dpr, cell.center().y() * dpr).rgb(), grid.rgb()) << "the line between columns";
    EXPECT_NE(shot.pixelColor(cell.center() * dpr).rgb(), grid.rgb());
}

