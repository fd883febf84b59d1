// .xls: the BIFF workbook inside a compound file, read by libfreexl, which gives every
// cell's value (texts in UTF-8, dates already as text) but not its number format.

#include "platform/excel/WorkbookSource.h"

#include <QFile>

#include <freexl.h>

#include <cmath>

namespace {

// Turns a libfreexl status code into the detail shown inside a damage message; a code without its
// own text shows its number.
QString freexlFailure(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("文件打不开");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("内存不足");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("文件中没有工作簿");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return QStringLiteral("文字的编码不正确");
    default: return QStringLiteral("错误代码%1").arg(code);
    }
}

class XlsSource final : public Workbook::Source
{
public:
    ~XlsSource() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    // Opens the file, refuses a workbook that libfreexl reports as password protected, then reads
    // every sheet name in order. On any failure *error is set and the caller drops the object,
    // whose destructor closes the handle.
    bool open(const QString &path, QString *error)
    {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            *error = rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND ? WorkbookText::notWorkbook() : WorkbookText::damaged(freexlFailure(rc));
            return false;
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
            *error = WorkbookText::passwordProtected();
            return false;
        }
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            *error = WorkbookText::damaged(freexlFailure(FREEXL_BIFF_WORKBOOK_NOT_FOUND));
            return false;
        }
        // Sheet indexes go to libfreexl as unsigned short, so at most 65536 names are read.
        for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name) {
                *error = WorkbookText::damaged(QStringLiteral("工作表%1的名称").arg(i + 1));
                return false;
            }
            m_names << QString::fromUtf8(name);
        }
        return true;
    }

    QStringList sheetNames() const override { return m_names; }

    // Selects the sheet, then asks for every cell of the rectangle libfreexl reports, empty ones
    // included; RowCollector drops empty texts and stops the read once the sheet passes its cell
    // limit.
    std::optional<QList<QStringList>> rows(int index, QString *error, const QList<int> &byValue) const override
    {
        unsigned int rowCount = 0;
        unsigned short columnCount = 0;
        int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(m_handle, &rowCount, &columnCount);
        if (rc != FREEXL_OK) {
            *error = WorkbookText::damaged(freexlFailure(rc));
            return std::nullopt;
        }
        RowCollector rows;
        for (unsigned int r = 0; r < rowCount; ++r) {
            for (unsigned short c = 0; c < columnCount; ++c) {
                FreeXL_CellValue cell;
                rc = freexl_get_cell_value(m_handle, r, c, &cell);
                if (rc != FREEXL_OK) {
                    *error = WorkbookText::damaged(freexlFailure(rc));
                    return std::nullopt;
                }
                if (!rows.put(r, c, text(cell, byValue.contains(int(c))))) {
                    *error = WorkbookText::tooLarge();
                    return std::nullopt;
                }
            }
        }
        return rows.take();
    }

private:
    static QString text(const FreeXL_CellValue &cell, bool byValue)
    {
        switch (cell.type) {
        // Integers come out as plain digits whether read by value or not.
        case FREEXL_CELL_INT: return QString::number(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            // With no format known, shown numbers go through General.
            return byValue ? PlainCellNumber(cell.value.double_value) : FormatCellNumber(cell.value.double_value, QString());
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME: return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
        case FREEXL_CELL_DATETIME: {
            // As the .xlsx side shows it: the day alone at midnight.
            QString t = cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
            // "yyyy-mm-dd 00:00:00" becomes "yyyy-mm-dd"; the nine characters chopped are the
            // space and the time.
            if (t.endsWith(QStringLiteral(" 00:00:00")))
                t.chop(9);
            return t;
        }
        // Blank cells and any other kind give an empty text, which RowCollector does not store.
        default: return {};
        }
    }

    const void *m_handle = nullptr;
    QStringList m_names;
};

} // namespace

// The source is returned only when open succeeds; otherwise *error holds the reason and the partly
// opened source is freed here.
std::unique_ptr<Workbook::Source> OpenXls(const QString &path, QString *error)
{
    auto source = std::make_unique<XlsSource>();
    if (!source->open(path, error))
        return nullptr;
    return source;
}
