// .xlsx: a zip of XML parts. The workbook part lists the sheets, its relationships name each
// sheet's part, the shared strings hold the texts cells point to, and the styles give each
// cell's number format.

#include "platform/excel/WorkbookSource.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <cstdlib>
#include <vector>

namespace {

// The largest part read into memory: far above any sheet a till imports, far below what a
// forged archive could claim.
constexpr zip_uint64_t PartLimit = 256u << 20;

// Excel's sheet bounds, 1048576 rows and 16384 columns; a position beyond them counts as damage.
constexpr qint64 MaxRows = 1048576, MaxColumns = 16384;

// Thrown by the parsing helpers and caught in open and rows, where its detail becomes the
// damaged-workbook message.
struct Damage
{
    QString detail;
};

// OOXML escapes characters XML cannot hold as _xHHHH_.
QString unescaped(QString text)
{
    // Without "_x" no escape can be present, so the regular expression is not run.
    if (!text.contains(QStringLiteral("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        // The four hex digits give one UTF-16 unit: "_x0041_" becomes "A".
        out += QChar(static_cast<char16_t>(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

// Column and row (from 0) of a reference such as "AB12".
bool cellReference(QStringView ref, qint64 &row, qint64 &column)
{
    // Letters form a base-26 number without a zero digit and digits form the row: "AB12" gives
    // column 1*26+2 = 28 and row 12, stored from 0 as column 27 and row 11.
    qsizetype i = 0;
    qint64 c = 0, r = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            return false;
        c = c * 26 + (ch - u'A' + 1);
        // Checked after each letter, so a long run of letters cannot overflow c.
        if (c > MaxColumns)
            return false;
    }
    // A reference needs at least one letter followed by at least one digit.
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit())
            return false;
        r = r * 10 + ref[i].digitValue();
        if (r > MaxRows)
            return false;
    }
    // Rows count from 1, so row 0 is rejected.
    if (r == 0)
        return false;
    row = r - 1;
    column = c - 1;
    return true;
}

class XlsxSource final : public Workbook::Source
{
public:
    ~XlsxSource() override
    {
        if (m_zip)
            zip_discard(m_zip);
    }

    // Opens the archive with consistency checks, then reads the sheet list and the styles at once;
    // shared strings wait for the first rows call. A Damage thrown on the way becomes the message
    // in *error.
    bool open(const QString &path, QString *error)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!m_zip) {
            // libzip gives only a code here, so a zip_error_t is built from it to get its text.
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            *error = WorkbookText::damaged(QString::fromLocal8Bit(zip_error_strerror(&e)));
            zip_error_fini(&e);
            return false;
        }
        try {
            readWorkbook();
            readStyles();
        } catch (const Damage &d) {
            *error = WorkbookText::damaged(d.detail);
            return false;
        }
        return true;
    }

    QStringList sheetNames() const override
    {
        QStringList out;
        for (const Sheet &s : m_sheets)
            out << s.name;
        return out;
    }

    std::optional<QList<QStringList>> rows(int index, QString *error, const QList<int> &byValue) const override
    {
        try {
            // Shared strings are read on the first call and kept for later sheets; when reading
            // them throws, the flag stays unset and the next call tries again.
            if (!m_stringsRead) {
                m_strings = readSharedStrings();
                m_stringsRead = true;
            }
            // The Source contract makes index valid, so it is not range-checked here.
            return readSheet(m_sheets[index].part, error, byValue);
        } catch (const Damage &d) {
            *error = WorkbookText::damaged(d.detail);
            return std::nullopt;
        }
    }

private:
    struct Sheet
    {
        QString name, part;
    };

    // A part's bytes; std::nullopt when the archive lacks it.
    std::optional<QByteArray> part(const QString &name) const
    {
        // Lookups ignore case, so a part whose name differs only in case is still found.
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, n.constData(), ZIP_FL_NOCASE, &st) != 0)
            return std::nullopt;
        // A size the archive does not state, or one above PartLimit, is damage before any buffer
        // is allocated.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > PartLimit)
            throw Damage{QStringLiteral("%1过大").arg(name)};
        zip_file_t *f = zip_fopen(m_zip, n.constData(), ZIP_FL_NOCASE);
        if (!f)
            throw Damage{QString::fromLocal8Bit(zip_strerror(m_zip))};
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        QString failure;
        // A short read fails as well as an error return.
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
            failure = QString::fromLocal8Bit(zip_file_strerror(f));
        // The file is closed before a failure is thrown, so the handle is not left open.
        zip_fclose(f);
        if (!failure.isEmpty())
            throw Damage{QStringLiteral("%1：%2").arg(name, failure)};
        return data;
    }

    static void check(const QXmlStreamReader &xml, const QString &name)
    {
        if (xml.hasError())
            throw Damage{QStringLiteral("%1：%2").arg(name, xml.errorString())};
    }

    // Relationship ids to parts, the targets taken relative to the workbook's folder.
    QHash<QString, QString> relationships() const
    {
        QHash<QString, QString> out;
        const QString name = QStringLiteral("xl/_rels/workbook.xml.rels");
        const auto data = part(name);
        if (!data)
            return out;
        QXmlStreamReader xml(*data);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                continue;
            const auto a = xml.attributes();
            const QString target = a.value(QLatin1String("Target")).toString();
            out.insert(a.value(QLatin1String("Id")).toString(),
                       target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(QStringLiteral("xl/") + target));
        }
        check(xml, name);
        return out;
    }

    void readWorkbook()
    {
        const QString name = QStringLiteral("xl/workbook.xml");
        const auto data = part(name);
        if (!data)
            throw Damage{QStringLiteral("缺少%1").arg(name)};
        // A missing relationships part gives an empty map, and every sheet then falls back to the
        // numbered part below.
        const QHash<QString, QString> rels = relationships();
        QXmlStreamReader xml(*data);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            if (xml.name() == u"workbookPr") {
                const auto v = a.value(QLatin1String("date1904"));
                // Accepts both XML spellings of true; any other value or no attribute means the
                // 1900 epoch.
                m_date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                QString rid;
                // Matched by local name, so the namespace prefix of r:id does not matter.
                for (const auto &attr : a)
                    if (attr.name() == u"id")   // r:id, whatever the prefix
                        rid = attr.value().toString();
                // Without a matching relationship the part is taken from the sheet's position: the
                // third sheet listed reads xl/worksheets/sheet3.xml.
                const QString sheetPart = rels.value(rid, QStringLiteral("xl/worksheets/sheet%1.xml").arg(m_sheets.size() + 1));
                m_sheets.push_back({a.value(QLatin1String("name")).toString(), sheetPart});
            }
        }
        check(xml, name);
        // Default part names, replaced below by whatever relationship targets end in these names,
        // ignoring case.
        m_sharedStringsPart = QStringLiteral("xl/sharedStrings.xml");
        m_stylesPart = QStringLiteral("xl/styles.xml");
        for (auto it = rels.cbegin(); it != rels.cend(); ++it) {
            if (it.value().endsWith(QStringLiteral("sharedStrings.xml"), Qt::CaseInsensitive))
                m_sharedStringsPart = it.value();
            if (it.value().endsWith(QStringLiteral("styles.xml"), Qt::CaseInsensitive))
                m_stylesPart = it.value();
        }
    }

    // The number format of each cell style.
    void readStyles()
    {
        // A workbook without a styles part keeps an empty style list, so every number is shown in
        // General.
        const auto data = part(m_stylesPart);
        if (!data)
            return;
        QHash<int, QString> custom;
        QXmlStreamReader xml(*data);
        // xf elements also stand under cellStyleXfs; only those inside cellXfs are cell styles,
        // indexed in order by a cell's s attribute.
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            if (xml.name() == u"numFmt")
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && xml.name() == u"xf")
                m_styleFormats.push_back(a.value(QLatin1String("numFmtId")).toInt());
        }
        check(xml, m_stylesPart);
        // Built-in codes are added only for ids a style uses and the workbook does not redefine,
        // so a numFmt with a built-in id keeps its own code.
        for (int &id : m_styleFormats)
            if (!custom.contains(id) && !BuiltInNumberFormat(id).isEmpty())
                custom.insert(id, BuiltInNumberFormat(id));
        // Format id to code; an id missing from it reads as empty, which is General.
        m_formats = custom;
    }

    // Texts of a <si> or <is>: its runs joined, without the phonetic guides (<rPh>).
    static QString richText(QXmlStreamReader &xml)
    {
        // The opening element's name, so the loop stops at its matching end.
        const QString end = xml.name().toString();
        QString text;
        // A depth count rather than a flag, so t elements anywhere inside rPh are skipped.
        int phonetic = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"rPh")
                    ++phonetic;
                else if (xml.name() == u"t" && phonetic == 0)
                    text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == u"rPh")
                    --phonetic;
                else if (xml.name() == end)
                    break;
            }
        }
        // The runs are joined first and then unescaped as a whole.
        return unescaped(text);
    }

    std::vector<QString> readSharedStrings() const
    {
        std::vector<QString> out;
        const auto data = part(m_sharedStringsPart);
        if (!data)
            return out;
        QXmlStreamReader xml(*data);
        while (!xml.atEnd()) {
            // One entry per si, so a vector index is the number that a cell of type s holds.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                out.push_back(richText(xml));
        }
        check(xml, m_sharedStringsPart);
        return out;
    }

    // A value that does not parse as a number is returned as it stands. Otherwise the style picks
    // a format id, 0 (General) when out of range, and the id picks a code; by value and not a
    // date, the number is shown plainly. 0.5 under "0%" shows "50%", by value "0.5".
    QString numberText(QStringView value, int style, bool byValue) const
    {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        const int id = style >= 0 && style < static_cast<int>(m_styleFormats.size()) ? m_styleFormats[style] : 0;
        const QString format = m_formats.value(id);
        if (byValue && !IsDateFormat(format))
            return PlainCellNumber(v);
        return FormatCellNumber(v, format, m_date1904);
    }

    std::optional<QList<QStringList>> readSheet(const QString &name, QString *error, const QList<int> &byValue) const
    {
        const auto data = part(name);
        if (!data)
            throw Damage{QStringLiteral("缺少%1").arg(name)};
        RowCollector rows;
        QXmlStreamReader xml(*data);
        // The last position, so rows and cells without an r attribute follow on: such a row is the
        // one after the previous, such a cell the column after the previous.
        qint64 row = -1, column = -1;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"row") {
                const auto r = xml.attributes().value(QLatin1String("r"));
                bool ok = false;
                const qint64 n = r.toLongLong(&ok);
                // An r that is missing, unreadable or outside 1 to MaxRows falls back to the next
                // row.
                row = ok && n >= 1 && n <= MaxRows ? n - 1 : row + 1;
                // Restarts so the first cell of the row without a reference lands in column 0.
                column = -1;
                // A parsed r gives at most MaxRows - 1, so only the row + 1 fallback can reach
                // this.
                if (row >= MaxRows)
                    throw Damage{QStringLiteral("行号不正确")};
            } else if (xml.name() == u"c") {
                const auto a = xml.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                qint64 r = row, c = column + 1;
                if (!ref.isEmpty() && !cellReference(ref, r, c))
                    throw Damage{QStringLiteral("单元格“%1”不正确").arg(ref.toString())};
                // r is still -1 for a cell without a reference before any row, and the column + 1
                // fallback can reach MaxColumns.
                if (r < 0 || c >= MaxColumns)
                    throw Damage{QStringLiteral("单元格的位置不正确")};
                row = r;
                column = c;
                const QString type = a.value(QLatin1String("t")).toString();
                // A cell without s takes style 0, the first cellXfs entry.
                const int style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : 0;
                // Reads the cell to its end, so the loop resumes after its closing tag.
                const QString text = cellText(xml, type, style, byValue.contains(int(column)));
                if (!rows.put(row, column, text)) {
                    *error = WorkbookText::tooLarge();
                    return std::nullopt;
                }
            }
        }
        check(xml, name);
        return rows.take();
    }

    // Reads one <c> to its end.
    QString cellText(QXmlStreamReader &xml, const QString &type, int style, bool byValue) const
    {
        // Collects the content of v, or of an inline is element, then decides by the t attribute:
        // shared string index, inline text, formula text or error, boolean, ISO date, and
        // otherwise a number.
        QString value;
        bool inline_ = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"v")
                    value = xml.readElementText();
                else if (xml.name() == u"is") {
                    value = richText(xml);
                    inline_ = true;
                } else
                    xml.skipCurrentElement();   // <f> formulas and the like
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"c") {
                break;
            }
        }
        if (type == u"s") {
            bool ok = false;
            const qulonglong i = value.toULongLong(&ok);
            // A value that is not a number, or one past the last shared string, is damage.
            if (!ok || i >= m_strings.size())
                throw Damage{QStringLiteral("共享文本的序号不正确")};
            return m_strings[i];
        }
        // An is element makes the cell inline whatever t says; richText has already undone its
        // escapes.
        if (type == u"inlineStr" || inline_)
            return value;
        if (type == u"str" || type == u"e")
            return unescaped(value);
        if (type == u"b") {
            if (value.isEmpty())
                return value;
            if (byValue)
                return value == u"1" ? QStringLiteral("1") : QStringLiteral("0");
            return value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        // Keeping 10 characters of an ISO 8601 date-time leaves the day: "yyyy-mm-ddThh:mm:ss"
        // becomes "yyyy-mm-dd".
        if (type == u"d")
            return value.left(10);
        // A cell with no value gives empty text, which RowCollector does not store.
        if (value.isEmpty())
            return value;
        return numberText(value, style, byValue);
    }

    zip_t *m_zip = nullptr;
    std::vector<Sheet> m_sheets;
    QString m_sharedStringsPart, m_stylesPart;
    // Set from workbookPr; decides the epoch FormatCellNumber counts date serials from.
    bool m_date1904 = false;
    // Format id of each cell style, in cellXfs order.
    std::vector<int> m_styleFormats;
    QHash<int, QString> m_formats;
    // mutable because the const rows fills them on first use.
    mutable std::vector<QString> m_strings;
    mutable bool m_stringsRead = false;
};

} // namespace

std::unique_ptr<Workbook::Source> OpenXlsx(const QString &path, QString *error)
{
    auto source = std::make_unique<XlsxSource>();
    if (!source->open(path, error))
        return nullptr;
    return source;
}
