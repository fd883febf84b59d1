/*
 * Builds a one-sheet .xlsx with libxlsxwriter: the workbook is created at the path, each cell is
 * written as a number or a string, and the used columns are widened. Closing the workbook writes
 * the file, and any failure on the way removes whatever is at the path.
 */
#include "platform/excel/WorkbookWriter.h"

#include <QFile>

#include <xlsxwriter.h>

bool WriteSheetXlsx(const QString &path, const QString &sheet, const QList<QVariantList> &rows, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("不能保存 %1：%2").arg(path, why);
        QFile::remove(path);
        return false;
    };
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb)
        return fail(QStringLiteral("不能创建文件"));
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
    if (!ws) {
        workbook_close(wb);
        return fail(QStringLiteral("工作表名称不正确"));
    }
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            const auto row = lxw_row_t(r);
            const auto col = lxw_col_t(c);
            // Only Int, LongLong and Double variants become numbers; any other type, a numeric
            // string included, is written as text, and an empty text leaves the cell blank.
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
                worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
            else if (!v.toString().isEmpty())
                worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), nullptr);
        }
    }
    // Sets columns 0 up to the first row's last cell to width 14; a first row of 3 cells widens
    // columns A to C.
    if (!rows.isEmpty() && !rows.first().isEmpty())
        worksheet_set_column(ws, 0, lxw_col_t(rows.first().size() - 1), 14, nullptr);
    const lxw_error rc = workbook_close(wb);   // frees the workbook whatever it returns
    if (rc != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(rc)));
    return true;
}
