#pragma once
// Reads the cells of a workbook: .xlsx (Office Open XML, through libzip and an XML stream
// reader) and old .xls (BIFF 5 and 8, through libfreexl). The kind is told by the file's
// content, not its name. Cells come as the text Excel shows, so that card numbers and goods
// codes keep their leading zeros:
// - text cells as stored;
// - numbers in the cell's number format where it decides the text: zero-padded and fixed
//   decimals ("000123", "0.00"), percent and quoted literals; thousands separators are left
//   out so that a number reads back as a number; General gives integers without ".0" and
//   at most 15 significant digits;
// - dates as "yyyy-mm-dd" (with " hh:mm:ss" when the format shows a time of day that is
//   not midnight), times alone as "hh:mm:ss";
// - booleans as "TRUE"/"FALSE", errors as Excel writes them ("#N/A").
// An .xls keeps its number formats where this reader cannot see them: numbers there come
// in General, dates as dates.
// Columns that hold figures may be read by value instead: their numbers come as the value
// the cell holds whatever its format shows (PlainCellNumber), so that "¥12.50", "50%" and
// General's "1e-05" read as 12.5, 0.5 and 0.00001; booleans as 1 and 0. Dates and times stay
// as shown there too (a day is no figure), texts as stored.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Workbook
{
public:
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // The workbook, or nullptr with a message in *error for a missing file, a damaged one,
    // one with a password and anything that is not a workbook.
    static std::unique_ptr<Workbook> open(const QString &path, QString *error);

    // The sheets in the workbook's order (the first is the one Excel shows first).
    QStringList sheetNames() const;

    // Every row of the sheet `sheet` (the first sheet when it is empty): row 1 at index 0,
    // an empty row as an empty list, each row up to its last cell that is not empty, the list
    // up to the last row that is not empty. std::nullopt with a message in *error when the
    // sheet does not exist, is damaged, or is too large to hold. The columns `byValue`
    // (counted from 0) are read by value.
    std::optional<QList<QStringList>> rows(const QString &sheet = {}, QString *error = nullptr,
                                           const QList<int> &byValue = {}) const;

    class Source;

private:
    explicit Workbook(std::unique_ptr<Source> source);
    std::unique_ptr<Source> m_source;
};

// A number as Excel shows it in the format `formatCode` (as a sheet's styles spell it;
// empty or "General" for none); date serials count from 1900 or, with `date1904`, from 1904.
QString FormatCellNumber(double value, const QString &formatCode, bool date1904 = false);

// Whether the format shows a number as a day or a time of day.
bool IsDateFormat(const QString &formatCode);

// A cell's number by its value: plain decimals without an exponent, at most the 15
// significant digits Excel keeps ("12.5", "0.00001", "-3").
QString PlainCellNumber(double value);

// The format code of one of Excel's built-in number formats; empty for General and for ids
// it does not know.
QString BuiltInNumberFormat(int id);
