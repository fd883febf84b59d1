#include "platform/widgets/GridExport.h"

#include "platform/widgets/HouseGrid.h"

#include <QFile>

#include <xlsxwriter.h>

QString xlsxFileName(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".xlsx");
}

namespace {
void writeCell(lxw_worksheet *ws, lxw_row_t row, lxw_col_t col, const TClientDataSet &ds, int r, int field)
{
    if (ds.IsNullAt(r, field))
        return;
    switch (ds.FieldDefAt(field).type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Float:
        worksheet_write_number(ws, row, col, ds.NumberAt(r, field), nullptr);
        break;
    case FieldType::Currency:
        worksheet_write_number(ws, row, col, ds.CurrencyAt(r, field).toDouble(), nullptr);
        break;
    case FieldType::Boolean:
        worksheet_write_boolean(ws, row, col, ds.NumberAt(r, field) != 0, nullptr);
        break;
    case FieldType::Blob:
        break;
    default:
        worksheet_write_string(ws, row, col, ds.TextAt(r, field).toUtf8().constData(), nullptr);
        break;
    }
}
} // namespace

bool exportGridToXlsx(const HouseGrid &grid, const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        QFile::remove(path);
        return false;
    };
    const TClientDataSet *ds = grid.dataSet();
    if (!ds || !ds->Active())
        return fail(QStringLiteral("no data"));
    QList<int> fields, columns;
    for (int i = 0; i < grid.gridColumnCount(); ++i) {
        const int f = grid.fieldOf(i);
        if (f >= 0 && grid.gridColumn(i).visible) {
            fields << f;
            columns << i;
        }
    }
    if (ds->RecordCount() + 1 > LXW_ROW_MAX)
        return fail(QStringLiteral("too many rows for one sheet"));

    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        return fail(QStringLiteral("cannot create ") + path);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < columns.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), grid.columnTitle(columns[c]).toUtf8().constData(), nullptr);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), grid.gridColumn(columns[c]).width / 7.0, nullptr);
    }
    const int rows = ds->RecordCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < fields.size(); ++c)
            writeCell(ws, lxw_row_t(r + 1), lxw_col_t(c), *ds, r, fields[c]);
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(rc)));
    return true;
}
