// What every report window shares, seen on the real windows: the look, no query at opening,
// the month back, the date presets, the context menus, Enter, the layouts in "Grid.ini",
// print and export of what the grid shows, and the shipped templates.

#include "report_shop.h"

#include "core/ui/GridServices.h"
#include "platform/report/ReportDesigner.h"
#include "reports/logic/ReportPrint.h"
#include "reports/ui/TF_R_Consume.h"
#include "reports/ui/TF_R_Goods.h"
#include "reports/ui/TF_R_Member.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// Every window of the reports, made fresh.
using Maker = std::function<std::unique_ptr<ReportWindow>()>;
// Wraps a window type in a factory, so windows of different types share one table and each is
// built only when its turn comes.
template <typename W>
Maker maker()
{
    return [] { return std::make_unique<W>(); };
}

// The shared strings and first sheet of an .xlsx, through unzip.
QString sheetText(const QString &path)
{
    QString all;
    // Runs unzip -p once per part and appends its output, so one search finds both shared text and
    // sheet cells; a part unzip cannot give adds nothing.
    for (const char *part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QLatin1String(part)});
        unzip.waitForFinished();
        all += QString::fromUtf8(unzip.readAllStandardOutput());
    }
    return all;
}

} // namespace

class ReportWindows : public ReportShop
{
};

TEST_F(ReportWindows, EveryWindowOpensMaximisedEmptyOnTheMonthBack)
{
    const std::pair<const char *, Maker> windows[] = {
        {"会员信息统计", maker<TF_R_Member>()},  {"会员跟踪统计", maker<TF_R_Track>()},
        {"会员消费统计", maker<TF_R_Consume>()}, {"积分变动统计", maker<TF_R_ExchangeGoods>()},
        {"库存统计", maker<TF_R_Stock>()},       {"商品销售统计", maker<TF_R_GoodsConsume>()},
    };
    for (const auto &[caption, make] : windows) {
        // Each window is built fresh and destroyed at the end of its turn, so nothing carries from
        // one window to the next.
        std::unique_ptr<ReportWindow> w = make();
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(caption));
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized) << caption;
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint) << caption;
        EXPECT_EQ(w->PrintButton()->text() + w->ExitButton()->text() + w->ExportButton()->text(), QStringLiteral("打印退出导出"));
        for (HouseGrid *g : w->findChildren<HouseGrid *>()) {
            // A grid may have an open dataset only when it holds no rows, meaning nothing was
            // queried at opening.
            EXPECT_FALSE(g->dataSet()->Active() && !g->dataSet()->IsEmpty()) << caption;
            EXPECT_EQ(w->gridMenu(g)->actions().first()->text(), QStringLiteral("设置显示列")) << caption;
        }
        for (QDateEdit *from : w->findChildren<QDateEdit *>())
            if (QMenu *presets = w->presetMenu(from)) {
                EXPECT_EQ(from->date(), QDate::currentDate().addMonths(-1)) << caption;
                QStringList items;
                for (QAction *a : presets->actions())
                    items << (a->isSeparator() ? QStringLiteral("-") : a->text());
                EXPECT_EQ(items.join(u' '), QStringLiteral("今天 昨天 前天 - 本周 上周 本月 上月 - 所有")) << caption;
            }
        // Printing or exporting an empty grid does nothing and says nothing.
        int previews = 0;
        // Each hook counts a call; the comma operator increments and then yields true or an empty
        // path. Each setter returns the hook it replaces, restored after the calls.
        const ReportOutputHook hook = setReportOutputHook([&](const Report &, ReportOutput) { return ++previews, true; });
        const GridPreview gridHook = SetGridPreview([&](const HouseGrid &, const QString &) { ++previews; });
        const GridSaveDialog save = SetGridSaveDialog([&](QWidget *, const QString &) { return ++previews, QString(); });
        w->Print();
        w->Export();
        setReportOutputHook(hook);
        SetGridPreview(gridHook);
        SetGridSaveDialog(save);
        // Neither print nor export may reach any of the three output paths.
        EXPECT_EQ(previews, 0) << caption;
        EXPECT_TRUE(messages.boxes().isEmpty()) << caption;
    }
}

TEST_F(ReportWindows, DatePresetSetsTheRangeAndRunsTheQuery)
{
    TF_R_Consume w;
    QMenu *presets = w.presetMenu(w.DateTimePicker1);
    ASSERT_TRUE(presets);
    QAction *today = presets->actions().first();
    // Today sets both ends of the range to today and queries at once; XF007 is the only bill of
    // today.
    today->trigger();
    EXPECT_EQ(w.DateTimePicker1->date(), QDate::currentDate());
    EXPECT_EQ(w.DateTimePicker2->date(), QDate::currentDate());
    EXPECT_EQ(column(w.CDS_Xfhz, "Consume_id"), QStringList{QStringLiteral("XF007")});
    // The second tab's presets run the second tab's query.
    w.presetMenu(w.DateTimePicker5)->actions().first()->trigger();
    // The second tab's preset fills the details dataset, not the summary one.
    EXPECT_EQ(column(w.CDS_Xfmx, "Consume_id"), QStringList{QStringLiteral("XF007")});
}

TEST_F(ReportWindows, EnterMovesAlongTheFiltersAndRunsTheQueryInTheLast)
{
    TF_R_Member w;
    // The window must be shown for its widgets to take focus.
    w.show();
    w.ComboBox1->setFocus();
    QTest::keyClick(w.ComboBox1, Qt::Key_Return);
    EXPECT_EQ(w.focusWidget(), w.ComboBox2);
    QTest::keyClick(w.ComboBox3, Qt::Key_Return);
    EXPECT_EQ(w.focusWidget(), w.Edit1);
    // Edit1 is the last filter, so Enter there runs the query and lists the four usable members.
    QTest::keyClick(w.Edit1, Qt::Key_Return);
    EXPECT_EQ(w.CDS_Hyxx.RecordCount(), 4);
}

TEST_F(ReportWindows, LayoutIsKeptInGridIniAndHiddenCostColumnsStayHidden)
{
    {
        TF_R_GoodsConsume w;
        w.hideCostColumns();
        w.DBGridEh1->setGridColumnWidth(0, 211);
        // The inner scope ends this window before the next one is built, so what it writes on
        // closing is there to read.
        w.reject();
    }
    TF_R_GoodsConsume again;
    EXPECT_EQ(again.DBGridEh1->gridColumn(0).width, 211);
    // lr was hidden by hideCostColumns and stays hidden in the new window.
    EXPECT_FALSE(again.DBGridEh1->gridColumn(again.DBGridEh1->findGridColumn(QStringLiteral("lr"))).visible);
    EXPECT_TRUE(QFile(GridIniFile()).exists());
}

TEST_F(ReportWindows, ExportWritesWhatTheGridShows)
{
    TF_R_Stock w;
    // Cost columns are hidden before the query, so the export must show the grid as the user sees
    // it.
    w.hideCostColumns();
    w.Query();
    const QString path = folder.filePath(QStringLiteral("stock"));
    // The dialog hook returns a path without extension; the file read back is that path with .xlsx
    // added.
    const GridSaveDialog save = SetGridSaveDialog([&](QWidget *, const QString &) { return path; });
    w.ExportButton()->click();
    SetGridSaveDialog(save);
    const QString xml = sheetText(path + QStringLiteral(".xlsx"));
    for (const ShopGoods &g : ShopGoodsList)
        EXPECT_EQ(xml.contains(QString::fromUtf8(g.name)), g.state != 0) << g.name;
    EXPECT_TRUE(xml.contains(QStringLiteral("售价")));
    EXPECT_FALSE(xml.contains(QStringLiteral("成本价"))) << "a hidden column is not exported";
    // 12 is G01's stock, accepted as inline text or as a numeric cell value.
    EXPECT_TRUE(xml.contains(QStringLiteral(">12<")) || xml.contains(QStringLiteral("<v>12</v>")));
}

TEST_F(ReportWindows, ShippedTemplatesLoadAndOpenInTheEditor)
{
    for (const QString &file : ReportFiles::all()) {
        const QString shipped = QStringLiteral(QZORIN_SOURCE_DIR "/") + file;
        Report r;
        ASSERT_TRUE(r.loadFromFile(shipped)) << r.errorString().toStdString();
        ASSERT_TRUE(r.reportTemplate().band(ReportBand::Kind::MasterData)) << file.toStdString();
        EXPECT_EQ(r.reportTemplate().band(ReportBand::Kind::MasterData)->dataset, ReportFiles::DataSetLink);
        ReportDesigner editor(r.reportTemplate(), shipped);
        // Selecting the first object shows the designer can work on the loaded template.
        EXPECT_TRUE(editor.selectObject(0, 0)) << file.toStdString();
    }
}

// A date with its time, as bills and last sales store it, fits its printed column whole:
// the engine clips a text to its box.
TEST_F(ReportWindows, ShippedTemplatesPrintDatesWithTimesWhole)
{
    // Fields whose values carry a time as well as a date.
    const QStringList timed = {QStringLiteral("Date_Time"), QStringLiteral("EndConsume"), QStringLiteral("Money_DateTime")};
    QImage device(10, 10, QImage::Format_RGB32);
    // 300 dots per inch as dots per metre: 300 × 10000 / 254 = 11811 in integer arithmetic.
    device.setDotsPerMeterX(300 * 10000 / 254);
    device.setDotsPerMeterY(300 * 10000 / 254);
    int checked = 0;
    for (const QString &file : ReportFiles::all()) {
        Report r;
        ASSERT_TRUE(r.loadFromFile(QStringLiteral(QZORIN_SOURCE_DIR "/") + file)) << r.errorString().toStdString();
        const ReportTemplate &t = r.reportTemplate();
        for (const ReportObject &o : t.band(ReportBand::Kind::MasterData)->objects) {
            // The field is the text after the first dot, less its last character, e.g.
            // "[X.Date_Time]" gives Date_Time.
            const QString field = o.text.section(QLatin1Char('.'), 1).chopped(1);
            if (o.kind != ReportObject::Kind::Text || !timed.contains(field, Qt::CaseInsensitive))
                continue;
            QFont font(t.fontFamily);
            // A font size of zero or less on the object falls back to the template's size.
            font.setPointSizeF(o.fontSize > 0 ? o.fontSize : t.fontSize);
            font.setBold(o.bold);
            // The sample text's width at 300 dpi, turned into millimetres by × 25.4 / 300 so it
            // can be compared with the object's width.
            const double mm = QFontMetricsF(font, &device).horizontalAdvance(QStringLiteral("2026-12-16 23:59:59"))
                              * 25.4 / 300;
            EXPECT_GE(o.w, mm) << file.toStdString() << " " << field.toStdString();
            ++checked;
        }
    }
    // At least four timed fields must be checked, so the loop cannot pass by finding none.
    EXPECT_GE(checked, 4) << "the consumption lists, the goods details and the tracking list";
}
