/*
 * Reads and writes report templates as JSON. Parser checks each field as it reads it and, on the
 * first problem, throws a ReportError naming the source, the place (page settings, font, or band
 * and object by 1-based position) and the fault, so the caller gets a complete template or the
 * exception. objectJson and toJson write the reverse, keeping only the fields each object kind
 * uses, and the name tables serve both directions. load adds the file checks and records the
 * template's folder; save writes through QSaveFile.
 */
#include "platform/report/ReportTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// parse rejects a root whose "format" is not exactly this string; toJson writes it together with
// version 1, which parse does not read.
const QString FormatTag = QStringLiteral("qzorin-report");

struct Names
{
    ReportBand::Kind band;
    const char *name;
};
// Searched linearly by parse (name to kind) and by bandKindName (kind to name); a name not listed
// fails the parse.
const Names BandNames[] = {
    {ReportBand::Kind::PageHeader, "pageHeader"}, {ReportBand::Kind::ReportTitle, "reportTitle"},
    {ReportBand::Kind::MasterData, "masterData"}, {ReportBand::Kind::Summary, "summary"},
    {ReportBand::Kind::PageFooter, "pageFooter"},
};

struct ObjectNames
{
    ReportObject::Kind kind;
    const char *name;
};
const ObjectNames ObjectKinds[] = {
    {ReportObject::Kind::Text, "text"}, {ReportObject::Kind::Line, "line"},
    {ReportObject::Kind::Picture, "picture"}, {ReportObject::Kind::Barcode, "barcode"},
};

// The index is the HAlign value: parse casts the matched index to HAlign and objectJson indexes
// this array with int(align), so the order must match the enum.
const char *AlignNames[] = {"left", "center", "right"};

// Reads one template, collecting the place of a fault for its message.
class Parser
{
public:
    explicit Parser(const QString &source) : m_source(source) {}

    // The message is the source, then the place with a separator when there is one, then the
    // fault, e.g. a place such as "第2个区段第1个对象" built by band and object.
    [[noreturn]] void fail(const QString &where, const QString &what) const
    {
        throw ReportError(QStringLiteral("报表模板格式错误：%1\n%2%3")
                              .arg(m_source, where.isEmpty() ? QString() : where + QStringLiteral("："), what));
    }

    // A missing key gives def unchecked; a non-number fails; a negative value always fails, and
    // with positive set zero fails too. Example: a page without "width" yields 0 here, which the
    // content-width check in parse then rejects.
    double number(const QJsonObject &o, const char *key, double def, const QString &where, bool positive = false) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return def;
        if (!v.isDouble())
            fail(where, QStringLiteral("“%1”应为数字").arg(QLatin1String(key)));
        const double d = v.toDouble();
        if (d < 0 || (positive && d <= 0))
            fail(where, QStringLiteral("“%1”应大于0").arg(QLatin1String(key)));
        return d;
    }
    // A missing key and an empty string both come back empty, so callers cannot tell them apart.
    QString text(const QJsonObject &o, const char *key, const QString &where) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return QString();
        if (!v.isString())
            fail(where, QStringLiteral("“%1”应为文本").arg(QLatin1String(key)));
        return v.toString();
    }
    bool flag(const QJsonObject &o, const char *key, bool def, const QString &where) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return def;
        if (!v.isBool())
            fail(where, QStringLiteral("“%1”应为 true 或 false").arg(QLatin1String(key)));
        return v.toBool();
    }

    // A missing or unknown "type" fails. Lines default to zero width and height, other objects to
    // 20 by 5; absent "align" keeps ReportObject's default. number allows zero, so the closing
    // check is what requires a positive size for every kind but Line.
    ReportObject object(const QJsonValue &value, const QString &where) const
    {
        if (!value.isObject())
            fail(where, QStringLiteral("对象应为 JSON 对象"));
        const QJsonObject o = value.toObject();
        ReportObject obj;
        const QString type = text(o, "type", where);
        bool known = false;
        for (const ObjectNames &n : ObjectKinds)
            if (type == QLatin1String(n.name)) {
                obj.kind = n.kind;
                known = true;
            }
        if (!known)
            fail(where, QStringLiteral("未知的对象类型“%1”").arg(type));
        obj.x = number(o, "x", 0, where);
        obj.y = number(o, "y", 0, where);
        obj.w = number(o, "w", obj.kind == ReportObject::Kind::Line ? 0 : 20, where);
        obj.h = number(o, "h", obj.kind == ReportObject::Kind::Line ? 0 : 5, where);
        obj.text = text(o, "text", where);
        const QString align = text(o, "align", where);
        if (!align.isEmpty()) {
            int i = 0;
            // Stops at the matching index, or at 3 when no name matches.
            for (; i < 3 && align != QLatin1String(AlignNames[i]); ++i) {
            }
            if (i == 3)
                fail(where, QStringLiteral("未知的对齐方式“%1”").arg(align));
            obj.align = ReportObject::HAlign(i);
        }
        obj.fontSize = number(o, "fontSize", 0, where);
        obj.bold = flag(o, "bold", false, where);
        obj.frame = flag(o, "frame", false, where);
        obj.wrap = flag(o, "wrap", false, where);
        obj.lineWidth = number(o, "lineWidth", 0.2, where);
        obj.file = text(o, "file", where);
        const QString data = text(o, "data", where);
        if (!data.isEmpty()) {
            // AbortOnBase64DecodingErrors makes any invalid character fail the decode instead of
            // being skipped; the result then tests false.
            auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail(where, QStringLiteral("图片数据不是有效的 base64"));
            obj.data = *decoded;
        }
        obj.showText = flag(o, "showText", true, where);
        if (obj.kind == ReportObject::Kind::Picture && obj.file.isEmpty() && obj.data.isEmpty())
            fail(where, QStringLiteral("图片对象缺少“file”或“data”"));
        if (obj.kind != ReportObject::Kind::Line && (obj.w <= 0 || obj.h <= 0))
            fail(where, QStringLiteral("宽度和高度应大于0"));
        return obj;
    }

    ReportBand band(const QJsonValue &value, int index) const
    {
        // Bands are numbered from 1 in messages; each object's place is appended to this one.
        const QString where = QStringLiteral("第%1个区段").arg(index + 1);
        if (!value.isObject())
            fail(where, QStringLiteral("区段应为 JSON 对象"));
        const QJsonObject o = value.toObject();
        ReportBand b;
        const QString type = text(o, "type", where);
        bool known = false;
        for (const Names &n : BandNames)
            if (type == QLatin1String(n.name)) {
                b.kind = n.band;
                known = true;
            }
        if (!known)
            fail(where, QStringLiteral("未知的区段类型“%1”").arg(type));
        // A band must have a height above zero.
        b.height = number(o, "height", 0, where, true);
        b.dataset = text(o, "dataset", where);
        if (b.kind == ReportBand::Kind::MasterData && b.dataset.isEmpty())
            fail(where, QStringLiteral("数据区段缺少“dataset”"));
        const QJsonValue objects = o.value(QLatin1String("objects"));
        if (!objects.isUndefined() && !objects.isArray())
            fail(where, QStringLiteral("“objects”应为数组"));
        // A missing "objects" converts to an empty array, so the band simply has no objects.
        const QJsonArray list = objects.toArray();
        for (int i = 0; i < list.size(); ++i)
            b.objects.append(object(list.at(i), where + QStringLiteral("第%1个对象").arg(i + 1)));
        return b;
    }

    // Checks run in order: JSON syntax (with the character offset), root object, format tag, page,
    // margins, font, then bands; the first failure throws, so nothing after it is read.
    ReportTemplate parse(const QByteArray &bytes) const
    {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        if (err.error != QJsonParseError::NoError)
            fail(QString(), QStringLiteral("第%1个字符处：%2").arg(err.offset).arg(err.errorString()));
        if (!doc.isObject())
            fail(QString(), QStringLiteral("内容不是报表模板"));
        const QJsonObject root = doc.object();
        if (root.value(QLatin1String("format")).toString() != FormatTag)
            fail(QString(), QStringLiteral("缺少格式标记“%1”").arg(FormatTag));

        ReportTemplate t;
        const QJsonValue pageValue = root.value(QLatin1String("page"));
        if (!pageValue.isObject())
            fail(QString(), QStringLiteral("缺少页面设置“page”"));
        const QJsonObject page = pageValue.toObject();
        const QString where = QStringLiteral("页面设置");
        t.page.width = number(page, "width", 0, where, true);
        // Height may be 0; the top and bottom margin check below applies only when
        // page.continuous() is false.
        t.page.height = number(page, "height", 0, where);
        const QJsonValue margins = page.value(QLatin1String("margins"));
        if (!margins.isUndefined()) {
            // A non-array converts to an empty array, so the size test covers both a wrong type
            // and a wrong count; each entry must then be a number of at least 0.
            const QJsonArray m = margins.toArray();
            if (!margins.isArray() || m.size() != 4)
                fail(where, QStringLiteral("“margins”应为四个数字（左、上、右、下）"));
            double v[4];
            for (int i = 0; i < 4; ++i) {
                if (!m.at(i).isDouble() || m.at(i).toDouble() < 0)
                    fail(where, QStringLiteral("“margins”应为四个不小于0的数字"));
                v[i] = m.at(i).toDouble();
            }
            t.page.margins = QMarginsF(v[0], v[1], v[2], v[3]);
        }
        if (t.contentWidth() <= 0)
            fail(where, QStringLiteral("左右边距超出了页面宽度"));
        if (!t.page.continuous() && t.page.height - t.page.margins.top() - t.page.margins.bottom() <= 0)
            fail(where, QStringLiteral("上下边距超出了页面高度"));

        const QString fontWhere = QStringLiteral("字体");
        // A missing "font" becomes an empty object, which keeps the template's default family and
        // size.
        const QJsonObject font = root.value(QLatin1String("font")).toObject();
        if (!text(font, "family", fontWhere).isEmpty())
            t.fontFamily = text(font, "family", fontWhere);
        t.fontSize = number(font, "size", t.fontSize, fontWhere, true);

        const QJsonValue bands = root.value(QLatin1String("bands"));
        if (!bands.isArray())
            fail(QString(), QStringLiteral("缺少区段列表“bands”"));
        const QJsonArray list = bands.toArray();
        for (int i = 0; i < list.size(); ++i)
            t.bands.append(band(list.at(i), i));
        return t;
    }

private:
    QString m_source;
};

// Writes only the fields the kind uses; omitted ones come back as the parser's defaults, e.g. a
// text object's lineWidth is written only with its frame, and wrap only when true.
QJsonObject objectJson(const ReportObject &obj)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), objectKindName(obj.kind));
    o.insert(QStringLiteral("x"), obj.x);
    o.insert(QStringLiteral("y"), obj.y);
    o.insert(QStringLiteral("w"), obj.w);
    o.insert(QStringLiteral("h"), obj.h);
    switch (obj.kind) {
    case ReportObject::Kind::Text:
        o.insert(QStringLiteral("text"), obj.text);
        o.insert(QStringLiteral("align"), QLatin1String(AlignNames[int(obj.align)]));
        if (obj.fontSize > 0)
            o.insert(QStringLiteral("fontSize"), obj.fontSize);
        if (obj.bold)
            o.insert(QStringLiteral("bold"), true);
        if (obj.frame) {
            o.insert(QStringLiteral("frame"), true);
            o.insert(QStringLiteral("lineWidth"), obj.lineWidth);
        }
        if (obj.wrap)
            o.insert(QStringLiteral("wrap"), true);
        break;
    case ReportObject::Kind::Line:
        o.insert(QStringLiteral("lineWidth"), obj.lineWidth);
        break;
    case ReportObject::Kind::Picture:
        if (!obj.file.isEmpty())
            o.insert(QStringLiteral("file"), obj.file);
        if (!obj.data.isEmpty())
            o.insert(QStringLiteral("data"), QString::fromLatin1(obj.data.toBase64()));
        break;
    case ReportObject::Kind::Barcode:
        o.insert(QStringLiteral("text"), obj.text);
        o.insert(QStringLiteral("showText"), obj.showText);
        if (obj.fontSize > 0)
            o.insert(QStringLiteral("fontSize"), obj.fontSize);
        break;
    }
    return o;
}

} // namespace

// Empty when the kind has no entry in the table.
QString bandKindName(ReportBand::Kind kind)
{
    for (const Names &n : BandNames)
        if (n.band == kind)
            return QLatin1String(n.name);
    return QString();
}

QString objectKindName(ReportObject::Kind kind)
{
    for (const ObjectNames &n : ObjectKinds)
        if (n.kind == kind)
            return QLatin1String(n.name);
    return QString();
}

// A missing file and an unreadable one give different messages; a directory fails the isFile test.
// folder is set to the file's absolute directory after a successful parse.
ReportTemplate ReportTemplate::load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw ReportError(QStringLiteral("报表模板文件不存在：%1").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("报表模板文件无法读取：%1\n%2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    ReportTemplate t = parse(file.readAll(), QDir::toNativeSeparators(path));
    t.folder = info.absolutePath();
    return t;
}

ReportTemplate ReportTemplate::parse(const QByteArray &text, const QString &source)
{
    return Parser(source).parse(text);
}

// Margins and font are always written, even when they hold defaults; each band always gets an
// "objects" array, possibly empty.
QByteArray ReportTemplate::toJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), FormatTag);
    root.insert(QStringLiteral("version"), 1);
    QJsonObject p;
    p.insert(QStringLiteral("width"), page.width);
    p.insert(QStringLiteral("height"), page.height);
    p.insert(QStringLiteral("margins"), QJsonArray{page.margins.left(), page.margins.top(), page.margins.right(),
                                                   page.margins.bottom()});
    root.insert(QStringLiteral("page"), p);
    root.insert(QStringLiteral("font"), QJsonObject{{QStringLiteral("family"), fontFamily},
                                                    {QStringLiteral("size"), fontSize}});
    QJsonArray list;
    for (const ReportBand &b : bands) {
        QJsonObject o;
        o.insert(QStringLiteral("type"), bandKindName(b.kind));
        o.insert(QStringLiteral("height"), b.height);
        if (!b.dataset.isEmpty())
            o.insert(QStringLiteral("dataset"), b.dataset);
        QJsonArray objects;
        for (const ReportObject &obj : b.objects)
            objects.append(objectJson(obj));
        o.insert(QStringLiteral("objects"), objects);
        list.append(o);
    }
    root.insert(QStringLiteral("bands"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// QSaveFile replaces the target only on commit, so a failed write leaves any existing file as it
// was; the message carries the native path and the file's error text.
bool ReportTemplate::save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("报表模板无法保存：%1\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

// The first band of that kind in list order, or null when there is none.
const ReportBand *ReportTemplate::band(ReportBand::Kind kind) const
{
    for (const ReportBand &b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}
