#pragma once
// Printing a grid: every row, the visible columns fitted to the page width by their widths,
// a title above, the title row on every page, the footer sums after the last row, and the
// page footer "第N页/共M页     打印时间：yyyy-mm-dd hh:mm:ss" centred at the bottom.

#include <QDateTime>
#include <QString>

class HouseGrid;
class QPrinter;
class QWidget;

QString gridPageFooter(int page, int pages, const QDateTime &printedAt);
// Paints the grid onto the printer's pages; returns the number of pages.
int renderGrid(const HouseGrid &grid, const QString &title, QPrinter &printer);
// Prints to a PDF file; false with the reason in *error when it cannot be written.
bool printGridToPdf(const HouseGrid &grid, const QString &title, const QString &path, QString *error = nullptr);
// The print preview dialog (from which the user prints), modal.
void previewGrid(const HouseGrid &grid, const QString &title, QWidget *parent = nullptr);
