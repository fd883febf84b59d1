#pragma once
// The house grid's services for every window (U_Public_Grid.cpp): the house style, the
// column chooser, Excel export, printing and the layouts saved in "Grid.ini".

#include <QString>

#include <functional>

class HouseGrid;
class QDialog;
class QWidget;

// House style for every HouseGrid owned by `owner` (its descendants), in order of creation.
void SetDBGrid(QWidget *owner);
// Column chooser (permission Sys_Setup 10): on "保存" the columns show as checked.
void SeTtitle(HouseGrid *T_DBGridEh);
// Exports all rows to an .xlsx workbook chosen in the save dialog, under a progress dialog
// whose "取消" leaves no file; nothing on an empty grid.
void SaveExcel(HouseGrid *sDBGridEh);
// Print preview of the grid under Title; nothing on an empty grid.
void PrintGrid(HouseGrid *pDBGridEh, const QString &Title);

// "Grid.ini" in the shop's own folder: one section per window (its objectName), restored on
// creation and saved on close for each of its grids.
QString GridIniFile();
void LoadGridLayouts(QWidget *window);
void SaveGridLayouts(QWidget *window);

// Seams for tests: the save-file dialog (returns the chosen name, empty when cancelled),
// how a modal dialog runs (returns QDialog::Accepted or Rejected) and the print preview.
// Each setter returns the previous one; an empty function restores the real one.
using GridSaveDialog = std::function<QString(QWidget *parent, const QString &filter)>;
GridSaveDialog SetGridSaveDialog(GridSaveDialog dialog);
using GridDialogRunner = std::function<int(QDialog &dialog)>;
GridDialogRunner SetGridDialogRunner(GridDialogRunner runner);
using GridPreview = std::function<void(const HouseGrid &grid, const QString &title)>;
GridPreview SetGridPreview(GridPreview preview);
