#pragma once
// The widget side of the report engine: the printers (Qt PrintSupport) and the preview
// window. The program and the test programs with windows install it at start as the
// engine's presenter (Report::showPreview, Report::printNow); the logic that prints never
// sees this header.

#include <QString>

class QDateTime;
class QPrinter;
class QWidget;
class Report;

void InstallReportOutput();

// Every page onto `printer`, sized to the report's page; false with the reason when the
// printer cannot be opened.
bool printReport(const Report &report, QPrinter &printer, QString *error = nullptr);
// To the system's default printer; false with the reason when there is none.
bool printReportToDefault(const Report &report, QString *error = nullptr);
// The preview window (from which the user prints), modal.
void previewReport(const Report &report, QWidget *parent = nullptr);

// The file the print dialog offers when the user prints to a file: "<name>-<yyyyMMdd-HHmmss>.pdf"
// in the user's documents folder, made when missing (the home folder when it cannot be).
// Not the program's current folder: a till is started from anywhere, often its build or
// the root folder.
QString defaultPrintFile(const QString &name, const QDateTime &at);
// Puts that file into a printer that has none, without changing where it prints: a printer
// that goes to a real printer still does, and the print dialog shows the file for its
// "print to file" choice.
void offerPrintFile(QPrinter &printer, const QString &name);
