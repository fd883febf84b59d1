#pragma once
// Code 128 bar codes: the symbol values of a text (code set B, or C for an even run of
// digits), the check symbol, and the bar widths to draw.

#include <QList>
#include <QString>

namespace Code128 {

constexpr int StartB = 104;
constexpr int StartC = 105;
constexpr int Stop = 106;

// Start symbol, data symbols, check symbol and stop symbol; empty when the text holds a
// character outside printable ASCII (code set B covers 32..126) or is empty.
QList<int> encode(const QString &text);
// (start + sum of position x value) mod 103, positions from 1.
int checkSymbol(const QList<int> &startAndData);
// Module widths of one symbol, bar first: six numbers summing to 11 (the stop: seven, 13).
QString pattern(int symbol);
// Widths of the whole code, bar first and alternating, without the quiet zones.
QList<int> modules(const QList<int> &symbols);

} // namespace Code128
