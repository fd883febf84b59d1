// The goods editor on the offscreen platform against the real server: what it stores with
// categories and units, the checks that stop a save and the refusals of the server (with
// nothing written), the proposed codes, save-and-continue and the categories panel.

#include "goods_fixture.h"

#include "goods/logic/GoodsFile.h"
#include "goods/ui/TFsp.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Finds the child of type T by object name; if no child has that name and type, it records a
// non-fatal failure that names the widget and returns nullptr.
template <typename T>
T *w(QWidget &d, const char *name)
{
    T *c = d.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
// Both helpers go through w, so a misnamed field is reported by its name. setMoney sets the spin
// box value, which is what the editor reads when it saves.
void setText(QWidget &d, const char *name, const QString &t) { w<QLineEdit>(d, name)->setText(t); }
void setMoney(QWidget &d, const char *name, double v) { w<QDoubleSpinBox>(d, name)->setValue(v); }

// The goods row as the editor's round trip compares it.
const QString RowColumns = QStringLiteral(
    "select G_id,G_Sort,G_Name,G_Shorthand,G_Unit,G_TM,G_Bz,Stock_State,P_Price,S_Price,S_Rebate,Price_State,"
    "Special_offer,Date_Time1,Date_Time2,Special_Goods,G_Integral,Exchange_State,E_Integral,S_Amount,Cost_Price,"
    "G_State,Xzzt,Xzsl,Jssp_Zt,Jssp_Je from Goods where G_id=");

// A goods packet as another till could send it: texts as wide as the sender likes, and
// `field` set to `value` whatever the editor would have sent there.
QByteArray packet(const GoodsEntry &e, bool adding, const char *field = nullptr, const QVariant &value = {})
{
    // src decodes the editor's own packet. out is rebuilt with the same fields in the same order,
    // because values are copied by index, but every String field is 1000 wide so over-long texts
    // from another till still fit.
    TClientDataSet src, out;
    src.SetData(GoodsPacket(e, adding, QStringLiteral("admin"), QStringLiteral("总店")));
    for (const FieldDef &f : src.FieldDefs())
        out.AddFieldDef(f.name, f.type, f.type == FieldType::String ? 1000 : 0);
    out.CreateDataSet();
    out.Append();
    // Moves to the packet's one record before copying.
    src.First();
    for (int i = 0; i < src.FieldCount(); ++i)
        out.Fields(i).SetValue(src.Fields(i).Value());
    // The override is applied after the copy, so it replaces whatever the editor's packet held in
    // that field.
    if (field)
        out.FieldByName(QLatin1String(field)).SetValue(value);
    out.Post();
    return out.Data();
}

} // namespace

// Adds to the server fixture a way to read a stored goods back as the editor receives it.
class GoodsEditor : public GoodsServer
{
protected:
    // Reads the row through the same Select_SQL path the client uses, with the code quoted by
    // QuotedStr. GoodsEntryAt then turns it into the entry that prepareModify expects.
    GoodsEntry stored(const QString &id)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(QStringLiteral("select * from Goods where G_id=%1").arg(QuotedStr(id)), cds));
        cds.First();
        return GoodsEntryAt(cds);
    }
};

TEST_F(GoodsEditor, AddThenModifyRoundTripsEveryFieldAndRegistersTheUnit)
{
    // With continue-after-save off, a good save accepts and closes the dialog. With it on, as in
    // SaveAndContinueKeepsTheDialogOpenAndResetsIt, the dialog stays open.
    WriteContinueAfterSave(false);
    const QDate today = QDate::currentDate();
    TFsp d;
    d.prepareAdd();
    // prepareAdd preselects 饮料 as the category, 瓶 as the unit and today as the start date.
    EXPECT_EQ(w<QComboBox>(d, "cxComboBox1")->currentText(), QStringLiteral("饮料"));
    EXPECT_EQ(w<QComboBox>(d, "ComboBox2")->currentText(), QStringLiteral("瓶"));
    EXPECT_EQ(w<QDateEdit>(d, "DateEdit1")->date(), today);
    w<QComboBox>(d, "cxComboBox1")->setCurrentIndex(1);
    // The spaces around the code and the barcode are trimmed on save, so the stored row reads G100
    // and 6900001.
    setText(d, "Edit1", QStringLiteral(" G100 "));
    setText(d, "Edit2", QStringLiteral("矿泉水 Plus"));
    // 箱 is not yet in Goods_Unit, which holds 瓶 and 袋. Storing the goods registers it (checked
    // below).
    w<QComboBox>(d, "ComboBox2")->setCurrentText(QStringLiteral("箱"));
    setText(d, "Edit3", QStringLiteral(" 6900001 "));
    setText(d, "Edit4", QStringLiteral("整箱"));
    setMoney(d, "dxCurrencyEdit1", 1.25);
    setMoney(d, "dxCurrencyEdit2", 2.5);
    setMoney(d, "dxCurrencyEdit3", 0.95);
    w<QCheckBox>(d, "CheckBox2")->setChecked(true);
    setMoney(d, "dxCurrencyEdit4", 2.2);
    w<QDateEdit>(d, "DateEdit2")->setDate(today.addDays(3));
    w<QCheckBox>(d, "CheckBox3")->setChecked(true);
    w<QSpinBox>(d, "SpinEdit1")->setValue(3);
    w<QCheckBox>(d, "CheckBox4")->setChecked(true);
    w<QSpinBox>(d, "SpinEdit2")->setValue(50);
    // Reading the stored row: CheckBox3 is Special_Goods, SpinEdit1 is G_Integral, CheckBox4 is
    // Exchange_State, SpinEdit2 is E_Integral, ComboBox3 index 1 is Xzzt and SpinEdit3 is Xzsl.
    w<QComboBox>(d, "ComboBox3")->setCurrentIndex(1);
    w<QSpinBox>(d, "SpinEdit3")->setValue(2);
    // dxCurrencyEdit5 lands in S_Amount and dxCurrencyEdit6 in Cost_Price.
    setMoney(d, "dxCurrencyEdit5", 10.5);
    setMoney(d, "dxCurrencyEdit6", 1.1);
    w<QPushButton>(d, "Button1")->click();
    // If the save fails, the messages the editor showed are joined into the failure text.
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();

    // The dates are compared in TextFormat::dateText form, the form in which row returns them.
    const QString t = TextFormat::dateText(today), t3 = TextFormat::dateText(today.addDays(3));
    // G_Shorthand is derived from the name: 矿泉水 Plus gives KQSPLUS, and after the rename 纯净水 gives
    // CJS. The ticked CheckBox2 stores Price_State True, the special price 2.2 and both dates.
    EXPECT_EQ(row(RowColumns + QStringLiteral("'G100'")),
              QStringLiteral("G100|零食|矿泉水 Plus|KQSPLUS|箱|6900001|整箱|0|1.25|2.5|0.95|True|2.2|%1|%2|True|3|True|50|10.5|1.1|True|1|2|0|0")
                  .arg(t, t3));
    EXPECT_EQ(column(QStringLiteral("select G_Unit from Goods_Unit")), (QStringList{"瓶", "袋", "箱"}));
    // An add writes exactly one Log_Work entry, whose text starts with 增加商品： and the code.
    EXPECT_EQ(count(QStringLiteral("Log_Work"), QStringLiteral("Content like '增加商品：G100%'")), 1);

    // Modify: the code is fixed, the opening group hidden; stock, cost and a disabled state stay.
    exec(QStringLiteral("update Goods set S_Amount=7, G_State=0 where G_id='G100'"));
    TFsp m;
    m.prepareModify(stored(QStringLiteral("G100")));
    EXPECT_FALSE(m.adding());
    // isVisibleTo is used because m is never shown, and isVisible would be false anyway.
    EXPECT_FALSE(w<QGroupBox>(m, "GroupBox4")->isVisibleTo(&m));
    // CheckBox1 proposes a code. It is disabled here because the code cannot change on modify.
    EXPECT_FALSE(w<QCheckBox>(m, "CheckBox1")->isEnabled());
    EXPECT_EQ(w<QComboBox>(m, "cxComboBox1")->currentText(), QStringLiteral("零食"));
    EXPECT_EQ(w<QComboBox>(m, "ComboBox3")->currentIndex(), 1);
    EXPECT_TRUE(w<QCheckBox>(m, "CheckBox2")->isChecked());
    EXPECT_DOUBLE_EQ(w<QDoubleSpinBox>(m, "dxCurrencyEdit4")->value(), 2.2);
    setText(m, "Edit2", QStringLiteral("纯净水"));
    setMoney(m, "dxCurrencyEdit2", 3);
    // Unticking the special price stores Special_offer 0 and empty dates, not the 2.2 and the
    // dates loaded with the goods.
    w<QCheckBox>(m, "CheckBox2")->setChecked(false);
    w<QPushButton>(m, "Button1")->click();
    ASSERT_EQ(m.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(row(RowColumns + QStringLiteral("'G100'")),
              QStringLiteral("G100|零食|纯净水|CJS|箱|6900001|整箱|0|1.25|3|0.95|False|0|||True|3|True|50|7|1.1|False|1|2|0|0"));
}

TEST_F(GoodsEditor, TimedGoodsSellAtTheTimedPrice)
{
    WriteContinueAfterSave(false);
    TFsp d;
    d.prepareAdd();
    setText(d, "Edit1", QStringLiteral("T1"));
    setText(d, "Edit2", QStringLiteral("包间"));
    // The typed sale price is dropped. The stored S_Price is 0.5, taken from the timed price.
    setMoney(d, "dxCurrencyEdit2", 99);   // hidden once timed: the timed price counts
    // RadioButton3 makes the goods timed, stored as Stock_State 2. This swaps GroupBox2 for
    // GroupBox5.
    w<QRadioButton>(d, "RadioButton3")->setChecked(true);
    EXPECT_FALSE(w<QGroupBox>(d, "GroupBox2")->isVisibleTo(&d));
    EXPECT_TRUE(w<QGroupBox>(d, "GroupBox5")->isVisibleTo(&d));
    // RadioButton7 relabels the amount as a per-minute charge and is stored as Jssp_Zt 3.
    w<QRadioButton>(d, "RadioButton7")->setChecked(true);
    EXPECT_EQ(w<QLabel>(d, "Label13")->text(), QStringLiteral("每分钟收费："));
    setMoney(d, "dxCurrencyEdit7", 0.5);
    w<QPushButton>(d, "Button1")->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(row(QStringLiteral("select Stock_State,S_Price,Jssp_Zt,Jssp_Je,S_Amount from Goods where G_id='T1'")),
              QStringLiteral("2|0.5|3|0.5|0"));
}

TEST_F(GoodsEditor, ChecksStopTheSaveAtTheirFieldWithNothingWritten)
{
    // Counted at two bytes per Chinese character, 101 characters make 202 bytes, just over the
    // 200-byte name limit.
    const QString wideName(101, QChar(u'水'));   // 202 bytes
    const struct
    {
        const char *name;
        std::function<void(TFsp &)> change;
        // An empty message means the case must save. A null focus means focus is not checked, as
        // for the server's refusal, which arrives after the editor's own checks.
        QString message;   // empty: saved
        const char *focus;
    } cases[] = {
        {"no category", [](TFsp &d) { w<QComboBox>(d, "cxComboBox1")->setCurrentIndex(-1); }, GoodsText::NoSort, "cxComboBox1"},
        {"blank code", [](TFsp &d) { setText(d, "Edit1", QStringLiteral("  ")); }, GoodsText::NoCode, "Edit1"},
        {"plus", [](TFsp &d) { setText(d, "Edit1", QStringLiteral("A+1")); }, GoodsText::CodePlus, "Edit1"},
        {"minus", [](TFsp &d) { setText(d, "Edit1", QStringLiteral("A-1")); }, GoodsText::CodeMinus, "Edit1"},
        {"blank name", [](TFsp &d) { setText(d, "Edit2", QStringLiteral(" ")); }, GoodsText::NoName, "Edit2"},
        {"wide name", [&](TFsp &d) { setText(d, "Edit2", wideName); },
         QStringLiteral("商品名称超过200个字节（一个汉字占两个字节），请重新输入！"), "Edit2"},
        {"wide barcode", [](TFsp &d) { setText(d, "Edit3", QString(51, u'9')); },
         QStringLiteral("商品条码超过50个字节（一个汉字占两个字节），请重新输入！"), "Edit3"},
        {"sale price typed 999999999", [](TFsp &d) { setMoney(d, "dxCurrencyEdit2", 999999999); },
         QStringLiteral("销售价格不能大于1000000.00，请重新输入！"), "dxCurrencyEdit2"},
        {"purchase price a cent above the bound", [](TFsp &d) { setMoney(d, "dxCurrencyEdit1", 1000000.01); },
         QStringLiteral("进货价格不能大于1000000.00，请重新输入！"), "dxCurrencyEdit1"},
        {"special price above the bound", [](TFsp &d) {
             // The special price bound only applies when CheckBox2 is ticked. The next case sets
             // the same amount unticked, and it saves.
             w<QCheckBox>(d, "CheckBox2")->setChecked(true);
             setMoney(d, "dxCurrencyEdit4", 5000000);
         }, QStringLiteral("特价金额不能大于1000000.00，请重新输入！"), "dxCurrencyEdit4"},
        {"a special price above the bound that is off", [](TFsp &d) { setMoney(d, "dxCurrencyEdit4", 5000000); }, QString(), nullptr},
        {"timed price above the bound", [](TFsp &d) {
             // The timed price is only checked once the goods is timed.
             w<QRadioButton>(d, "RadioButton3")->setChecked(true);
             setMoney(d, "dxCurrencyEdit7", 999999999);
         }, QStringLiteral("计时收费不能大于1000000.00，请重新输入！"), "dxCurrencyEdit7"},
        {"sale price at the bound", [](TFsp &d) { setMoney(d, "dxCurrencyEdit2", 1000000); }, QString(), nullptr},
        {"rebate above 1", [](TFsp &d) { setMoney(d, "dxCurrencyEdit3", 1.01); }, GoodsText::BadRebate, "dxCurrencyEdit3"},
        {"rebate below 0", [](TFsp &d) { setMoney(d, "dxCurrencyEdit3", -0.01); }, GoodsText::BadRebate, "dxCurrencyEdit3"},
        {"days reversed", [](TFsp &d) {
             // The start date is moved a day past the end date, which is left at prepareAdd's
             // value. The next case, with both left alone, saves, so equal days are accepted.
             w<QCheckBox>(d, "CheckBox2")->setChecked(true);
             w<QDateEdit>(d, "DateEdit1")->setDate(QDate::currentDate().addDays(1));
         }, GoodsText::DaysReversed, "DateEdit1"},
        {"rebate 0 and equal days", [](TFsp &d) {
             // A rebate of 0 passes, like 1.00: the rebate bounds are inclusive, just as a sale
             // price of exactly 1000000 passes.
             setMoney(d, "dxCurrencyEdit3", 0);
             w<QCheckBox>(d, "CheckBox2")->setChecked(true);
         }, QString(), nullptr},
        {"the server's duplicate", [](TFsp &d) { setText(d, "Edit1", QStringLiteral("1001")); },
         QStringLiteral("服务器返回提示！商品编号“1001”已经存在，请重新输入！"), nullptr},
    };
    WriteContinueAfterSave(false);
    // Each case gets a fresh code C1, C2 and so on, so a case that saved cannot turn a later case
    // into a duplicate.
    int code = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The goods count is taken per case so that cases that do save do not upset the next
        // comparison.
        const int goods = count(QStringLiteral("Goods"));
        TFsp d;
        d.prepareAdd();
        // The dialog is shown so that focusWidget reports where the failed check put the focus.
        d.show();
        setText(d, "Edit1", QStringLiteral("C%1").arg(++code));
        setText(d, "Edit2", QStringLiteral("测试"));
        c.change(d);
        // Cleared after setup, so only the messages raised by the save are compared.
        messages.clear();
        w<QPushButton>(d, "Button1")->click();
        if (c.message.isEmpty()) {
            EXPECT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
            EXPECT_EQ(count(QStringLiteral("Goods")), goods + 1);
            continue;
        }
        EXPECT_NE(d.result(), QDialog::Accepted);
        // Exactly one message, and the text must match exactly.
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        if (c.focus) {
            EXPECT_EQ(d.focusWidget() ? d.focusWidget()->objectName() : QString(),
                      QString::fromLatin1(c.focus));
        }
        EXPECT_EQ(count(QStringLiteral("Goods")), goods);
    }
}

TEST_F(GoodsEditor, AnOpeningQuantityWithoutCostIsAskedAbout)
{
    WriteContinueAfterSave(false);
    TFsp d;
    d.prepareAdd();
    d.show();
    setText(d, "Edit1", QStringLiteral("Q1"));
    setText(d, "Edit2", QStringLiteral("散装米"));
    // An opening quantity of 5 with the cost left as prepareAdd set it, stored as 0 below, raises
    // the ZeroCost question.
    setMoney(d, "dxCurrencyEdit5", 5);
    // Answering No keeps the dialog open, moves focus to the cost and writes nothing. Answering
    // Yes then saves with cost 0.
    messages.answer(Msg::Button::No);
    w<QPushButton>(d, "Button1")->click();
    EXPECT_EQ(messages.texts(), QStringList{GoodsText::ZeroCost});
    EXPECT_EQ(d.focusWidget(), w<QDoubleSpinBox>(d, "dxCurrencyEdit6"));
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_id='Q1'")), 0);
    messages.answer(Msg::Button::Yes);
    w<QPushButton>(d, "Button1")->click();
    EXPECT_EQ(row(QStringLiteral("select S_Amount,Cost_Price from Goods where G_id='Q1'")), QStringLiteral("5|0"));
}

TEST_F(GoodsEditor, TheServerRefusesBadGoodsWithTheFieldNamedAndWritesNothing)
{
    GoodsEntry base;
    base.G_id = QStringLiteral("N1");
    base.G_Sort = QStringLiteral("新类别");   // registered only with a stored goods
    base.G_Name = QStringLiteral("新品");
    base.G_Unit = QStringLiteral("新单位");
    // Copies base and applies one change, so each case differs from an acceptable goods in a
    // single way.
    auto with = [&](std::function<void(GoodsEntry &)> f) { GoodsEntry e = base; f(e); return e; };
    const struct
    {
        const char *name;
        QByteArray packet;
        QString reason;
    } cases[] = {
        {"code taken", packet(with([](GoodsEntry &e) { e.G_id = QStringLiteral("1001"); }), true), QStringLiteral("商品编号“1001”已经存在")},
        {"code taken in another case", packet(with([](GoodsEntry &e) { e.G_id = QStringLiteral("g100x"); }), true), {}},
        {"barcode taken", packet(with([](GoodsEntry &e) { e.G_TM = QStringLiteral("690"); }), true), QStringLiteral("商品条码“690”已经被其它商品使用")},
        {"no such goods", packet(with([](GoodsEntry &e) { e.G_id = QStringLiteral("X9"); }), false), QStringLiteral("商品编号“X9”不存在")},
        {"rebate", packet(with([](GoodsEntry &e) { e.S_Rebate = Currency::fromRaw(10100); }), true), QStringLiteral("销售折扣不正确")},
        {"negative price", packet(with([](GoodsEntry &e) { e.S_Price = Currency::fromInt(-1); }), true), QStringLiteral("销售价格不能小于0")},
        {"days", packet(with([](GoodsEntry &e) {
             // Price_State is on, so the dates are checked: a start of 2 May after an end of 1 May
             // is refused.
             e.Price_State = true;
             e.Date_Time1 = QDate(2024, 5, 2);
             e.Date_Time2 = QDate(2024, 5, 1);
         }), true), QStringLiteral("执行时间的开始时间不能大于截止时间")},
        {"not a day", packet(base, true, "Date_Time1", QStringLiteral("2024-13-01")), QStringLiteral("不是日期")},
        {"wide code", packet(base, true, "G_id", QString(51, u'1')), QStringLiteral("商品编号超过50个字节")},
        {"wide barcode", packet(base, true, "G_TM", QString(26, u'码')), QStringLiteral("商品条码超过50个字节")},
        {"wide name", packet(base, true, "G_Name", QString(101, u'名')), QStringLiteral("商品名称超过200个字节")},
        {"wide category", packet(base, true, "G_Sort", QString(26, u'类')), QStringLiteral("商品类别超过50个字节")},
        {"wide unit", packet(base, true, "G_Unit", QString(51, u'u')), QStringLiteral("单位超过50个字节")},
        {"not a packet", QByteArray("junk"), QStringLiteral("商品资料不正确")},
    };
    // Sets up the existing barcode 690 and the upper-case code G100X that the cases collide with.
    // This runs before the baselines, so the rows count as already there.
    exec(QStringLiteral("update Goods set G_TM='690' where G_id='1002'"));
    exec(QStringLiteral("insert into Goods (G_id,G_Name,G_Sort) values ('G100X','已有','饮料')"));
    // Baselines for checking that no refusal wrote goods or a log entry.
    const int goods = count(QStringLiteral("Goods")), log = count(QStringLiteral("Log_Work"));
    // Fingerprints every goods by code, name and price. This shows that no refusal changed an
    // existing row, not only that nothing was added.
    const QString before = row(QStringLiteral("select group_concat(G_id||G_Name||S_Price, ',') from Goods"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        // direct calls the server method without the editor. 1 means refused, with the reason in
        // why. Cases with an empty reason, like g100x against G100X, only check the refusal.
        EXPECT_EQ(direct([&](TServerMethods1Client &s, QString &r) { return s.Update_Good(r, c.packet); }, why), 1);
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        }
    }
    EXPECT_EQ(count(QStringLiteral("Goods")), goods);
    EXPECT_EQ(row(QStringLiteral("select group_concat(G_id||G_Name||S_Price, ',') from Goods")), before);
    EXPECT_EQ(count(QStringLiteral("Log_Work")), log);
    // 新类别 and 新单位 are still absent after all these refusals, because the server registers them
    // only with a goods it stores.
    EXPECT_EQ(count(QStringLiteral("Goods_Sort"), QStringLiteral("G_Sort='新类别'")), 0);
    EXPECT_EQ(count(QStringLiteral("Goods_Unit"), QStringLiteral("G_Unit='新单位'")), 0);
    // The same goods stored registers its category and unit with it.
    QString why;
    // base alone is acceptable and returns 0.
    EXPECT_EQ(direct([&](TServerMethods1Client &s, QString &r) { return s.Update_Good(r, packet(base, true)); }, why), 0) << why.toStdString();
    EXPECT_EQ(count(QStringLiteral("Goods_Sort"), QStringLiteral("G_Sort='新类别'")), 1);
    EXPECT_EQ(count(QStringLiteral("Goods_Unit"), QStringLiteral("G_Unit='新单位'")), 1);
}

TEST_F(GoodsEditor, ARenamedCategoryTakesItsGoodsAlong)
{
    TFsp d;
    d.prepareAdd();
    d.show();
    d.showSortPanel();
    const QHeaderView *titles = d.sortGrid()->horizontalHeader();
    // The grid has a second column holding the name each row was read with, and it is hidden.
    EXPECT_EQ(titles->count() - titles->hiddenSectionCount(), 1) << "the name it was read with is not shown";
    // The footer counts the two categories in the fixture.
    EXPECT_EQ(d.sortGrid()->footerValue(0), QStringLiteral("记录数：2"));

    // 饮料 renamed in the panel is still the category of its goods until it is stored.
    d.sorts().First();
    d.sorts().Edit();
    d.sorts().Fields(0).SetAsString(QStringLiteral("饮品"));
    d.sorts().Post();
    d.deleteSort();
    EXPECT_EQ(messages.texts(), QStringList{GoodsText::SortInUse});
    // Storing closes the panel and renames on the server. Goods 1001 and 1003 move to 饮品 and none
    // keep 饮料.
    d.storeSorts();
    EXPECT_FALSE(d.sortPanel()->isVisible());
    EXPECT_EQ(column(SortListQuery), (QStringList{"饮品", "零食"}));
    EXPECT_EQ(column(QStringLiteral("select G_id from Goods where G_Sort='饮品' order by G_id")), (QStringList{"1001", "1003"}));
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_Sort='饮料'")), 0);

    // Names may change places in one list; a category renamed twice is refused.
    auto list = [](std::initializer_list<std::pair<const char *, const char *>> rows) {
        TClientDataSet ds;
        ds.AddFieldDef(QStringLiteral("G_Sort"), FieldType::String, 50);
        ds.AddFieldDef(QStringLiteral("Old_Sort"), FieldType::String, 50);
        ds.CreateDataSet();
        for (const auto &[name, old] : rows) {
            ds.Append();
            ds.Fields(0).SetAsString(QString::fromUtf8(name));
            ds.Fields(1).SetAsString(QString::fromUtf8(old));
            ds.Post();
        }
        return ds.Data();
    };
    QString why;
    // 零食 appears as the old name of two rows. The whole list is refused and nothing changes.
    const QByteArray twice = list({{"甲", "零食"}, {"乙", "零食"}, {"饮品", "饮品"}});
    EXPECT_EQ(direct([&](TServerMethods1Client &s, QString &r) { return s.Update_Good_Sort(r, twice); }, why), 1);
    EXPECT_EQ(why, QStringLiteral("商品类别“零食”不能同时改为两个名称！"));
    // 零食 and 饮品 exchange names and their goods follow: 1001 and 1003 go from 饮品 to 零食, and 1002
    // from 零食 to 饮品. 日用品 is added, and the stored order is the list's order.
    const QByteArray swap = list({{"零食", "饮品"}, {"饮品", "零食"}, {"日用品", ""}});
    EXPECT_EQ(direct([&](TServerMethods1Client &s, QString &r) { return s.Update_Good_Sort(r, swap); }, why), 0) << why.toStdString();
    EXPECT_EQ(column(SortListQuery), (QStringList{"零食", "饮品", "日用品"}));
    EXPECT_EQ(column(QStringLiteral("select G_id from Goods where G_Sort='零食' order by G_id")), (QStringList{"1001", "1003"}));
    EXPECT_EQ(column(QStringLiteral("select G_id from Goods where G_Sort='饮品'")), QStringList{"1002"});
    // A rename of a category another till has removed meanwhile adds the new name only;
    // leaving out a used one is still a delete.
    const QByteArray stale = list({{"饮料", "茶"}, {"零食", "零食"}, {"日用品", "日用品"}});
    EXPECT_EQ(direct([&](TServerMethods1Client &s, QString &r) { return s.Update_Good_Sort(r, stale); }, why), 1);
    EXPECT_EQ(why, QStringLiteral("商品类别“饮品”已经有商品在使用，不能被删除！"));
    EXPECT_EQ(column(SortListQuery), (QStringList{"零食", "饮品", "日用品"}));
}

TEST_F(GoodsEditor, F4ClosesFromEveryFieldAndEnterOnTheSaveButtonSaves)
{
    // The lists and the date pickers would open their pop-up instead.
    for (const char *field : {"cxComboBox1", "ComboBox2", "ComboBox3", "DateEdit1", "Edit2", "dxCurrencyEdit2"}) {
        SCOPED_TRACE(field);
        TFsp d;
        d.prepareAdd();
        d.show();
        QWidget *f = w<QWidget>(d, field);
        // Enabled first so every listed field can take focus even if prepareAdd disabled it.
        f->setEnabled(true);
        f->setFocus();
        // F4 on the focused field rejects and hides the dialog.
        QTest::keyClick(f, Qt::Key_F4);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        // For lists, F4 must not have opened the drop-down.
        if (auto *c = qobject_cast<QComboBox *>(f)) {
            EXPECT_FALSE(c->view()->isVisible());
        }
    }

    WriteContinueAfterSave(false);
    TFsp d;
    d.prepareAdd();
    d.show();
    setText(d, "Edit1", QStringLiteral("K1"));
    setText(d, "Edit2", QStringLiteral("回车保存"));
    QPushButton *save = w<QPushButton>(d, "Button1");
    save->setFocus();
    // Return on the focused save button saves like a click.
    QTest::keyClick(save, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_id='K1'")), 1);
}

TEST_F(GoodsEditor, TheServerDecidesTheFiguresThatFollowFromTheBoxesAndTheKind)
{
    GoodsEntry base;
    base.G_Sort = QStringLiteral("饮料");
    base.G_Name = QStringLiteral("直发");
    base.S_Price = Currency::fromInt(3);
    auto with = [&](const char *id, std::function<void(GoodsEntry &)> f) {
        GoodsEntry e = base;
        e.G_id = QString::fromLatin1(id);
        f(e);
        return e;
    };
    // A packet may carry what the editor's hidden or disabled fields hold.
    const struct
    {
        const char *id;
        QByteArray packet;
        const char *stored;   // S_Price|Price_State|Special_offer|Date_Time1|Date_Time2|Jssp_Zt|Jssp_Je
    } cases[] = {
        {"P1", packet(with("P1", [](GoodsEntry &) {}), true, "Special_offer", 2.5), "3|False|0|||0|0"},
        {"P2", packet(with("P2", [](GoodsEntry &) {}), true, "Date_Time1", QStringLiteral("2024-05-01")), "3|False|0|||0|0"},
        {"P3", packet(with("P3", [](GoodsEntry &e) {
             // With Price_State on, the special price and the dates are kept. Raw 25000 is stored
             // as 2.5, and equal start and end days are accepted.
             e.Price_State = true;
             e.Special_offer = Currency::fromRaw(25000);
             e.Date_Time1 = QDate(2024, 5, 1);
             e.Date_Time2 = QDate(2024, 5, 1);
         }), true), "3|True|2.5|2024-05-01|2024-05-01|0|0"},
        {"T1", packet(with("T1", [](GoodsEntry &e) {
             // For timed goods the server sets S_Price from Jssp_Je: 8 is stored although the
             // packet's S_Price says 3.
             e.Stock_State = GoodsKind::Timed;
             e.Jssp_Zt = 3;
             e.Jssp_Je = Currency::fromInt(8);
         }), true, "S_Price", 3.0), "8|False|0|||3|8"},
        {"T2", packet(with("T2", [](GoodsEntry &e) { e.Stock_State = GoodsKind::Service; }), true, "Jssp_Je", 8.0), "3|False|0|||0|0"},
        {"T3", packet(with("T3", [](GoodsEntry &) {}), true, "Jssp_Zt", 2), "3|False|0|||0|0"},
    };
    // Cases P1, P2, T2 and T3 show the server zeroing figures that do not apply: a special price
    // or date with Price_State off, and a timed kind or price on goods that are not timed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        QString why;
        // ASSERT, because the row check is meaningless if the store was refused.
        ASSERT_EQ(direct([&](TServerMethods1Client &s, QString &r) { return s.Update_Good(r, c.packet); }, why), 0)
            << why.toStdString();
        EXPECT_EQ(row(QStringLiteral("select S_Price,Price_State,Special_offer,Date_Time1,Date_Time2,Jssp_Zt,Jssp_Je "
                                     "from Goods where G_id='%1'").arg(QLatin1String(c.id))),
                  QString::fromUtf8(c.stored));
    }
}

TEST_F(GoodsEditor, TheProposedCodeFollowsTheHighestFiveCharacterCode)
{
    const struct
    {
        const char *highest, *next;
    } cases[] = {{"", "00001"}, {"00099", "00100"}, {"99999", "100000"}, {"0A123", "00001"}};
    for (const auto &c : cases)
        EXPECT_EQ(NextGoodsCode(QString::fromLatin1(c.highest)), QString::fromLatin1(c.next)) << c.highest;
    EXPECT_EQ(AutoId(), QStringLiteral("00001"));   // only codes of other lengths so far
    // AutoId takes the highest five-character code, 99999, and proposes 100000. The six-character
    // 100000 is not looked at.
    exec(QStringLiteral("insert into Goods (G_id,G_Name) values ('99999','满')"));
    exec(QStringLiteral("insert into Goods (G_id,G_Name) values ('100000','六位')"));
    EXPECT_EQ(AutoId(), QStringLiteral("100000"));

    // Ticking the box proposes at once and keeps the choice for the next opening.
    TFsp d;
    d.prepareAdd();
    // Clicking CheckBox1 fills Edit1 at once and writes autoId to the editor settings.
    w<QCheckBox>(d, "CheckBox1")->click();
    EXPECT_EQ(w<QLineEdit>(d, "Edit1")->text(), QStringLiteral("100000"));
    EXPECT_TRUE(ReadGoodsEditorSettings().autoId);
}

TEST_F(GoodsEditor, SaveAndContinueKeepsTheDialogOpenAndResetsIt)
{
    // Continue-after-save is on unless written off, unlike the other tests.
    EXPECT_TRUE(ReadGoodsEditorSettings().continueAfterSave);   // the default
    // With autoId on, prepareAdd proposes 00001 on an empty set of five-character codes.
    WriteAutoId(true);
    TFsp d;
    d.prepareAdd();
    d.show();
    EXPECT_EQ(w<QLineEdit>(d, "Edit1")->text(), QStringLiteral("00001"));
    setText(d, "Edit2", QStringLiteral("第一"));
    w<QComboBox>(d, "cxComboBox1")->setCurrentIndex(1);
    setMoney(d, "dxCurrencyEdit5", 2);
    setMoney(d, "dxCurrencyEdit6", 3);
    w<QPushButton>(d, "Button1")->click();
    // The save succeeded (checked below), yet the dialog is neither accepted nor closed.
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_id='00001' and S_Amount=2 and Cost_Price=3")), 1);
    // The reset clears the name, proposes the next code 00002, resets the cost to 1.0 and the
    // quantity to 0, keeps the chosen category and puts focus on Edit1.
    EXPECT_EQ(w<QLineEdit>(d, "Edit2")->text(), QString());
    EXPECT_EQ(w<QLineEdit>(d, "Edit1")->text(), QStringLiteral("00002"));
    EXPECT_DOUBLE_EQ(w<QDoubleSpinBox>(d, "dxCurrencyEdit6")->value(), 1.0);
    EXPECT_DOUBLE_EQ(w<QDoubleSpinBox>(d, "dxCurrencyEdit5")->value(), 0.0);
    EXPECT_EQ(w<QComboBox>(d, "cxComboBox1")->currentText(), QStringLiteral("零食"));
    EXPECT_EQ(d.focusWidget(), w<QLineEdit>(d, "Edit1"));
}

TEST_F(GoodsEditor, CategoriesInUseStayAndTheEditorStaysOpen)
{
    TFsp d;
    QStringList rebuilt;
    // The callback receives the stored category list, which lets the owner rebuild its own lists.
    d.setSortsChanged([&](const QStringList &s) { rebuilt = s; });
    d.prepareAdd();
    d.show();
    setText(d, "Edit2", QStringLiteral("正在输入"));
    d.showSortPanel();
    ASSERT_TRUE(d.sortPanel()->isVisible());
    // The fixture holds two categories, 饮料 and 零食.
    ASSERT_EQ(d.sorts().RecordCount(), 2);

    // 饮料 is used by goods: refused, the panel and the editor keep what they hold.
    d.sorts().First();
    d.deleteSort();
    EXPECT_EQ(messages.texts(), QStringList{GoodsText::SortInUse});
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.sortPanel()->isVisible());
    EXPECT_EQ(d.sorts().RecordCount(), 2);
    EXPECT_EQ(w<QLineEdit>(d, "Edit2")->text(), QStringLiteral("正在输入"));

    // A new category is stored with the list in its order; the choice is kept.
    w<QComboBox>(d, "cxComboBox1")->setCurrentIndex(1);
    // addSort appends a row. Field 0 is the name.
    d.addSort();
    d.sorts().Fields(0).SetAsString(QStringLiteral("日用品"));
    d.storeSorts();
    EXPECT_FALSE(d.sortPanel()->isVisible());
    const QStringList three{"饮料", "零食", "日用品"};
    EXPECT_EQ(column(SortListQuery), three);
    EXPECT_EQ(rebuilt, three);
    EXPECT_EQ(w<QComboBox>(d, "cxComboBox1")->count(), 3);
    EXPECT_EQ(w<QComboBox>(d, "cxComboBox1")->currentText(), QStringLiteral("零食"));

    // An unused one goes from the panel, and from the server at 确定.
    d.showSortPanel();
    // The last row, 日用品, is unused. It goes from the panel without a message, but from the server
    // only when storeSorts sends the list.
    d.sorts().Last();
    messages.clear();
    d.deleteSort();
    EXPECT_TRUE(messages.texts().isEmpty());
    d.storeSorts();
    EXPECT_EQ(column(SortListQuery), (QStringList{"饮料", "零食"}));

    // Another till's list without a category in use is refused as a whole.
    QString why;
    // A one-column list, without Old_Sort, holding only 零食. Leaving out 饮料, which goods use, is a
    // delete, so the whole list is refused.
    TClientDataSet list;
    list.AddFieldDef(QStringLiteral("G_Sort"), FieldType::String, 50);
    list.CreateDataSet();
    list.Append();
    list.Fields(0).SetAsString(QStringLiteral("零食"));
    list.Post();
    const QByteArray p = list.Data();
    EXPECT_EQ(direct([&](TServerMethods1Client &s, QString &r) { return s.Update_Good_Sort(r, p); }, why), 1);
    EXPECT_EQ(why, QStringLiteral("商品类别“饮料”已经有商品在使用，不能被删除！"));
    EXPECT_EQ(column(SortListQuery), (QStringList{"饮料", "零食"}));
}
