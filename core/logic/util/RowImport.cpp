/*
 * Opens a template workbook into its data rows and drives an import over them: a subclass supplies
 * send(), and next() counts each outcome and builds its log line.
 */
#include "core/logic/util/RowImport.h"

#include "platform/excel/Workbook.h"

namespace {
constexpr qsizetype LastRow = 65535;
}

ImportWorkbook OpenImportWorkbook(const QString &path, const QString &sheet, const QList<int> &figures)
{
    ImportWorkbook out;
    const auto wb = Workbook::open(path, &out.error);
    if (!wb)
        return out;
    const QStringList sheets = wb->sheetNames();
    if (sheets.isEmpty() || sheets.first() != sheet) {
        out.state = ImportWorkbook::State::NotOurs;
        return out;
    }
    const auto rows = wb->rows({}, &out.error, figures);
    if (!rows)
        return out;
    // Row 0 holds the headings; the first blank first cell ends the data, even if rows follow it.
    for (qsizetype r = 1; r < rows->size() && r < LastRow; ++r) {
        if (rows->at(r).value(0).trimmed().isEmpty())
            break;
        out.rows << rows->at(r);
    }
    out.state = ImportWorkbook::State::Opened;
    return out;
}

RowImport::RowImport(QList<QStringList> rows, QString what, QString unit)
    : m_rows(std::move(rows)), m_what(std::move(what)), m_unit(std::move(unit))
{
}

RowImport::~RowImport() = default;

QString RowImport::next()
{
    // Advanced before send(), so done() already counts this row; callers must check atEnd() first.
    const qsizetype index = m_next++;
    const QStringList &cells = m_rows.at(index);
    const QString name = cells.value(1);
    // Cleared per row so one row's note never reaches the next.
    m_note.clear();
    const QString failure = send(cells, index);
    if (failure.isEmpty()) {
        ++m_successes;
        const QString line = QStringLiteral("导入%1：%2成功").arg(m_what, name);
        return m_note.isEmpty() ? line : line + QStringLiteral("（%1）").arg(m_note);
    }
    ++m_failures;
    return QStringLiteral("导入%1：%2失败，失败原因：%3").arg(m_what, name, failure);
}

QString RowImport::totals() const
{
    // Chained arg() fills the lowest remaining marker each time, and %3 twice: 商品, 3, 个, 1 give
    // 导入商品完成；导入成功3个，导入失败1个.
    return QStringLiteral("导入%1完成；导入成功%2%3，导入失败%4%3").arg(m_what).arg(m_successes).arg(m_unit).arg(m_failures);
}
