#include "platform/excel/WorkbookSource.h"

#include <QFile>
#include <QFileInfo>

namespace WorkbookText {
QString missingFile(const QString &path) { return QStringLiteral("文件“%1”不存在").arg(path); }
QString damaged(const QString &detail)
{
    return QStringLiteral("文件已损坏，不能读取（%1）").arg(detail);
}
QString passwordProtected() { return QStringLiteral("工作簿有密码保护，不能读取，请在Excel中去掉密码后再试"); }
QString notWorkbook() { return QStringLiteral("该文件不是Excel工作簿（.xlsx或.xls）"); }
QString missingSheet(const QString &name) { return QStringLiteral("工作簿中没有名为“%1”的工作表").arg(name); }
QString tooLarge() { return QStringLiteral("工作表太大，不能读取"); }
}

bool RowCollector::put(qint64 row, qint64 column, const QString &text)
{
    if (text.isEmpty())
        return true;
    if (row >= m_rows.size()) {
        m_cells += row + 1 - m_rows.size();   // an empty row costs one entry
        if (m_cells > CellLimit)
            return false;
        m_rows.resize(row + 1);
    }
    QStringList &cells = m_rows[row];
    if (column >= cells.size()) {
        m_cells += column + 1 - cells.size();
        if (m_cells > CellLimit)
            return false;
        cells.resize(column + 1);
    }
    cells[column] = text;
    return true;
}

QList<QStringList> RowCollector::take()
{
    m_cells = 0;
    return std::exchange(m_rows, {});
}

namespace {

const QByteArray CompoundFileSignature = QByteArray::fromHex("d0cf11e0a1b11ae1");

// A workbook Excel encrypted with a password is a compound file holding the encrypted
// package instead of the workbook: its directory names that stream.
bool holdsEncryptedPackage(QFile &file)
{
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    file.seek(0);
    QByteArray tail;
    while (!file.atEnd()) {
        const QByteArray chunk = tail + file.read(1 << 20);
        if (chunk.contains(name))
            return true;
        tail = chunk.right(name.size() - 1);
    }
    return false;
}

} // namespace

Workbook::Workbook(std::unique_ptr<Source> source) : m_source(std::move(source)) {}
Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::open(const QString &path, QString *error)
{
    QString failure;
    std::unique_ptr<Source> source;
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        failure = WorkbookText::missingFile(path);
    } else if (!file.open(QIODevice::ReadOnly)) {
        failure = WorkbookText::damaged(file.errorString());
    } else {
        const QByteArray head = file.read(8);
        if (head.startsWith("PK\x03\x04")) {
            file.close();
            source = OpenXlsx(path, &failure);
        } else if (head == CompoundFileSignature) {
            const bool encrypted = holdsEncryptedPackage(file);
            file.close();
            if (encrypted)
                failure = WorkbookText::passwordProtected();
            else
                source = OpenXls(path, &failure);
        } else {
            failure = WorkbookText::notWorkbook();
        }
    }
    if (!source) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return std::unique_ptr<Workbook>(new Workbook(std::move(source)));
}

QStringList Workbook::sheetNames() const { return m_source->sheetNames(); }

std::optional<QList<QStringList>> Workbook::rows(const QString &sheet, QString *error, const QList<int> &byValue) const
{
    QString failure;
    const QStringList names = sheetNames();
    const int index = sheet.isEmpty() ? 0 : static_cast<int>(names.indexOf(sheet));
    std::optional<QList<QStringList>> out;
    if (index < 0 || index >= names.size())
        failure = names.isEmpty() ? WorkbookText::damaged(QStringLiteral("没有工作表")) : WorkbookText::missingSheet(sheet);
    else
        out = m_source->rows(index, &failure, byValue);
    if (!out && error)
        *error = failure;
    return out;
}
