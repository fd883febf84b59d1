/*
 * Shows a report in a maximized modal preview whose toolbar drives zoom, paging, page set-up,
 * printing, find, opening and saving a prepared report, and PDF export. The preview widget
 * repaints by emitting paintRequested, which is answered by printReport on the printer it hands
 * over, so the pages shown are the preview's own Report value. File paths and search text come
 * from two process-wide prompt functions when they are set, and from standard Qt dialogs
 * otherwise. The file work runs through fileStep, which turns an engine failure into a warning
 * message.
 */
#include "platform/report/ReportPreview.h"

#include "platform/msg/Msg.h"
#include "platform/report/ReportPrinting.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Caption is both the window title and the title of every warning shown by warn.
const QString Caption = QStringLiteral("打印预览");

// Function-local statics, so one prompt is shared by every preview; an empty function means the
// standard dialog is used.
ReportPreview::FilePrompt &filePrompt()
{
    static ReportPreview::FilePrompt prompt;
    return prompt;
}

ReportPreview::TextPrompt &textPrompt()
{
    static ReportPreview::TextPrompt prompt;
    return prompt;
}

// Adds the suffix only when a path was chosen and does not already end with it, ignoring case:
// "sale" becomes "sale.pdf", "sale.PDF" stays as it is, and an empty path stays empty.
QString withSuffix(QString path, const QString &suffix)
{
    if (!path.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    return path;
}
} // namespace

// std::exchange installs the new prompt and hands back the old one, so a caller can put the
// previous prompt back afterwards.
ReportPreview::FilePrompt ReportPreview::setFilePrompt(FilePrompt prompt)
{
    return std::exchange(filePrompt(), std::move(prompt));
}

ReportPreview::TextPrompt ReportPreview::setTextPrompt(TextPrompt prompt)
{
    return std::exchange(textPrompt(), std::move(prompt));
}

ReportPreview::ReportPreview(const Report &report, QPrinter &printer, QWidget *parent)
    : QDialog(parent), m_report(report), m_printer(printer)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(Caption);
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    // The view paints on the caller's printer, which must outlive the dialog because ReportPreview
    // keeps only a reference to it.
    m_view = new QPrintPreviewWidget(&m_printer, this);
    layout->addWidget(m_view, 1);
    // Each repaint sends the whole report through printReport, which also sets the printer to the
    // report's page size again.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *target) { printReport(m_report, *target); });

    // Through lambdas, each zoom step calls zoomIn or zoomOut with the widget's default factor
    // instead of receiving the action's arguments.
    bar->addAction(QStringLiteral("放大"), m_view, [this] { m_view->zoomIn(); });
    bar->addAction(QStringLiteral("缩小"), m_view, [this] { m_view->zoomOut(); });
    bar->addAction(QStringLiteral("适合宽度"), m_view, &QPrintPreviewWidget::fitToWidth);
    bar->addAction(QStringLiteral("整页"), m_view, &QPrintPreviewWidget::fitInView);
    bar->addSeparator();
    bar->addAction(QStringLiteral("首页"), this, [this] { showPage(0); });
    // Paging goes through showPage, which ignores out-of-range indexes, so Previous on the first
    // page and Next on the last do nothing.
    bar->addAction(QStringLiteral("上一页"), this, [this] { showPage(currentPage() - 1); });
    m_pageLabel = new QLabel(this);
    bar->addWidget(m_pageLabel);
    bar->addAction(QStringLiteral("下一页"), this, [this] { showPage(currentPage() + 1); });
    bar->addAction(QStringLiteral("末页"), this, [this] { showPage(pageCount() - 1); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("查找"), this, [this] {
        // The last searched text is offered as the starting value; an empty answer, which includes
        // a cancelled dialog, searches for nothing.
        const QString text = textPrompt() ? textPrompt()(this, m_lastFind)
                                          : QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容："),
                                                                  QLineEdit::Normal, m_lastFind);
        if (!text.isEmpty())
            find(text);
    });
    bar->addAction(QStringLiteral("页面设置"), this, [this] {
        // The set-up dialog edits m_printer in place; only an accepted dialog repaints the
        // preview.
        QPageSetupDialog setup(&m_printer, this);
        if (setup.exec() == QDialog::Accepted)
            refresh();
    });
    bar->addAction(QStringLiteral("打印"), this, [this] {
        QPrintDialog dialog(&m_printer, this);
        if (dialog.exec() == QDialog::Accepted)
            printReport(m_report, m_printer);
    });
    bar->addSeparator();
    bar->addAction(QStringLiteral("打开"), this, [this] {
        const QString path = askFile(QStringLiteral("打开报表"), QStringLiteral("报表文件 (*.qzp)"), false);
        if (!path.isEmpty())
            openFrom(path);
    });
    bar->addAction(QStringLiteral("保存"), this, [this] {
        const QString path = askFile(QStringLiteral("保存报表"), QStringLiteral("报表文件 (*.qzp)"), true);
        // Save and export append their suffix when it is missing; open uses the chosen path as it
        // is.
        if (!path.isEmpty())
            saveTo(withSuffix(path, QStringLiteral(".qzp")));
    });
    bar->addAction(QStringLiteral("导出PDF"), this, [this] {
        const QString path = askFile(QStringLiteral("导出PDF"), QStringLiteral("PDF 文件 (*.pdf)"), true);
        if (!path.isEmpty())
            exportTo(withSuffix(path, QStringLiteral(".pdf")));
    });
    bar->addSeparator();
    bar->addAction(QStringLiteral("关闭"), this, &QDialog::reject);
    // Keeps the 1-based "page / pages" label in step with the view after it changes.
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, [this] {
        m_pageLabel->setText(QStringLiteral(" %1 / %2 ").arg(currentPage() + 1).arg(pageCount()));
    });
    refresh();
}

ReportPreview::~ReportPreview() = default;

QAction *ReportPreview::action(const QString &caption) const
{
    // Searches the first toolbar child, the one the constructor builds, for an exact caption
    // match; null when no action has that text.
    for (QAction *a : findChild<QToolBar *>()->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// QPrintPreviewWidget counts pages from 1, this class from 0.
int ReportPreview::currentPage() const { return m_view->currentPage() - 1; }

// The count comes from the report, not from the view.
int ReportPreview::pageCount() const { return m_report.pageCount(); }

void ReportPreview::showPage(int pageIndex)
{
    // Example: with 3 pages, showPage(2) sets view page 3, while showPage(3) or showPage(-1) is
    // ignored.
    if (pageIndex >= 0 && pageIndex < pageCount())
        m_view->setCurrentPage(pageIndex + 1);
}

void ReportPreview::refresh()
{
    m_view->updatePreview();
    // Setting the label here as well shows the count right after a refresh, e.g. " 1 / 3 " on the
    // first of three pages.
    m_pageLabel->setText(QStringLiteral(" %1 / %2 ").arg(currentPage() + 1).arg(pageCount()));
}

QString ReportPreview::askFile(const QString &caption, const QString &filter, bool save)
{
    // A set prompt replaces both the open and the save dialog; the save flag tells it which one is
    // wanted.
    if (filePrompt())
        return filePrompt()(this, caption, filter, save);
    return save ? QFileDialog::getSaveFileName(this, caption, QDir::homePath(), filter)
                : QFileDialog::getOpenFileName(this, caption, QDir::homePath(), filter);
}

void ReportPreview::warn(const QString &text) const
{
    Msg::show({Caption, text, Msg::Icon::Warning, {Msg::Button::Ok}, Msg::Button::Ok});
}

// Runs one file step of the engine; a failure is shown with the engine's reason.
bool ReportPreview::fileStep(const std::function<bool(QString *)> &step)
{
    // The step fills why only when it fails; the warning shows whatever the engine put there.
    QString why;
    if (step(&why))
        return true;
    warn(why);
    return false;
}

bool ReportPreview::exportTo(const QString &path)
{
    return fileStep([&](QString *why) { return m_report.exportPdf(path, why); });
}

bool ReportPreview::saveTo(const QString &path)
{
    return fileStep([&](QString *why) { return m_report.savePrepared(path, why); });
}

bool ReportPreview::openFrom(const QString &path)
{
    if (!fileStep([&](QString *why) { return m_report.loadPrepared(path, why); }))
        return false;
    // The old search state refers to the previous report's pages, so it is cleared before the new
    // report is shown from page one.
    m_lastFind.clear();
    m_lastFound = -1;
    refresh();
    showPage(0);
    return true;
}

int ReportPreview::find(const QString &text)
{
    // Repeating the text, in any letter case, after a hit continues after that page; otherwise the
    // search starts at the page in front. Example: "Total" found on page 2, then asking "total"
    // again searches from page 3.
    const bool again = text.compare(m_lastFind, Qt::CaseInsensitive) == 0 && m_lastFound >= 0;
    const int from = again ? m_lastFound + 1 : currentPage();
    // qMax keeps the start at 0 when currentPage gives -1.
    const int page = m_report.findText(text, qMax(0, from));
    m_lastFind = text;
    // A miss stores -1, so the next search starts from the page in front again.
    m_lastFound = page;
    if (page < 0) {
        warn(QStringLiteral("没有找到“%1”。").arg(text));
        return -1;
    }
    showPage(page);
    return page;
}
