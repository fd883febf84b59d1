#include "platform/widgets/GridExport.h"

#include "platform/widgets/HouseGrid.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>

#include <xlsxwriter.h>

#include <string>

QString xlsxFileName(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".xlsx");
}

namespace {

// How often the progress is told; a check of the clock every so many rows keeps it off the
// per-cell path.
constexpr qint64 ProgressEveryMs = 200;
constexpr int RowsPerClockCheck = 256;

// How a field's cells go into the sheet, decided once per column.
enum class CellWay { Number, Money, Boolean, Bytes, Text, Skip };

CellWay wayOf(FieldType t)
{
    switch (t) {
    case FieldType::Integer: case FieldType::SmallInt: case FieldType::Float: return CellWay::Number;
    case FieldType::Currency: return CellWay::Money;
    case FieldType::Boolean: return CellWay::Boolean;
    case FieldType::String: case FieldType::Memo: return CellWay::Bytes;
    case FieldType::Blob: return CellWay::Skip;
    case FieldType::DateTime: return CellWay::Text;
    }
    return CellWay::Text;
}

struct ExportColumn
{
    int field;
    CellWay way;
};

// Writes one row's cells; `text` is a reused buffer, since the library wants each text
// NUL-terminated and the dataset's are not.
void writeRow(lxw_worksheet *ws, lxw_row_t row, const TClientDataSet &ds, int r,
              const std::vector<ExportColumn> &columns, std::string &text)
{
    for (size_t c = 0; c < columns.size(); ++c) {
        const int f = columns[c].field;
        const lxw_col_t col = lxw_col_t(c);
        if (ds.IsNullAt(r, f))
            continue;
        switch (columns[c].way) {
        case CellWay::Number:
            worksheet_write_number(ws, row, col, ds.NumberAt(r, f), nullptr);
            break;
        case CellWay::Money:
            worksheet_write_number(ws, row, col, ds.CurrencyAt(r, f).toDouble(), nullptr);
            break;
        case CellWay::Boolean:
            worksheet_write_boolean(ws, row, col, ds.NumberAt(r, f) != 0, nullptr);
            break;
        case CellWay::Bytes: {
            const QByteArrayView bytes = ds.BytesAt(r, f);
            text.assign(bytes.data(), size_t(bytes.size()));
            worksheet_write_string(ws, row, col, text.c_str(), nullptr);
            break;
        }
        case CellWay::Text:
            worksheet_write_string(ws, row, col, ds.TextAt(r, f).toUtf8().constData(), nullptr);
            break;
        case CellWay::Skip:
            break;
        }
    }
}

} // namespace

XlsxExport writeGridXlsx(const HouseGrid &grid, const QString &path, const XlsxProgress &progress, QString *error)
{
    lxw_workbook *wb = nullptr;
    auto stop = [&](XlsxExport how, const QString &why) {
        if (wb)
            lxw_workbook_free(wb);
        if (error)
            *error = why;
        QFile::remove(path);
        return how;
    };
    auto fail = [&](const QString &why) { return stop(XlsxExport::Failed, why); };
    const TClientDataSet *ds = grid.dataSet();
    if (!ds || !ds->Active())
        return fail(QStringLiteral("no data"));
    std::vector<ExportColumn> fields;
    QList<int> columns;
    for (int i = 0; i < grid.gridColumnCount(); ++i) {
        const int f = grid.fieldOf(i);
        if (f >= 0 && grid.gridColumn(i).visible) {
            fields.push_back({f, wayOf(ds->FieldDefAt(f).type)});
            columns << i;
        }
    }
    const int rows = ds->RecordCount();
    if (rows + 1 > LXW_ROW_MAX)
        return fail(QStringLiteral("too many rows for one sheet"));

    // Rows go out to a temporary file as they are written, so memory stays flat however
    // large the grid; texts are then stored in their cells rather than in a shared table.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb)
        return fail(QStringLiteral("cannot create ") + path);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    if (!ws)
        return fail(QStringLiteral("cannot create a temporary file for ") + path);
    for (int c = 0; c < columns.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), grid.columnTitle(columns[c]).toUtf8().constData(), nullptr);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), grid.gridColumn(columns[c]).width / 7.0, nullptr);
    }
    QElapsedTimer sinceTold;
    sinceTold.start();
    std::string text;
    lxw_row_t line = 0;   // the rows the filter row hides stay out
    for (int r = 0; r < rows; ++r) {
        if (progress && r % RowsPerClockCheck == 0 && sinceTold.elapsed() >= ProgressEveryMs) {
            if (!progress(r, rows))
                return stop(XlsxExport::Cancelled, QString());
            sinceTold.restart();
        }
        if (!grid.isRowHidden(r))
            writeRow(ws, ++line, *ds, r, fields, text);
    }
    if (progress && !progress(rows, rows))
        return stop(XlsxExport::Cancelled, QString());
    const lxw_error rc = workbook_close(wb);   // frees the workbook whatever it returns
    wb = nullptr;
    if (rc != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(rc)));
    return XlsxExport::Written;
}

bool exportGridToXlsx(const HouseGrid &grid, const QString &path, QString *error)
{
    return writeGridXlsx(grid, path, {}, error) == XlsxExport::Written;
}

XlsxExport exportGridWithProgress(const HouseGrid &grid, const QString &path, QWidget *parent, QString *error)
{
    const int rows = grid.dataSet() ? grid.dataSet()->RecordCount() : 0;
    // One step past the rows for the saving of the file, which follows the last row.
    QProgressDialog dialog(QStringLiteral("正在导出，请稍候……"), QStringLiteral("取消"), 0, rows + 1, parent);
    dialog.setObjectName(QStringLiteral("GridExportProgress"));
    dialog.setWindowTitle(QStringLiteral("导出"));
    dialog.setModal(true);
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setValue(0);   // starts the clock that decides whether the dialog shows
    return writeGridXlsx(grid, path, [&](int done, int total) {
        if (done == total)
            dialog.setLabelText(QStringLiteral("正在保存文件，请稍候……"));
        dialog.setValue(done);   // a modal dialog takes its events (and the "取消") here
        return !dialog.wasCanceled();
    }, error);
}
