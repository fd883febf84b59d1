#pragma once
// Inside the workbook reader: one kind of file behind Workbook, and the rows it collects.

#include "platform/excel/Workbook.h"

class Workbook::Source
{
public:
    virtual ~Source() = default;
    virtual QStringList sheetNames() const = 0;
    // The rows of sheet `index` (valid), the columns `byValue` read by value; std::nullopt
    // with *error set when they cannot be read.
    virtual std::optional<QList<QStringList>> rows(int index, QString *error, const QList<int> &byValue) const = 0;
};

namespace WorkbookText {
QString missingFile(const QString &path);
QString damaged(const QString &detail);
QString passwordProtected();
QString notWorkbook();
QString missingSheet(const QString &name);
QString tooLarge();
}

// Collects the cells of one sheet as they are read, in any order within a row and rows in
// order; empty cells are not stored, so the padding a row needs stays bounded.
class RowCollector
{
public:
    // The cells a sheet may hold before it counts as too large (padding included).
    static constexpr qint64 CellLimit = 5'000'000;

    // False when the sheet grows beyond the limit. row and column count from 0.
    bool put(qint64 row, qint64 column, const QString &text);
    QList<QStringList> take();

private:
    QList<QStringList> m_rows;
    qint64 m_cells = 0;
};

std::unique_ptr<Workbook::Source> OpenXlsx(const QString &path, QString *error);
std::unique_ptr<Workbook::Source> OpenXls(const QString &path, QString *error);
