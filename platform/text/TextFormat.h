#pragma once
// Number and date text exactly as the stored files, receipts and SMS expect it, never
// through the system locale.

#include "platform/text/Currency.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace TextFormat {

// FormatFloat with a pattern of the "0", "0.0", "0.00", "#,##0.00" kind: fixed decimals,
// a half of the last shown place rounded away from zero, decided on the decimal value
// (so 2.675 gives "2.68" although the double is 2.67499...). "-0.00" is never produced.
QString formatFloat(const QString &pattern, double value);
QString formatCurrency(const QString &pattern, Currency value);
// "0.00" shorthand for amounts.
QString money2(double value);
QString money2(Currency value);

// FloatToStr: general format with 15 significant digits, no trailing zeros, no exponent
// for magnitudes from 0.0001 (what Delphi does; its help says 0.00001) below 1e15,
// otherwise "1.5E20" / "1E-5" style as Delphi writes it.
QString floatToStr(double value);
QString currToStr(Currency value);

// Suffixed amounts as the receipts and panels show them.
QString yuan(double value);          // "12.50元"
QString yuan(Currency value);

// Dates and times travel as text.
QString dateText(const QDate &d);            // "yyyy-mm-dd"
QString timeText(const QTime &t);            // "hh:mm:ss"
QString dateTimeText(const QDateTime &dt);   // "yyyy-mm-dd hh:mm:ss"
QString monthDayText(const QDate &d);        // "mm-dd"
// Parse the forms above (a date alone, or date and time); an invalid result on bad text.
QDate parseDate(const QString &text);
QDateTime parseDateTime(const QString &text);

// Delphi StrToIntDef / StrToFloatDef: the whole trimmed text must be a number.
int64_t strToIntDef(const QString &text, int64_t def);
double strToFloatDef(const QString &text, double def);
bool tryStrToFloat(const QString &text, double *out);

} // namespace TextFormat
