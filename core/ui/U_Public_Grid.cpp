// U_Public: the grids' house style, column chooser, Excel export, printing and saved layouts.
#include "core/ui/GridServices.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"

#include "core/logic/login/Popedom.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/GridExport.h"
#include "platform/widgets/GridLayout.h"
#include "platform/widgets/GridPrint.h"
#include "platform/widgets/HouseGrid.h"
#include "platform/widgets/TF_SeTtitle.h"

#include <QFileDialog>

namespace {
// Each hook is a function-local static set through the Set functions below. While a hook is unset,
// the normal file dialog, exec or preview is used.
GridSaveDialog &saveDialog()
{
    static GridSaveDialog d;
    return d;
}
GridDialogRunner &dialogRunner()
{
    static GridDialogRunner r;
    return r;
}
GridPreview &preview()
{
    static GridPreview p;
    return p;
}

// Moves the new value in and hands back the old one, so a caller can restore the earlier hook
// afterwards.
template <typename F>
F replace(F &slot, F next)
{
    F previous = std::move(slot);
    slot = std::move(next);
    return previous;
}

QString chooseSaveFile(QWidget *parent, const QString &filter)
{
    if (saveDialog())
        return saveDialog()(parent, filter);
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter);
}

int runDialog(QDialog &dialog)
{
    return dialogRunner() ? dialogRunner()(dialog) : dialog.exec();
}

bool hasRecords(const HouseGrid *grid)
{
    // A null grid, no data set, a closed set and an empty set all count as nothing to export or
    // print.
    const TClientDataSet *ds = grid ? grid->dataSet() : nullptr;
    return ds && ds->Active() && !ds->IsEmpty();
}
} // namespace

GridSaveDialog SetGridSaveDialog(GridSaveDialog dialog) { return replace(saveDialog(), std::move(dialog)); }
GridDialogRunner SetGridDialogRunner(GridDialogRunner runner) { return replace(dialogRunner(), std::move(runner)); }
GridPreview SetGridPreview(GridPreview p) { return replace(preview(), std::move(p)); }

void SetDBGrid(QWidget *owner)
{
    if (!owner)
        return;
    // Nested grids are included, since findChildren searches recursively by default.
    for (HouseGrid *grid : owner->findChildren<HouseGrid *>())
        grid->applyHouseStyle();
}

void SeTtitle(HouseGrid *T_DBGridEh)
{
    // Without the GridColumns right the column chooser does not open.
    if (!T_DBGridEh || !HasPopedom(Rights::Sys_Setup::GridColumns))
        return;
    TF_SeTtitle dialog(T_DBGridEh->window());
    {
        // HourGlass is held only while the list is filled and is released before the dialog runs.
        HourGlass wait;
        for (int i = 0; i < T_DBGridEh->gridColumnCount(); ++i)
            dialog.addColumn(T_DBGridEh->columnTitle(i), T_DBGridEh->gridColumn(i).visible);
    }
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // The loop is bounded by both counts, so a change in either while the dialog ran cannot index
    // past the end.
    for (int i = 0; i < T_DBGridEh->gridColumnCount() && i < dialog.columnCount(); ++i)
        T_DBGridEh->setGridColumnVisible(i, dialog.isChecked(i));
}

void SaveExcel(HouseGrid *sDBGridEh)
{
    if (!hasRecords(sDBGridEh))
        return;
    const QString chosen = chooseSaveFile(sDBGridEh->window(), QStringLiteral("*.xlsx (*.xlsx)"));
    // An empty name means the choice was cancelled, so nothing is written.
    if (chosen.isEmpty())
        return;
    QString error;
    // Each outcome shows its own message; only Failed shows the error text the export filled in.
    switch (exportGridWithProgress(*sDBGridEh, xlsxFileName(chosen), sDBGridEh->window(), &error)) {
    case XlsxExport::Failed:
        Msg::show(Msg::Shown{QStringLiteral("系统提示"), error, Msg::Icon::Warning, {Msg::Button::Ok}, Msg::Button::Ok});
        return;
    case XlsxExport::Cancelled:
        Msg::ShowMessage(QStringLiteral("导出已取消，文件未保存。"));
        return;
    case XlsxExport::Written:
        Msg::ShowMessage(QStringLiteral("导出完成！"));
        return;
    }
}

void PrintGrid(HouseGrid *pDBGridEh, const QString &Title)
{
    if (!hasRecords(pDBGridEh))
        return;
    // A set preview hook takes the place of the built-in preview window.
    if (preview())
        preview()(*pDBGridEh, Title);
    else
        previewGrid(*pDBGridEh, Title, pDBGridEh->window());
}

QString GridIniFile()
{
    return DataFile(QStringLiteral("Grid.ini"));
}

void LoadGridLayouts(QWidget *window)
{
    if (!window)
        return;
    // The file is read once and shared by every grid in the window. Each call gets the window's
    // objectName, the same key SaveGridLayouts passes.
    const IniFile ini(GridIniFile());
    for (HouseGrid *grid : window->findChildren<HouseGrid *>())
        RestoreGridLayoutIni(*grid, ini, window->objectName());
}

void SaveGridLayouts(QWidget *window)
{
    if (!window)
        return;
    IniFile ini(GridIniFile());
    for (HouseGrid *grid : window->findChildren<HouseGrid *>())
        SaveGridLayoutIni(*grid, ini, window->objectName());
}
