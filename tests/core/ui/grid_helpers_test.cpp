// The grid services of U_Public: the column chooser behind its permission, Excel export
// and printing through their seams, the house style and the "Grid.ini" layouts per window.

#include "core/logic/login/Popedom.h"
#include "core/logic/session/U_Public.h"
#include "core/ui/GridServices.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/HouseGrid.h"
#include "platform/widgets/TF_SeTtitle.h"
#include "ModalDialogs.h"
#include "Session.h"
#include "WideGrid.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
void fill(TClientDataSet &ds, int rows)
{
    ds.AddFieldDef(QStringLiteral("M_ID"), FieldType::String, 10);
    ds.AddFieldDef(QStringLiteral("M_Name"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("M_Money"), FieldType::Currency);
    ds.CreateDataSet();
    for (int r = 0; r < rows; ++r) {
        ds.Append();
        ds.FieldByName(QStringLiteral("M_ID")).SetAsString(QString::number(r + 1));
        ds.FieldByName(QStringLiteral("M_Name")).SetAsString(QStringLiteral("会员%1").arg(r + 1));
        ds.FieldByName(QStringLiteral("M_Money")).SetAsCurrency(Currency::fromInt(r));
        ds.Post();
    }
}

GridColumn column(const QString &field)
{
    GridColumn c;
    c.fieldName = field;
    return c;
}

// The signed-on operator and its Sys_Setup rights, put back afterwards.
class Operator
{
public:
    Operator(const QString &name, const QString &sysSetup)
    {
        QWriteLocker lock(&StateLock());
        m_name = Czy;
        m_qx = Qx[PopedomArea::Sys_Setup];
        Czy = name;
        Qx[PopedomArea::Sys_Setup] = sysSetup;
    }
    ~Operator()
    {
        QWriteLocker lock(&StateLock());
        Czy = m_name;
        Qx[PopedomArea::Sys_Setup] = m_qx;
    }

private:
    QString m_name, m_qx;
};

QString rightsWithFlag10(bool on)
{
    QString s(20, QLatin1Char('1'));
    s[9] = on ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

class GridHelpersFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetProgramFolder(m_dir.path());
        SetDataFolder(m_dir.path());
        m_window.setObjectName(QStringLiteral("Fhygl"));
        grid = new HouseGrid(&m_window);
        grid->setObjectName(QStringLiteral("DBGridEh1"));
        grid->addColumn({QStringLiteral("M_ID"), QStringLiteral("卡号"), FooterKind::Text, QStringLiteral("记录数："), true, 60});
        grid->addColumn({QStringLiteral("M_Name"), QStringLiteral("姓名"), FooterKind::Count, {}, true, 90});
        grid->addColumn({QStringLiteral("M_Money"), QStringLiteral("余额"), FooterKind::Sum, {}, true, 70});
        fill(ds, 3);
        grid->setDataSet(&ds);
        m_notice = SetPopedomNoticeHook([this] { ++notices; });
    }
    void TearDown() override
    {
        SetPopedomNoticeHook(m_notice);
        SetGridDialogRunner({});
        SetGridSaveDialog({});
        SetGridPreview({});
        SetProgramFolder(QString());
        SetDataFolder(QString());
    }
    QString dir() const { return m_dir.path(); }

    QTemporaryDir m_dir;
    QWidget m_window;
    TClientDataSet ds;
    HouseGrid *grid = nullptr;
    int notices = 0;
    PopedomNoticeHook m_notice;
};
} // namespace

using SeTtitleTest = GridHelpersFixture;

TEST_F(SeTtitleTest, WithoutTheRightOnlyTheNoticeIsShown)
{
    Operator op(QStringLiteral("cashier"), rightsWithFlag10(false));
    bool ran = false;
    SetGridDialogRunner([&](QDialog &) { ran = true; return int(QDialog::Accepted); });
    SeTtitle(grid);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(ran);
}

TEST_F(SeTtitleTest, SaveHidesTheUncheckedColumnsAndExitChangesNothing)
{
    Operator op(QStringLiteral("cashier"), rightsWithFlag10(true));
    grid->setGridColumnVisible(2, false);
    struct Case { bool save; QList<bool> expected; };
    for (const Case &c : {Case{false, {true, true, false}}, Case{true, {true, false, true}}}) {
        SetGridDialogRunner([&](QDialog &d) {
            auto &dialog = static_cast<TF_SeTtitle &>(d);
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置显示列"));
            EXPECT_EQ(dialog.checkList()->count(), 3);
            EXPECT_EQ(dialog.checkList()->item(1)->text(), QStringLiteral("姓名"));
            EXPECT_TRUE(dialog.isChecked(0));
            dialog.setChecked(1, false);
            dialog.setChecked(2, true);
            (c.save ? dialog.saveButton() : dialog.exitButton())->click();
            return dialog.result();
        });
        SeTtitle(grid);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(grid->gridColumn(i).visible, c.expected[i]) << c.save << i;
    }
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(grid->horizontalHeader()->isSectionHidden(ds.FieldIndex(QStringLiteral("M_Name"))));
}

using GridHelpersTest = GridHelpersFixture;

TEST_F(GridHelpersTest, SaveExcelWritesTheChosenNameWithXlsxAndSaysDone)
{
    MessageRecorder messages;
    QString filter;
    SetGridSaveDialog([&](QWidget *, const QString &f) { filter = f; return dir() + QStringLiteral("/会员"); });
    SaveExcel(grid);
    EXPECT_TRUE(filter.contains(QStringLiteral("*.xlsx")));
    EXPECT_TRUE(QFileInfo(dir() + QStringLiteral("/会员.xlsx")).size() > 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("导出完成！")});

    messages.clear();
    SetGridSaveDialog([&](QWidget *, const QString &) { return QString(); });   // cancelled
    SaveExcel(grid);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(GridHelpersTest, ALargeExportShowsItsProgressAndCancelledLeavesNoFile)
{
    MessageRecorder messages;
    TClientDataSet large;
    large.SetData(WideGrid::packet(100000));
    HouseGrid wide(&m_window);
    WideGrid::defineColumns(wide);
    wide.setDataSet(&large);
    const QString path = dir() + QStringLiteral("/统计.xlsx");
    SetGridSaveDialog([&](QWidget *, const QString &) { return path; });
    bool modal = false;
    int shownAt = -1, maximum = -1;
    WhenShown<QProgressDialog>([&](QProgressDialog &d) {
        modal = d.isModal();
        shownAt = d.value();
        maximum = d.maximum();
        d.cancel();
    });
    SaveExcel(&wide);
    EXPECT_TRUE(modal);
    EXPECT_GT(shownAt, 0) << "shown before any row was written";
    EXPECT_LT(shownAt, maximum);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("导出已取消，文件未保存。")});
}

TEST_F(GridHelpersTest, EmptyGridNeitherExportsNorPrints)
{
    MessageRecorder messages;
    ds.EmptyDataSet();
    bool asked = false, previewed = false;
    SetGridSaveDialog([&](QWidget *, const QString &) { asked = true; return dir() + QStringLiteral("/x"); });
    SetGridPreview([&](const HouseGrid &, const QString &) { previewed = true; });
    SaveExcel(grid);
    PrintGrid(grid, QStringLiteral("T"));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(previewed);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(GridHelpersTest, PrintGridPreviewsTheGridUnderItsTitle)
{
    const HouseGrid *shown = nullptr;
    QString title;
    SetGridPreview([&](const HouseGrid &g, const QString &t) { shown = &g; title = t; });
    PrintGrid(grid, QStringLiteral("商品销售统计"));
    EXPECT_EQ(shown, grid);
    EXPECT_EQ(title, QStringLiteral("商品销售统计"));
}

TEST_F(GridHelpersTest, SetDBGridStylesEveryOwnedGrid)
{
    QWidget *frame = new QWidget(&m_window);
    auto *nested = new HouseGrid(frame);
    nested->setTag(1);
    SetDBGrid(&m_window);
    for (HouseGrid *g : {grid, nested}) {
        EXPECT_EQ(g->horizontalHeader()->height(), HouseGrid::TitleHeight);
        EXPECT_EQ(g->dataRowHeight(), HouseGrid::DataRowHeight);
        EXPECT_TRUE(g->footerVisible());
    }
    EXPECT_NE(nested->editTriggers(), QAbstractItemView::NoEditTriggers) << "Tag 1 edits";
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(GridHelpersTest, LayoutsAreSavedAndRestoredPerWindowInGridIni)
{
    grid->moveGridColumn(2, 0);
    grid->setGridColumnWidth(1, 150);
    grid->setGridColumnVisible(2, false);
    SaveGridLayouts(&m_window);
    ASSERT_EQ(GridIniFile(), dir() + QStringLiteral("/Grid.ini"));
    EXPECT_TRUE(IniFile(GridIniFile()).sectionExists(QStringLiteral("Fhygl")));

    QWidget again;
    again.setObjectName(QStringLiteral("Fhygl"));
    auto *g = new HouseGrid(&again);
    g->setObjectName(QStringLiteral("DBGridEh1"));
    for (const char *field : {"M_ID", "M_Name", "M_Money"})
        g->addColumn(column(QString::fromLatin1(field)));
    TClientDataSet ds2;
    fill(ds2, 1);
    g->setDataSet(&ds2);
    LoadGridLayouts(&again);
    EXPECT_EQ(g->gridColumn(0).fieldName, QStringLiteral("M_Money"));
    EXPECT_EQ(g->gridColumn(1).width, 150);
    EXPECT_FALSE(g->gridColumn(2).visible);

    QWidget stranger;
    stranger.setObjectName(QStringLiteral("F_R_Consume"));
    auto *s = new HouseGrid(&stranger);
    s->setObjectName(QStringLiteral("DBGridEh1"));
    s->addColumn(column(QStringLiteral("M_ID")));
    s->addColumn(column(QStringLiteral("M_Money")));
    LoadGridLayouts(&stranger);
    EXPECT_EQ(s->gridColumn(0).fieldName, QStringLiteral("M_ID")) << "another window's section";
}
