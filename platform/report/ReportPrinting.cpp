/*
 * Connects the report engine to Qt print support: InstallReportOutput registers a preview callback
 * and a direct-print callback with setReportPresenter. Both paths end in printReport, which sizes
 * the printer to the report's page with no margins and paints each page through Report::paintPage.
 * previewReport prepares a high-resolution printer with the document name and a suggested PDF
 * file, then runs ReportPreview modally on it.
 */
#include "platform/report/ReportPrinting.h"

#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace {

void fitPrinter(const Report &report, QPrinter &printer)
{
    // Full-page mode with zero margins puts the painter's origin at the sheet's corner, so report
    // positions land where the template places them; ExactMatch keeps the report's size as a
    // custom size instead of rounding it to a nearby standard paper.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(report.pageSizeMm(), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

void InstallReportOutput()
{
    setReportPresenter({[](const Report &report, QWidget *parent) {
                            // Without a parent, the active window becomes the owner of the modal
                            // preview.
                            previewReport(report, parent ? parent : QApplication::activeWindow());
                        },
                        [](const Report &report, QString *error) { return printReportToDefault(report, error); }});
}

bool printReport(const Report &report, QPrinter &printer, QString *error)
{
    fitPrinter(report, printer);
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("打印机无法打开：%1").arg(printer.printerName());
        return false;
    }
    const int pages = report.pageCount();
    // newPage is called only between pages, so no blank sheet comes first; a report with zero
    // pages opens and closes the painter and still returns true.
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        report.paintPage(p, i);
    }
    p.end();
    return true;
}

bool printReportToDefault(const Report &report, QString *error)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (error)
            *error = ReportText::NoPrinter;
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    return printReport(report, printer, error);
}

void previewReport(const Report &report, QWidget *parent)
{
    // The printer lives on this stack frame; ReportPreview keeps a reference to it, which stays
    // valid because exec() returns only when the dialog closes.
    QPrinter printer(QPrinter::HighResolution);
    fitPrinter(report, printer);
    printer.setDocName(report.documentName());
    offerPrintFile(printer, report.documentName());
    ReportPreview dialog(report, printer, parent);
    dialog.exec();
}

QString defaultPrintFile(const QString &name, const QDateTime &at)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents location is unknown or cannot be created.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(name, at.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

void offerPrintFile(QPrinter &printer, const QString &name)
{
    // A file name that is already set is left alone.
    if (!printer.outputFileName().isEmpty())
        return;
    const bool toPrinter = printer.outputFormat() == QPrinter::NativeFormat;
    const QString printerName = printer.printerName();
    // A ".pdf" name turns the printer into a PDF writer; one that printed on paper goes
    // back to its printer and keeps the name for the dialog, which clears it again when
    // a printer is chosen there.
    printer.setOutputFileName(defaultPrintFile(name, QDateTime::currentDateTime()));
    if (toPrinter) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(printerName);
    }
}
