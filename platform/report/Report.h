#pragma once
// The report engine: a template, the variables and datasets it is filled with, the pages it
// makes (the report title first, then the page header that opens every page, the master
// data band repeated per row, paginated) and the ways out: preview, printer, PDF. This
// library lays out and paints (Qt Gui only); the preview window and the printers are widgets
// and Qt PrintSupport, in a library apart (ReportPrinting.h) that the program installs at
// start as the presenter at the end of this file.
// Text objects hold literal text with expressions in square brackets:
//   [name]               a variable (PAGE#, TOTALPAGES, DATE and TIME when not set); a value
//                        in single quotes is a text and prints without them ('O''Brien'
//                        prints O'Brien), any other value prints as it stands
//   [ds.field]           a field of the row being printed (outside the data band: the first row)
//   [SUM(ds.field)]      the sum over every row; [COUNT(ds)] the number of rows
//   [expr:0.00]          a number formatted with a FormatFloat pattern

#include "platform/report/ReportTemplate.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QWidget;
class TClientDataSet;

class Report
{
public:
    Report() = default;
    explicit Report(ReportTemplate t) : m_template(std::move(t)) {}

    // Loads a template file; false with the fault in errorString() (the template is then empty).
    bool loadFromFile(const QString &path);
    QString errorString() const { return m_error; }
    // What a printout of the report is called: the loaded template file's base name
    // ("report" for a template that came from no file).
    QString documentName() const;
    const ReportTemplate &reportTemplate() const { return m_template; }

    void setVariable(const QString &name, const QString &value) { m_variables.insert(name, value); }
    QString variable(const QString &name) const { return m_variables.value(name); }
    const QHash<QString, QString> &variables() const { return m_variables; }
    // The dataset stays the caller's and must outlive the report's use of it.
    void setDataSet(const QString &name, const TClientDataSet *dataSet) { m_datasets.insert(name, dataSet); }

    // Design mode (the editor's preview): unknown variables show as their expression and a
    // data band without its dataset shows once.
    void setDesignMode(bool on) { m_designMode = on; }

    // --- layout ---
    int pageCount() const;
    QSizeF pageSizeMm() const;   // the roll's length for a continuous page
    // The text an expression string gives for a row of the data band (-1: no row).
    QString expand(const QString &text, int row = -1, int page = 1) const;

    // The texts the page prints, object by object; the first page at or after `fromPage`
    // that prints `text` somewhere (case aside), or -1.
    QStringList pageTexts(int pageIndex) const;
    int findText(const QString &text, int fromPage = 0) const;

    // A prepared report: the template with its variables and the rows of its datasets, in
    // one file, to be opened and printed again later without the window that made it.
    // Loading a file that is not one leaves the report as it was and says why.
    bool savePrepared(const QString &path, QString *error = nullptr) const;
    bool loadPrepared(const QString &path, QString *error = nullptr);

    // --- output ---
    void paintPage(QPainter &painter, int pageIndex) const;   // device units from its resolution
    QImage renderPage(int pageIndex, double dotsPerMm = 4) const;
    bool exportPdf(const QString &path, QString *error = nullptr) const;

    // What the program calls: through the output hook when one is set, else through the
    // presenter installed at start. The preview (modal, from which the user prints) without a
    // parent opens over the application's active window; printNow prints to the system's
    // default printer, false with the reason when there is none.
    void showPreview(QWidget *parent = nullptr) const;
    bool printNow(QString *error = nullptr) const;

private:
    struct Placed
    {
        int band;      // index in the template's bands
        double y;      // mm from the page's top edge
        int row;       // data row for a master data band, else -1
    };
    using Page = QList<Placed>;
    QList<Page> layout() const;
    int rowCount(const ReportBand &band) const;
    QString expandWith(const QString &text, const QString &rowDataSet, int row, int page, int pages) const;
    QString evaluate(const QString &expr, const QString &rowDataSet, int row, int page, int pages) const;
    QString fieldText(const QString &ds, const QString &field, int row, const QString &pattern, bool *ok) const;
    void paintObject(QPainter &p, const ReportObject &obj, const QRectF &rect, const QString &text, double dpm) const;

    ReportTemplate m_template;
    QString m_name;
    QHash<QString, QString> m_variables;
    QHash<QString, const TClientDataSet *> m_datasets;
    QList<std::shared_ptr<const TClientDataSet>> m_owned;   // the rows of a loaded prepared report
    QString m_error;
    bool m_designMode = false;
};

// The output seam for tests: when set, showPreview and printNow hand the report to the hook
// instead (the hook's result is printNow's). Returns the previous hook; empty restores.
enum class ReportOutput { Preview, Print };
using ReportOutputHook = std::function<bool(const Report &report, ReportOutput kind)>;
ReportOutputHook setReportOutputHook(ReportOutputHook hook);

namespace ReportText {
inline const QString NoPrinter = QStringLiteral("没有可用的打印机");
}

// The preview window and the printers, installed at start (InstallReportOutput). Without a
// presenter (a program with no windows) a preview shows nothing and printNow fails with
// ReportText::NoPrinter, as on a machine without a printer. Returns the previous presenter.
struct ReportPresenter
{
    std::function<void(const Report &report, QWidget *parent)> preview;
    std::function<bool(const Report &report, QString *error)> print;
};
ReportPresenter setReportPresenter(ReportPresenter presenter);
