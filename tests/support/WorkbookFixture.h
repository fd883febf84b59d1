/*
 * Writes a test workbook with libxlsxwriter from a list of sheets. Each sheet holds rows of
 * variant cells, and each cell is written at its own row and column index. WriteXlsx checks with
 * gtest assertions, so a failure returns from it early with a fatal failure that the caller sees
 * through HasFatalFailure. Blank cells write nothing.
 */
#pragma once
// Workbooks written for a test with libxlsxwriter: sheets of cells, each a text, a number or
// a number in a number format; nullptr-free and small.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <variant>

struct FormattedNumber
{
    // format is a number-format string handed to format_set_num_format when the cell is written.
    double value;
    const char *format;
};
// Blank is the variant's first alternative, so a default-constructed FixtureCell is blank.
struct Blank
{
};
using FixtureCell = std::variant<Blank, QString, double, FormattedNumber, bool>;
using FixtureRow = QList<FixtureCell>;
struct FixtureSheet
{
    QString name;
    QList<FixtureRow> rows;
};

// Writes the sheets to `path`; constantMemory writes texts inline instead of shared.
inline void WriteXlsx(const QString &path, const QList<FixtureSheet> &sheets, bool constantMemory = false)
{
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    // encodeName turns the path into the file system's encoding for the C call.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    ASSERT_NE(wb, nullptr);
    for (const FixtureSheet &sheet : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.name.toUtf8().constData());
        ASSERT_NE(ws, nullptr);
        for (int r = 0; r < sheet.rows.size(); ++r) {
            for (int c = 0; c < sheet.rows[r].size(); ++c) {
                const FixtureCell &cell = sheet.rows[r][c];
                const auto row = lxw_row_t(r);
                const auto col = lxw_col_t(c);
                if (const auto *t = std::get_if<QString>(&cell)) {
                    worksheet_write_string(ws, row, col, t->toUtf8().constData(), nullptr);
                } else if (const auto *d = std::get_if<double>(&cell)) {
                    worksheet_write_number(ws, row, col, *d, nullptr);
                } else if (const auto *f = std::get_if<FormattedNumber>(&cell)) {
                    // Each formatted cell adds a format of its own to the workbook.
                    lxw_format *fmt = workbook_add_format(wb);
                    format_set_num_format(fmt, f->format);
                    worksheet_write_number(ws, row, col, f->value, fmt);
                } else if (const auto *b = std::get_if<bool>(&cell)) {
                    worksheet_write_boolean(ws, row, col, *b ? 1 : 0, nullptr);
                }
            }
        }
    }
    // The file is written when the workbook closes, so nothing is complete on disk before this
    // call.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}
