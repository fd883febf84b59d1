// The goods import against the real server: workbooks written here (and the old-format one
// kept in tests/data), every row logged, refusals per row, categories and units registered
// with their goods, a cancel between whole rows, and a large workbook at an even pace.

#include "goods_fixture.h"

#include "WorkbookFixture.h"
#include "ModalDialogs.h"
#include "new_or_demo_shop.h"

#include "core/ui/ImportTemplate.h"

#include "goods/logic/GoodsImport.h"
#include "goods/ui/TF_M_Input_SP.h"
#include "goods/ui/TFspxx.h"
#include "platform/excel/Workbook.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <limits>

namespace {

QString S(const char *t) { return QString::fromUtf8(t); }

const FixtureRow Headings{S("商品编号"), S("商品名称"), S("单位"), S("商品类别"), S("进货价格"),
                          S("销售价格"), S("库存数量"), S("备注"), S("商品条码")};

class GoodsImportTest : public GoodsServer
{
protected:
    QString book(const QList<FixtureRow> &rows, const QString &sheet = S("spxx"))
    {
        const QString file = folder.filePath(S("goods.xlsx"));
        QFile::remove(file);
        QList<FixtureRow> all{Headings};
        all << rows;
        WriteXlsx(file, {{sheet, all}});
        return file;
    }
    template <typename T>
    static T *child(TF_M_Input_SP &d, const char *name)
    {
        T *w = d.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The log after an import of `file` through the dialog, line by line.
    QStringList importThrough(TF_M_Input_SP &d, const QString &file)
    {
        d.chooseFile(file);
        EXPECT_EQ(child<QLabel>(d, "Label4")->text(), GoodsImportText::Opened);
        EXPECT_TRUE(child<QPushButton>(d, "Button1")->isEnabled());
        child<QPushButton>(d, "Button1")->click();
        EXPECT_EQ(child<QStackedWidget>(d, "PageControl1")->currentWidget()->objectName(), S("TabSheet2"));
        return child<QPlainTextEdit>(d, "Memo1")->toPlainText().split(u'\n');
    }
    int goodsCount() { return row(S("select count(*) from Goods")).toInt(); }
};

TEST_F(GoodsImportTest, EveryRowIsLoggedAndOnlyGoodRowsAreStored)
{
    const QString wide = QString(101, QChar(u'长'));   // 202 bytes: one byte over the name's column
    const int before = goodsCount();
    const QString file = book({
        {S("00123"), S("矿泉水"), S("箱"), S("饮用水"), S("1.2"), S("2"), 24.0, S("整箱"), S("6900000000017")},
        {FormattedNumber{45, "00000"}, S("口香糖"), S("盒"), S("零食"), 0.5, 1.5},   // empty stock: 0
        {S(" 2001 "), S("面包"), Blank{}, S("烘焙")},                           // empty prices: 0
        {S("1001"), S("可乐重复"), S("瓶"), S("饮料")},                                            // a code in use
        {S("2002"), wide, S("个"), S("饮料")},
        {S("2003"), S("薯条"), S("袋"), S("零食"), S("abc")},
        {S("2004"), S("无类别")},
        {S("2005"), S("条码重复"), S("瓶"), S("饮料"), 1.0, 2.0, 0.0, Blank{}, S("6900000000017")},
        {Blank{}, S("编号空，导入到此为止")},
        {S("2006"), S("不再导入"), S("瓶"), S("饮料")},
    });
    TF_M_Input_SP d;
    const QStringList log = importThrough(d, file);
    const QStringList expected{
        "开始导入数据",
        "导入商品：矿泉水成功",
        "导入商品：口香糖成功",
        "导入商品：面包成功",
        "导入商品：可乐重复失败，失败原因：服务器返回提示！商品编号“1001”已经存在，请重新输入！",
        "导入商品：" + wide + "失败，失败原因：商品名称超过200个字节（一个汉字占两个字节），请重新输入！",
        "导入商品：薯条失败，失败原因：进货价格“abc”不是数字",
        "导入商品：无类别失败，失败原因：商品类别不能为空，请重新输入！",
        "导入商品：条码重复失败，失败原因：服务器返回提示！商品条码“6900000000017”已经被其它商品使用！",
        "导入商品完成；导入成功3个，导入失败5个",
    };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(goodsCount(), before + 3);
    // Stocked goods, discount 1, usable, no special price, points or exchange, cost 0.
    const QString fixed = S("|0|1|True|False|False|False|0|0");
    const QString columns = S("G_id,G_Name,G_Unit,G_Sort,P_Price,S_Price,S_Amount,G_Bz,G_TM,Stock_State,S_Rebate,G_State,"
                              "Price_State,Special_Goods,Exchange_State,Cost_Price,G_Integral");
    EXPECT_EQ(row("select " + columns + " from Goods where G_id='00123'"),
              "00123|矿泉水|箱|饮用水|1.2|2|24|整箱|6900000000017" + fixed);
    EXPECT_EQ(row("select " + columns + " from Goods where G_id='00045'"), "00045|口香糖|盒|零食|0.5|1.5|0||" + fixed);
    EXPECT_EQ(row("select " + columns + " from Goods where G_id='2001'"), "2001|面包||烘焙|0|0|0||" + fixed);
    // The new categories and units are on their lists; the known ones are not doubled.
    EXPECT_EQ(column(S("select G_Sort from Goods_Sort where G_Sort in ('饮用水','烘焙','零食')")).size(), 3);
    EXPECT_EQ(column(S("select G_Unit from Goods_Unit where G_Unit in ('箱','盒')")).size(), 2);
    EXPECT_EQ(row(S("select count(*) from Goods_Sort where G_Sort='零食'")), "1");
    EXPECT_EQ(row(S("select count(*) from Goods_Sort where G_Sort='饮料'")), "1");
    // Refused rows left nothing behind.
    EXPECT_EQ(row(S("select count(*) from Goods_Unit where G_Unit='个'")), "0");
    EXPECT_EQ(row(S("select count(*) from Goods where G_id in ('2002','2003','2004','2005','2006')")), "0");
    child<QPushButton>(d, "Button4")->click();   // 完成
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(GoodsImportTest, FiguresImportWhateverFormatTheSheetShowsThemIn)
{
    const QString file = book({
        {S("5001"), S("格式价"), S("瓶"), S("饮料"), FormattedNumber{12.5, "\"¥\"#,##0.00"}, FormattedNumber{0.5, "0%"},
         FormattedNumber{24, "#,##0\"瓶\""}},
        {S("5002"), S("常规"), S("瓶"), S("饮料"), 1e-05, 2.0, true},
    });
    TF_M_Input_SP d;
    const QStringList log = importThrough(d, file);
    EXPECT_EQ(log.last(), S("导入商品完成；导入成功2个，导入失败0个")) << log.join(u'|').toStdString();
    EXPECT_EQ(row(S("select P_Price,S_Price,S_Amount from Goods where G_id='5001'")), S("12.5|0.5|24"));
    EXPECT_EQ(row(S("select P_Price,S_Price,S_Amount from Goods where G_id='5002'")), S("0|2|1"));
}

TEST_F(GoodsImportTest, WorkbooksThatAreNotTheTemplateAreRefusedBeforeTheImport)
{
    // The first sheet decides, even when a later one is named spxx.
    const QString other = folder.filePath(S("other.xlsx"));
    WriteXlsx(other, {{S("Sheet1"), {Headings}}, {S("spxx"), {Headings, {S("1"), S("x")}}}});
    TF_M_Input_SP d;
    d.chooseFile(other);
    EXPECT_TRUE(child<QLabel>(d, "Label4")->isVisibleTo(&d));
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), GoodsImportText::NotOurs);
    EXPECT_FALSE(child<QPushButton>(d, "Button1")->isEnabled());
    EXPECT_TRUE(messages.texts().isEmpty());

    // A file that cannot be read: the error box, the status line hidden.
    QFile broken(folder.filePath(S("broken.xlsx")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("PK\x03\x04 not really a workbook");
    broken.close();
    d.chooseFile(broken.fileName());
    EXPECT_EQ(child<QLineEdit>(d, "Edit1")->text(), broken.fileName());
    EXPECT_FALSE(child<QLabel>(d, "Label4")->isVisibleTo(&d));
    EXPECT_FALSE(child<QPushButton>(d, "Button1")->isEnabled());
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, "系统提示");
    EXPECT_EQ(messages.boxes()[0].icon, Msg::Icon::Critical);
    EXPECT_TRUE(messages.boxes()[0].text.startsWith("打开EXCEL失败,错误信息:文件已损坏")) << messages.texts()[0].toStdString();

    // Headings only: nothing imported, both counts 0.
    TF_M_Input_SP empty;
    EXPECT_EQ(importThrough(empty, book({})), QStringList({"开始导入数据", "导入商品完成；导入成功0个，导入失败0个"}));
}

TEST_F(GoodsImportTest, AnOldFormatWorkbookImportsLikeANewOne)
{
    TF_M_Input_SP d;
    const QStringList log = importThrough(d, S(QZORIN_TEST_DATA "/workbooks/goods.xls"));
    EXPECT_EQ(log, QStringList({"开始导入数据", "导入商品：可乐成功", "导入商品完成；导入成功1个，导入失败0个"}));   // row 3 is empty
    EXPECT_EQ(row(S("select G_id,G_Name,G_Unit,G_Sort,P_Price,S_Price,S_Amount,G_TM from Goods where G_id='00123'")),
              "00123|可乐|瓶|饮料|2|3.5|10|6901234567890");
}

TEST_F(GoodsImportTest, ACancelStopsBetweenWholeRows)
{
    QList<FixtureRow> rows;
    for (int i = 1; i <= 200; ++i)
        rows << FixtureRow{QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i), S("个"),
                           S("批量"), 1.25, 2.5, 3.0};
    const QString file = book(rows);
    TF_M_Input_SP d;
    auto *bar = child<QProgressBar>(d, "ProgressBar1");
    auto *cancel = child<QPushButton>(d, "Button5");
    QObject::connect(bar, &QProgressBar::valueChanged, cancel, [&](int v) {
        EXPECT_TRUE(d.importing());
        EXPECT_TRUE(bar->isVisibleTo(&d));
        EXPECT_EQ(bar->maximum(), 200);
        if (v == 50)
            cancel->click();
    });
    const QStringList log = importThrough(d, file);
    ASSERT_EQ(log.size(), 1 + 50 + 2);
    EXPECT_EQ(log[50], "导入商品：商品50成功");
    EXPECT_EQ(log[51], GoodsImportText::Cancelled);
    EXPECT_EQ(log[52], "导入商品完成；导入成功50个，导入失败0个");
    // Exactly the fifty rows, each stored whole.
    EXPECT_EQ(row(S("select count(*), min(G_id), max(G_id) from Goods where G_Sort='批量'")), "50|000001|000050");
    EXPECT_EQ(row(S("select count(*) from Goods where G_Sort='批量' and G_Unit='个' and P_Price=1.25 and S_Price=2.5 "
                    "and S_Amount=3 and G_Name='商品'||cast(G_id as integer)")),
              "50");
    EXPECT_FALSE(d.importing());
}

// A large workbook goes in whole and at an even pace. The time of each tenth of the rows tells
// a row that costs more as the goods grow (or a log redrawn per row) apart from a busy machine:
// the fastest tenth of the second half against the fastest of the first, with a wide margin.
// The pace itself is bench_goods_import's.
TEST_F(GoodsImportTest, ALargeWorkbookGoesInWholeAtAnEvenPace)
{
#ifdef QZORIN_SANITIZED
    constexpr int Rows = 2000;   // a durable commit a row, each slower under the sanitizers
#else
    constexpr int Rows = 10000;
#endif
    constexpr int Tenth = Rows / 10;
    QList<FixtureRow> rows;
    for (int i = 1; i <= Rows; ++i)
        rows << FixtureRow{QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("批量商品%1").arg(i),
                           S("个"), S("批量"), 1.0, 2.0, 5.0, Blank{}, QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0'))};
    const QString file = book(rows);
    TF_M_Input_SP d;
    QElapsedTimer t;
    QList<qint64> marks;
    QObject::connect(d.findChild<QProgressBar *>(S("ProgressBar1")), &QProgressBar::valueChanged, &d, [&](int v) {
        if (v % Tenth == 0)
            marks << t.elapsed();
    });
    t.start();
    const QStringList log = importThrough(d, file);
    EXPECT_EQ(log.last(), QStringLiteral("导入商品完成；导入成功%1个，导入失败0个").arg(Rows));
    const auto refused = std::find_if(log.begin(), log.end(), [](const QString &l) { return l.contains(S("失败原因")); });
    EXPECT_EQ(refused, log.end()) << refused->toStdString();
    EXPECT_EQ(row(S("select count(*) from Goods where G_Sort='批量'")), QString::number(Rows));
    EXPECT_EQ(row(S("select G_Name, G_TM, S_Amount from Goods where G_id='%1'").arg(Rows, 6, 10, QLatin1Char('0'))),
              QStringLiteral("批量商品%1|69%2|5").arg(Rows).arg(Rows, 11, 10, QLatin1Char('0')));
    ASSERT_EQ(marks.size(), 11);
    auto fastest = [&](int from, int to) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int i = from; i < to; ++i)
            best = std::min(best, marks[i + 1] - marks[i]);
        return std::max<qint64>(best, 1);
    };
    const qint64 early = fastest(0, 5), late = fastest(5, 10);
    std::printf("%d goods rows read and imported in %lld ms (reading %lld ms; fastest tenth %lld ms early, %lld ms late)\n",
                Rows, static_cast<long long>(marks.last()), static_cast<long long>(marks[0]), static_cast<long long>(early),
                static_cast<long long>(late));
    EXPECT_LT(late, 10 * early) << "the rows cost more as the goods grow";
}

TEST_F(GoodsImportTest, TheGoodsListOpensTheImport)
{
    TFspxx list;
    ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), "导入商品"); });
    list.findChild<QPushButton *>(S("ToolButton6"))->click();
    EXPECT_EQ(closer.opened, QStringList{"TF_M_Input_SP"});
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The goods template the import window saves is a workbook the import takes as it stands,
// on a shop just set up and on the demo shop: sheet "spxx", the nine headings and an example
// row whose code the shop's own numbering never proposes.
class GoodsTemplateOnShop : public NewOrDemoShop
{
};

TEST_P(GoodsTemplateOnShop, ImportsAsItStands)
{
    const QString proposed = AutoId();
    TF_M_Input_SP d;
    auto *save = d.findChild<QPushButton *>(S("Button6"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), ImportTemplateText::SaveTemplate);
    EXPECT_TRUE(save->isVisibleTo(&d));
    QTemporaryDir dir;
    const QString path = dir.filePath(GoodsImportText::TemplateName);
    ASSERT_TRUE(d.saveTemplateTo(path));
    EXPECT_EQ(messages.texts(), QStringList{ImportTemplateText::TemplateSaved + QDir::toNativeSeparators(path)});
    messages.clear();

    QString error;
    const auto wb = Workbook::open(path, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    EXPECT_EQ(wb->sheetNames(), QStringList{S("spxx")});
    const auto rows = wb->rows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0), (QStringList{S("商品编号"), S("商品名称"), S("单位"), S("商品类别"), S("进货价格"), S("销售价格"),
                                        S("库存数量"), S("备注"), S("商品条码")}));

    d.chooseFile(path);
    EXPECT_EQ(d.findChild<QLabel *>(S("Label4"))->text(), GoodsImportText::Opened);
    d.findChild<QPushButton *>(S("Button1"))->click();
    EXPECT_EQ(d.findChild<QPlainTextEdit *>(S("Memo1"))->toPlainText().split(u'\n'),
              (QStringList{S("开始导入数据"), S("导入商品：示例商品成功"), S("导入商品完成；导入成功1个，导入失败0个")}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    QStringList stored;
    for (const char *column : {"G_id", "G_Name", "G_Unit", "G_Sort", "P_Price", "S_Price", "S_Amount"})
        stored << value(S("select %1 from Goods where G_Name='示例商品'").arg(QLatin1String(column)));
    EXPECT_EQ(stored.join(u'|'), S("A00001|示例商品|瓶|饮料|1.5|3|10"));
    EXPECT_EQ(AutoId(), proposed) << "the example leaves the shop's numbering where it was";

    // A folder that is not there: said, and no file.
    const QString nowhere = dir.filePath(S("no/such/folder/t.xlsx"));
    EXPECT_FALSE(d.saveTemplateTo(nowhere));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(S("不能保存 ") + nowhere)) << messages.texts()[0].toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
}

INSTANTIATE_TEST_SUITE_P(Shops, GoodsTemplateOnShop, ::testing::Bool(), NewOrDemoShop::shopName);

} // namespace
