#include "platform/widgets/GridPrint.h"

#include "platform/widgets/HouseGrid.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

QString gridPageFooter(int page, int pages, const QDateTime &printedAt)
{
    return QStringLiteral("第%1页/共%2页     打印时间：%3")
        .arg(page)
        .arg(pages)
        .arg(printedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

namespace {
QFont printFont(int points, bool bold = false)
{
    QFont f(QStringLiteral("SimSun"), points);
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    f.setBold(bold);
    return f;
}

struct PrintColumn
{
    int column;
    int field;
    double x;
    double width;
    bool right;
};
} // namespace

int renderGrid(const HouseGrid &grid, const QString &title, QPrinter &printer)
{
    const TClientDataSet *ds = grid.dataSet();
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double pageW = page.width(), pageH = page.height();

    // Fit the visible columns to the page width in proportion to their widths.
    QList<PrintColumn> cols;
    double total = 0;
    for (int i = 0; i < grid.gridColumnCount(); ++i) {
        const int f = grid.fieldOf(i);
        if (f < 0 || !grid.gridColumn(i).visible)
            continue;
        const FieldType t = ds->FieldDefAt(f).type;
        const bool right = t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Float
            || t == FieldType::Currency;
        cols.append(PrintColumn{i, f, total, double(grid.gridColumn(i).width), right});
        total += grid.gridColumn(i).width;
    }
    const QFont body = printFont(9), head = printFont(9, true), big = printFont(14, true);
    const double rowH = QFontMetrics(body, &printer).height() * 1.5;
    // Dates with times keep room for the whole text; the other columns share the rest.
    const double timeW = QFontMetricsF(body, &printer).horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + rowH * 0.4;
    double timed = 0, others = 0;
    for (PrintColumn &c : cols) {
        const bool time = total > 0 && grid.holdsDatesWithTimes(c.column) && c.width * pageW / total < timeW;
        if (time)
            c.width = -1;   // marked: fixed below
        (time ? timed : others) += time ? timeW : c.width;
    }
    const double k = others > 0 ? qMax(0.0, pageW - timed) / others : 1;
    double x = 0;
    for (PrintColumn &c : cols) {
        c.width = c.width < 0 ? timeW : c.width * k;
        c.x = x;
        x += c.width;
    }
    const double titleH = title.isEmpty() ? 0 : QFontMetrics(big, &printer).height() * 2;
    const double footH = rowH * 2;   // the page footer and an empty line
    QList<int> shown;   // the rows the filter row leaves
    for (int r = 0; ds && ds->Active() && r < ds->RecordCount(); ++r)
        if (!grid.isRowHidden(r))
            shown << r;
    const int rows = int(shown.size());
    const bool sums = grid.footerVisible();
    const int lines = rows + (sums ? 1 : 0);
    const int perPage = qMax(1, int((pageH - titleH - rowH - footH) / rowH));
    const int pages = qMax(1, (lines + perPage - 1) / perPage);
    const QDateTime printedAt = QDateTime::currentDateTime();

    auto drawRow = [&](double y, auto textOf, const QFont &font) {
        p.setFont(font);
        for (const PrintColumn &c : cols) {
            const QRectF cell(c.x, y, c.width, rowH);
            p.drawRect(cell);
            const QRectF inner = cell.adjusted(rowH * 0.15, 0, -rowH * 0.15, 0);
            const QString text = p.fontMetrics().elidedText(textOf(c), Qt::ElideRight, int(inner.width()));
            p.drawText(inner, int((c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter), text);
        }
    };

    int line = 0;
    for (int pg = 1; pg <= pages; ++pg) {
        if (pg > 1)
            printer.newPage();
        double y = 0;
        if (!title.isEmpty()) {
            p.setFont(big);
            p.drawText(QRectF(0, 0, pageW, titleH), Qt::AlignCenter, title);
            y = titleH;
        }
        drawRow(y, [&](const PrintColumn &c) { return grid.columnTitle(c.column); }, head);
        y += rowH;
        for (int n = 0; n < perPage && line < lines; ++n, ++line, y += rowH) {
            if (line < rows)
                drawRow(y, [&](const PrintColumn &c) { return grid.dataModel()->displayText(shown[line], c.field); }, body);
            else
                drawRow(y, [&](const PrintColumn &c) { return grid.footerValue(c.column); }, head);
        }
        p.setFont(body);
        p.drawText(QRectF(0, pageH - footH, pageW, rowH), Qt::AlignCenter, gridPageFooter(pg, pages, printedAt));
    }
    p.end();
    return pages;
}

bool printGridToPdf(const HouseGrid &grid, const QString &title, const QString &path, QString *error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    if (renderGrid(grid, title, printer) == 0 || !QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

void previewGrid(const HouseGrid &grid, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *target) { renderGrid(grid, title, *target); });
    dialog.exec();
}
