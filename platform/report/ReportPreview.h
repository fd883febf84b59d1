#pragma once
// The preview of a report, from which the user prints: zoom, paging, page set-up, print,
// find, open and save of a prepared report, and export to PDF. The file and text choices go
// through overridable prompts so that every action can be driven without a dialog.

#include "platform/report/Report.h"

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;

class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(const Report &report, QPrinter &printer, QWidget *parent = nullptr);
    ~ReportPreview() override;

    const Report &report() const { return m_report; }
    QPrinter *printer() const { return &m_printer; }
    int currentPage() const;   // 0-based
    int pageCount() const;
    void showPage(int pageIndex);
    QAction *action(const QString &caption) const;   // by its caption, e.g. "导出PDF"

    // The actions without their dialogs: false (or -1) with the reason shown in a message.
    bool exportTo(const QString &path);
    bool saveTo(const QString &path);
    bool openFrom(const QString &path);
    // Shows the next page, from the one in front, that prints `text`; -1 and a message when
    // there is none. Asking again for the same text goes on after the page it found.
    int find(const QString &text);

    // The prompts: a file to write or read (empty: cancelled) and the text to find.
    using FilePrompt = std::function<QString(QWidget *parent, const QString &caption, const QString &filter, bool save)>;
    using TextPrompt = std::function<QString(QWidget *parent, const QString &last)>;
    static FilePrompt setFilePrompt(FilePrompt prompt);   // returns the previous one
    static TextPrompt setTextPrompt(TextPrompt prompt);

private:
    void refresh();
    QString askFile(const QString &caption, const QString &filter, bool save);
    void warn(const QString &text) const;
    bool fileStep(const std::function<bool(QString *)> &step);

    Report m_report;
    QPrinter &m_printer;
    QPrintPreviewWidget *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    QString m_lastFind;
    int m_lastFound = -1;
};
