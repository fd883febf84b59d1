#pragma once
// Writes a small workbook of one sheet (.xlsx, through libxlsxwriter): each cell a text or,
// for a number value, a number. For the templates the program hands out; a grid's export is
// platform/widgets/GridExport.

#include <QList>
#include <QString>
#include <QVariant>

// Writes `rows` (row 1 first) to the sheet `sheet` of a new workbook at `path`, replacing a
// file there; false with the reason in *error, and no file, when it cannot.
bool WriteSheetXlsx(const QString &path, const QString &sheet, const QList<QVariantList> &rows, QString *error = nullptr);
