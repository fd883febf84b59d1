#include "platform/excel/Workbook.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>

namespace {

// The day of a date serial: 1900 counts 1900-02-29 (serial 60) as Lotus did.
QDate serialDay(qint64 days, bool date1904)
{
    if (date1904)
        return QDate(1904, 1, 1).addDays(days);
    if (days < 60)
        return QDate(1899, 12, 31).addDays(days);
    return QDate(1899, 12, 30).addDays(days);
}

QString general(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("#NUM!");
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

// One section of a format code split into what it shows: literal text around one number
// (or a date), without colours, conditions, fills and padding.
struct Section
{
    QString prefix, suffix;
    QString placeholders;   // 0 # ? , . % E as they stand, for a number
    QString dateLetters;    // y m d h s a, lower case, for a date
};

Section parse(const QString &code)
{
    Section s;
    bool numberSeen = false;
    auto literal = [&](const QString &t) { (numberSeen ? s.suffix : s.prefix) += t; };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            literal(code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1));
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' && i + 1 < code.size()) {
            literal(code.mid(++i, 1));
        } else if ((c == u'_' || c == u'*') && i + 1 < code.size()) {
            ++i;   // a space as wide as a character, or a fill
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time; the rest are colours, conditions and locales.
            if (!inner.isEmpty() && QStringLiteral("hms").contains(inner[0]))
                s.dateLetters += inner[0];
            i = end < 0 ? code.size() : end;
        } else if (c == u'0' || c == u'#' || c == u'?' || (numberSeen && (c == u',' || c == u'.'))
                   || (c == u'.' && i + 1 < code.size() && (code[i + 1] == u'0' || code[i + 1] == u'#'))) {
            if (!s.suffix.isEmpty())
                s.suffix += c;   // placeholders after the text: shown as they stand
            else {
                numberSeen = true;
                s.placeholders += c;
            }
        } else if (c == u'%') {
            s.placeholders += c;
            numberSeen = true;
        } else if ((c == u'E' || c == u'e') && numberSeen && i + 1 < code.size()
                   && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
            s.placeholders += u'E';
            ++i;
        } else if (QStringLiteral("ymdhsYMDHS").contains(c)) {
            s.dateLetters += c.toLower();
        } else if (code.mid(i, 5).compare(QStringLiteral("AM/PM"), Qt::CaseInsensitive) == 0) {
            s.dateLetters += u'a';
            i += 4;
        } else {
            literal(QString(c));
        }
    }
    return s;
}

// The sections of a code split at the semicolons outside quotes.
QStringList sections(const QString &code)
{
    QStringList out{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        if (c == u'\\' && i + 1 < code.size()) {
            out.last() += c;
            out.last() += code[++i];
            continue;
        }
        if (c == u';' && !quoted)
            out << QString();
        else
            out.last() += c;
    }
    return out;
}

QString dateText(double v, const QString &letters, bool date1904)
{
    if (!std::isfinite(v) || v < 0 || v > 2958466)   // Excel's last day: 9999-12-31
        return general(v);
    qint64 days = static_cast<qint64>(std::floor(v));
    qint64 seconds = std::llround((v - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const bool hasDay = letters.contains(u'y') || letters.contains(u'd')
                        || (letters.contains(u'm') && !letters.contains(u'h') && !letters.contains(u's'));
    const bool hasTime = letters.contains(u'h') || letters.contains(u's');
    const QString time = QTime(0, 0).addSecs(static_cast<int>(seconds)).toString(QStringLiteral("HH:mm:ss"));
    if (!hasDay)
        return time;
    const QString day = serialDay(days, date1904).toString(QStringLiteral("yyyy-MM-dd"));
    return hasTime && seconds != 0 ? day + u' ' + time : day;
}

QString numberText(double v, const Section &s)
{
    const QString p = s.placeholders;
    if (p.contains(u'E') || p.contains(u'?'))
        return s.prefix + general(v) + s.suffix;   // scientific and fractions: the plain number
    double x = v;
    for (QChar c : p)
        if (c == u'%')
            x *= 100;
    const qsizetype point = p.indexOf(u'.');
    const QString whole = point < 0 ? p : p.left(point), fraction = point < 0 ? QString() : p.mid(point + 1);
    const int minDigits = static_cast<int>(whole.count(u'0'));
    const int minDecimals = static_cast<int>(fraction.count(u'0'));
    const int maxDecimals = minDecimals + static_cast<int>(fraction.count(u'#'));
    QString text = QString::number(std::fabs(x), 'f', maxDecimals);
    if (maxDecimals > minDecimals) {
        qsizetype keep = text.size() - (maxDecimals - minDecimals);
        while (text.size() > keep && text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    qsizetype dot = text.indexOf(u'.');
    QString integer = dot < 0 ? text : text.left(dot);
    const QString rest = dot < 0 ? QString() : text.mid(dot);
    if (integer == QStringLiteral("0") && minDigits == 0)
        integer.clear();
    while (integer.size() < minDigits)
        integer.prepend(u'0');
    QString percent;
    for (QChar c : p)
        if (c == u'%')
            percent += c;
    return s.prefix + integer + rest + percent + s.suffix;
}

} // namespace

QString FormatCellNumber(double value, const QString &formatCode, bool date1904)
{
    const QString code = formatCode.trimmed();
    if (code.isEmpty() || code.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0 || code == QStringLiteral("@"))
        return general(value);
    const QStringList parts = sections(code);
    const bool negativeSection = value < 0 && parts.size() >= 2;
    const Section s = parse(parts[negativeSection ? 1 : value == 0 && parts.size() >= 3 ? 2 : 0]);
    if (!s.dateLetters.isEmpty() && !s.placeholders.contains(u'E'))
        return dateText(value, s.dateLetters, date1904);   // a day in the one form imports read
    if (s.placeholders.isEmpty())
        return s.prefix.isEmpty() && s.suffix.isEmpty() ? general(value) : s.prefix + s.suffix;
    const QString shown = numberText(negativeSection ? std::fabs(value) : value, s);
    return value < 0 && !negativeSection ? u'-' + shown : shown;
}

bool IsDateFormat(const QString &formatCode)
{
    const QString code = formatCode.trimmed();
    if (code.isEmpty() || code.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0 || code == QStringLiteral("@"))
        return false;
    const Section s = parse(sections(code).first());
    return !s.dateLetters.isEmpty() && !s.placeholders.contains(u'E');
}

QString PlainCellNumber(double value)
{
    if (!std::isfinite(value))
        return general(value);
    // The shortest fixed text of the value rounded to 15 significant digits.
    const double shown = QString::number(value, 'g', 15).toDouble();
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed);
    const QString text = QString::fromLatin1(buf, r.ptr - buf);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString BuiltInNumberFormat(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# \?\?/\?\?");
    case 14: return QStringLiteral("yyyy-mm-dd");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy-mm-dd h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: break;
    }
    // The East Asian built-in dates and times.
    if ((id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return QStringLiteral("yyyy-mm-dd");
    if (id == 32 || id == 33)
        return QStringLiteral("h:mm:ss");
    return {};
}
