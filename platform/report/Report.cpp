// The report layer: templates of our own format, rendered onto QPainter.

#include "platform/report/Report.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/Code128.h"
#include "platform/text/TextFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <utility>

namespace {

ReportOutputHook &outputHook()
{
    static ReportOutputHook hook;
    return hook;
}

ReportPresenter &installedPresenter()
{
    static ReportPresenter presenter;
    return presenter;
}

bool isFlowBand(const ReportBand &b)
{
    return b.kind != ReportBand::Kind::PageHeader && b.kind != ReportBand::Kind::PageFooter;
}

int bandIndex(const ReportTemplate &t, ReportBand::Kind kind)
{
    for (int i = 0; i < t.bands.size(); ++i)
        if (t.bands.at(i).kind == kind)
            return i;
    return -1;
}

QString applyPattern(const QString &value, const QString &pattern)
{
    if (pattern.isEmpty())
        return value;
    bool ok = false;
    const double d = value.trimmed().toDouble(&ok);
    return ok ? TextFormat::formatFloat(pattern, d) : value;
}

// A variable holds an expression: a text in single quotes (a quote inside written twice) is
// that text; any other value, a number above all, prints as it stands.
QString variableText(const QString &value)
{
    if (value.size() < 2 || !value.startsWith(QLatin1Char('\'')) || !value.endsWith(QLatin1Char('\'')))
        return value;
    QString text = value.mid(1, value.size() - 2);
    text.replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}

int alignFlags(ReportObject::HAlign a)
{
    switch (a) {
    case ReportObject::HAlign::Center:
        return Qt::AlignHCenter;
    case ReportObject::HAlign::Right:
        return Qt::AlignRight;
    case ReportObject::HAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

ReportOutputHook setReportOutputHook(ReportOutputHook hook)
{
    ReportOutputHook previous = std::move(outputHook());
    outputHook() = std::move(hook);
    return previous;
}

bool Report::loadFromFile(const QString &path)
{
    m_name = QFileInfo(path).completeBaseName();
    try {
        m_template = ReportTemplate::load(path);
        m_error.clear();
        return true;
    } catch (const ReportError &e) {
        m_template = ReportTemplate();
        m_template.bands.clear();
        m_error = e.message();
        return false;
    }
}

int Report::rowCount(const ReportBand &band) const
{
    if (band.kind != ReportBand::Kind::MasterData)
        return 1;
    const TClientDataSet *ds = m_datasets.value(band.dataset);
    if (!ds || !ds->Active())
        return m_designMode ? 1 : 0;
    return ds->RecordCount();
}

QList<Report::Page> Report::layout() const
{
    const ReportTemplate &t = m_template;
    const int header = bandIndex(t, ReportBand::Kind::PageHeader);
    const int footer = bandIndex(t, ReportBand::Kind::PageFooter);
    const double footerH = footer >= 0 ? t.bands.at(footer).height : 0;
    const double top = t.page.margins.top();
    const double limit = t.page.continuous() ? 1e12 : t.page.height - t.page.margins.bottom() - footerH;

    QList<Page> pages;
    double y = 0;
    bool pageHasFlow = false;
    auto putHeader = [&] {
        if (header >= 0) {
            pages.last().append({header, y, -1});
            y += t.bands.at(header).height;
        }
    };
    auto startPage = [&] {
        pages.append(Page());
        y = top;
        pageHasFlow = false;
        putHeader();
    };
    auto endPage = [&] {
        if (footer >= 0)
            pages.last().append({footer, t.page.continuous() ? y : limit, -1});
    };
    auto place = [&](int b, int row) {
        const ReportBand &band = t.bands.at(b);
        // A band taller than an empty page still goes on one, so pagination always ends.
        if (pageHasFlow && y + band.height > limit + 1e-9) {
            endPage();
            startPage();
        }
        pages.last().append({b, y, row});
        y += band.height;
        pageHasFlow = true;
    };

    // The report's title opens the first page, above the page header that every page
    // repeats (the column heads under the title).
    pages.append(Page());
    y = top;
    for (int b = 0; b < t.bands.size(); ++b)
        if (t.bands.at(b).kind == ReportBand::Kind::ReportTitle)
            place(b, -1);
    if (pages.size() == 1)
        putHeader();
    for (int b = 0; b < t.bands.size(); ++b) {
        const ReportBand &band = t.bands.at(b);
        if (!isFlowBand(band) || band.kind == ReportBand::Kind::ReportTitle)
            continue;
        const int rows = rowCount(band);
        for (int r = 0; r < rows; ++r)
            place(b, band.kind == ReportBand::Kind::MasterData ? r : -1);
    }
    endPage();
    return pages;
}

int Report::pageCount() const
{
    return int(layout().size());
}

QSizeF Report::pageSizeMm() const
{
    const ReportTemplate &t = m_template;
    if (!t.page.continuous())
        return QSizeF(t.page.width, t.page.height);
    double bottom = t.page.margins.top();
    // Kept in a variable: a range-for over a part of the returned temporary would read it freed.
    const QList<Page> pages = layout();
    for (const Placed &p : pages.constFirst())
        bottom = std::max(bottom, p.y + t.bands.at(p.band).height);
    return QSizeF(t.page.width, bottom + t.page.margins.bottom());
}

QString Report::fieldText(const QString &dsName, const QString &field, int row, const QString &pattern, bool *ok) const
{
    *ok = false;
    const TClientDataSet *ds = m_datasets.value(dsName);
    if (!ds || !ds->Active())
        return QString();
    const int col = ds->FieldIndex(field);
    if (col < 0)
        return QString();
    *ok = true;
    if (row < 0 || row >= ds->RecordCount())
        return QString();
    if (!pattern.isEmpty() && !ds->IsNullAt(row, col)) {
        const FieldType type = ds->FieldDefAt(col).type;
        if (type == FieldType::Currency)
            return TextFormat::formatCurrency(pattern, ds->CurrencyAt(row, col));
        if (type == FieldType::Integer || type == FieldType::SmallInt || type == FieldType::Float)
            return TextFormat::formatFloat(pattern, ds->NumberAt(row, col));
    }
    return applyPattern(ds->TextAt(row, col), pattern);
}

QString Report::evaluate(const QString &exprIn, const QString &rowDataSet, int row, int page, int pages) const
{
    QString expr = exprIn.trimmed();
    QString pattern;
    const int colon = expr.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        pattern = expr.mid(colon + 1).trimmed();
        expr = expr.left(colon).trimmed();
    }
    const QString unknown = m_designMode ? QLatin1Char('[') + exprIn + QLatin1Char(']') : QString();

    static const QRegularExpression aggregate(QStringLiteral("^(SUM|COUNT)\\s*\\(\\s*([^)]*?)\\s*\\)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = aggregate.match(expr);
    if (m.hasMatch()) {
        const QString arg = m.captured(2);
        const bool isSum = m.captured(1).compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0;
        const QString dsName = isSum ? arg.section(QLatin1Char('.'), 0, 0) : arg;
        const TClientDataSet *ds = m_datasets.value(dsName);
        if (!ds || !ds->Active())
            return unknown;
        if (!isSum)
            return applyPattern(QString::number(ds->RecordCount()), pattern);
        const int col = ds->FieldIndex(arg.section(QLatin1Char('.'), 1));
        if (col < 0)
            return unknown;
        if (ds->FieldDefAt(col).type == FieldType::Currency) {
            Currency sum;
            for (int r = 0; r < ds->RecordCount(); ++r)
                sum += ds->CurrencyAt(r, col);
            return pattern.isEmpty() ? TextFormat::currToStr(sum) : TextFormat::formatCurrency(pattern, sum);
        }
        double sum = 0;
        for (int r = 0; r < ds->RecordCount(); ++r)
            sum += ds->NumberAt(r, col);
        return pattern.isEmpty() ? TextFormat::floatToStr(sum) : TextFormat::formatFloat(pattern, sum);
    }

    const auto var = m_variables.constFind(expr);
    if (var != m_variables.constEnd())
        return applyPattern(variableText(*var), pattern);

    const int dot = expr.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString ds = expr.left(dot);
        bool ok = false;
        const QString text = fieldText(ds, expr.mid(dot + 1), ds == rowDataSet ? row : 0, pattern, &ok);
        return ok ? text : unknown;
    }

    if (expr.compare(QLatin1String("PAGE#"), Qt::CaseInsensitive) == 0)
        return QString::number(page);
    if (expr.compare(QLatin1String("TOTALPAGES"), Qt::CaseInsensitive) == 0)
        return QString::number(pages);
    if (expr.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
        return TextFormat::dateText(QDate::currentDate());
    if (expr.compare(QLatin1String("TIME"), Qt::CaseInsensitive) == 0)
        return TextFormat::timeText(QTime::currentTime());
    return unknown;
}

QString Report::expand(const QString &text, int row, int page) const
{
    const int data = bandIndex(m_template, ReportBand::Kind::MasterData);
    const QString rowDataSet = data >= 0 ? m_template.bands.at(data).dataset : QString();
    return expandWith(text, rowDataSet, row < 0 ? 0 : row, page, std::max(page, 1));
}

QString Report::expandWith(const QString &text, const QString &rowDataSet, int row, int page, int pages) const
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), i);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
        if (open < 0 || close < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, open - i);
        out += evaluate(text.mid(open + 1, close - open - 1), rowDataSet, row, page, pages);
        i = close + 1;
    }
    return out;
}

void Report::paintObject(QPainter &p, const ReportObject &obj, const QRectF &r, const QString &text, double dpm) const
{
    const double pen = std::max(1.0, obj.lineWidth * dpm);
    QFont font(m_template.fontFamily);
    font.setPointSizeF(obj.fontSize > 0 ? obj.fontSize : m_template.fontSize);
    font.setBold(obj.bold);

    switch (obj.kind) {
    case ReportObject::Kind::Text: {
        p.setFont(font);
        p.setPen(QPen(Qt::black, pen));
        const int flags = alignFlags(obj.align) | Qt::AlignVCenter | (obj.wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
        p.drawText(r, flags, text);
        if (obj.frame)
            p.drawRect(r);
        break;
    }
    case ReportObject::Kind::Line:
        p.setPen(QPen(Qt::black, pen));
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ReportObject::Kind::Picture: {
        QImage image;
        if (!obj.data.isEmpty())
            image.loadFromData(obj.data);
        else
            image.load(QDir(m_template.folder).absoluteFilePath(obj.file));
        if (image.isNull())
            break;   // a missing picture leaves its place empty; the report goes on
        const QSizeF fitted = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        const QRectF target(r.center().x() - fitted.width() / 2, r.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.drawImage(target, image);
        break;
    }
    case ReportObject::Kind::Barcode: {
        const QList<int> widths = Code128::modules(Code128::encode(text));
        QRectF bars = r;
        if (obj.showText) {
            bars.setHeight(r.height() * 0.7);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRectF(r.left(), bars.bottom(), r.width(), r.height() - bars.height()),
                       Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        if (widths.isEmpty())
            break;
        int total = 20;   // quiet zone of ten modules on each side
        for (int w : widths)
            total += w;
        const double module = r.width() / total;
        double x = r.left() + 10 * module;
        for (int i = 0; i < widths.size(); ++i) {
            const double w = widths.at(i) * module;
            if (i % 2 == 0)
                p.fillRect(QRectF(x, bars.top(), w, bars.height()), Qt::black);
            x += w;
        }
        break;
    }
    }
}

void Report::paintPage(QPainter &painter, int pageIndex) const
{
    const QList<Page> pages = layout();
    if (pageIndex < 0 || pageIndex >= pages.size())
        return;
    const double dpm = painter.device()->logicalDpiX() / 25.4;
    const double dpmY = painter.device()->logicalDpiY() / 25.4;
    const double left = m_template.page.margins.left();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Placed &placed : pages.at(pageIndex)) {
        const ReportBand &band = m_template.bands.at(placed.band);
        const QString rowDs = band.kind == ReportBand::Kind::MasterData ? band.dataset : QString();
        for (const ReportObject &obj : band.objects) {
            const QRectF rect((left + obj.x) * dpm, (placed.y + obj.y) * dpmY, obj.w * dpm, obj.h * dpmY);
            // Expressions of a data band read its row; elsewhere the first row.
            QString text;
            if (obj.kind == ReportObject::Kind::Text || obj.kind == ReportObject::Kind::Barcode)
                text = expandWith(obj.text, rowDs, placed.row < 0 ? 0 : placed.row, pageIndex + 1, int(pages.size()));
            paintObject(painter, obj, rect, text, dpm);
        }
    }
    painter.restore();
}

QStringList Report::pageTexts(int pageIndex) const
{
    const QList<Page> pages = layout();
    QStringList texts;
    if (pageIndex < 0 || pageIndex >= pages.size())
        return texts;
    for (const Placed &placed : pages.at(pageIndex)) {
        const ReportBand &band = m_template.bands.at(placed.band);
        const QString rowDs = band.kind == ReportBand::Kind::MasterData ? band.dataset : QString();
        for (const ReportObject &obj : band.objects)
            if (obj.kind == ReportObject::Kind::Text || obj.kind == ReportObject::Kind::Barcode)
                texts << expandWith(obj.text, rowDs, placed.row < 0 ? 0 : placed.row, pageIndex + 1, int(pages.size()));
    }
    return texts;
}

int Report::findText(const QString &text, int fromPage) const
{
    if (text.isEmpty())
        return -1;
    const int pages = pageCount();
    for (int page = qMax(0, fromPage); page < pages; ++page)
        for (const QString &printed : pageTexts(page))
            if (printed.contains(text, Qt::CaseInsensitive))
                return page;
    return -1;
}

namespace {
const QString PreparedTag = QStringLiteral("qzorin-prepared-report");

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}
} // namespace

bool Report::savePrepared(const QString &path, QString *error) const
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), PreparedTag);
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("name"), documentName());
    root.insert(QStringLiteral("template"), QJsonDocument::fromJson(m_template.toJson()).object());
    QJsonObject variables;
    for (auto it = m_variables.constBegin(); it != m_variables.constEnd(); ++it)
        variables.insert(it.key(), it.value());
    root.insert(QStringLiteral("variables"), variables);
    QJsonObject datasets;
    for (auto it = m_datasets.constBegin(); it != m_datasets.constEnd(); ++it)
        if (it.value() && it.value()->Active())
            datasets.insert(it.key(), QString::fromLatin1(it.value()->Data().toBase64()));
    root.insert(QStringLiteral("datasets"), datasets);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(root).toJson()) < 0 || !file.flush())
        return fail(error, QStringLiteral("无法写入文件：%1\n%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return true;
}

bool Report::loadPrepared(const QString &path, QString *error)
{
    const QString where = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("无法读取文件：%1\n%2").arg(where, file.errorString()));
    QJsonParseError parsed;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &parsed).object();
    if (parsed.error != QJsonParseError::NoError || root.value(QStringLiteral("format")).toString() != PreparedTag
        || root.value(QStringLiteral("version")).toInt() != 1 || !root.value(QStringLiteral("template")).isObject())
        return fail(error, QStringLiteral("不是保存的报表文件：%1").arg(where));
    try {
        ReportTemplate t = ReportTemplate::parse(QJsonDocument(root.value(QStringLiteral("template")).toObject()).toJson(), where);
        t.folder = QFileInfo(path).absolutePath();
        QHash<QString, QString> variables;
        const QJsonObject vars = root.value(QStringLiteral("variables")).toObject();
        for (auto it = vars.constBegin(); it != vars.constEnd(); ++it)
            variables.insert(it.key(), it.value().toString());
        QHash<QString, const TClientDataSet *> links;
        QList<std::shared_ptr<const TClientDataSet>> owned;
        const QJsonObject datasets = root.value(QStringLiteral("datasets")).toObject();
        for (auto it = datasets.constBegin(); it != datasets.constEnd(); ++it) {
            auto rows = std::make_shared<TClientDataSet>();
            rows->SetData(QByteArray::fromBase64(it.value().toString().toLatin1()));
            links.insert(it.key(), rows.get());
            owned << rows;
        }
        m_template = std::move(t);
        m_variables = std::move(variables);
        m_datasets = std::move(links);
        m_owned = std::move(owned);
        m_name = root.value(QStringLiteral("name")).toString();
    } catch (const PlatformError &e) {
        return fail(error, QStringLiteral("保存的报表文件已损坏：%1\n%2").arg(where, e.message()));
    }
    return true;
}

QImage Report::renderPage(int pageIndex, double dotsPerMm) const
{
    const QSizeF mm = pageSizeMm();
    QImage image(QSize(qCeil(mm.width() * dotsPerMm), qCeil(mm.height() * dotsPerMm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    image.fill(Qt::white);
    QPainter p(&image);
    paintPage(p, pageIndex);
    return image;
}

bool Report::exportPdf(const QString &path, QString *error) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(300);
    writer.setPageSize(QPageSize(pageSizeMm(), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter p(&writer);
    const int pages = pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        paintPage(p, i);
    }
    p.end();
    file.close();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

QString Report::documentName() const
{
    return m_name.isEmpty() ? QStringLiteral("report") : m_name;
}

ReportPresenter setReportPresenter(ReportPresenter presenter)
{
    return std::exchange(installedPresenter(), std::move(presenter));
}

void Report::showPreview(QWidget *parent) const
{
    if (outputHook()) {
        outputHook()(*this, ReportOutput::Preview);
        return;
    }
    if (installedPresenter().preview)
        installedPresenter().preview(*this, parent);
}

bool Report::printNow(QString *error) const
{
    if (outputHook())
        return outputHook()(*this, ReportOutput::Print);
    if (installedPresenter().print)
        return installedPresenter().print(*this, error);
    if (error)
        *error = ReportText::NoPrinter;
    return false;
}
