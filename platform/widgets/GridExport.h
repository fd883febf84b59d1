#pragma once
// Excel export of a whole grid (every row, not only the selection) as an .xlsx workbook:
// the visible columns in display order, their titles in the first row, numbers as numbers
// and texts as text.

#include <QString>

#include <functional>

class HouseGrid;
class QWidget;

// The chosen name with ".xlsx" appended unless it already ends with it (any case).
QString xlsxFileName(const QString &chosen);

enum class XlsxExport { Written, Cancelled, Failed };
// Told the rows written so far out of all of them, a few times a second rather than per
// row; returning false stops the export.
using XlsxProgress = std::function<bool(int done, int total)>;

// Writes the workbook. Stopped by `progress` or failed, it leaves no file (on failure the
// reason is in *error).
XlsxExport writeGridXlsx(const HouseGrid &grid, const QString &path, const XlsxProgress &progress,
                         QString *error = nullptr);
// As writeGridXlsx with no progress: false with the reason in *error, and no file, on failure.
bool exportGridToXlsx(const HouseGrid &grid, const QString &path, QString *error = nullptr);
// As writeGridXlsx under a modal progress dialog over `parent` whose "取消" stops it; the
// dialog shows only when the export lasts more than a moment.
XlsxExport exportGridWithProgress(const HouseGrid &grid, const QString &path, QWidget *parent,
                                  QString *error = nullptr);
