#pragma once
// Excel export of a whole grid (every row, not only the selection) as an .xlsx workbook:
// the visible columns in display order, their titles in the first row, numbers as numbers
// and texts as text.

#include <QString>

class HouseGrid;

// The chosen name with ".xlsx" appended unless it already ends with it (any case).
QString xlsxFileName(const QString &chosen);
// Writes the workbook; on failure returns false with the reason in *error and leaves no file.
bool exportGridToXlsx(const HouseGrid &grid, const QString &path, QString *error = nullptr);
