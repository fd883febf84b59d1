/*
 * Builds the SQL texts and values behind member reminders: the stored forms of a reminder's time,
 * the editor's statements, and the due-list queries that join M_Remind with Member and add solar
 * and lunar birthdays. Remind_DateTime is laid out so that its first 2, 5 or 10 characters hold
 * the monthly day, the yearly "mm-dd" or the one-off date, and the due queries compare those
 * prefixes as texts. Windows that pass a cycle's end are split with "or", and the days a month
 * lacks are reached by widening ranges that end on the month's last day.
 */
#include "members/logic/Reminders.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/sms/Birthday.h"
#include "core/logic/util/Calendar.h"
#include "members/logic/ReportParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/text/Error.h"
#include "platform/text/TextFormat.h"

#include <QStringList>

namespace {

const QString TimeForm = QStringLiteral("hh:mm");

// Zero-pads to two digits, so 5 becomes "05"; the stored texts compare correctly as strings only
// at this fixed width.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// A day or month list's text as its number, when it is one of the list's values.
std::optional<int> listValue(const QString &text, int last)
{
    // Only exactly two digits with a value from 1 to last pass, so "7" and "00" are refused and
    // callers must pad first.
    if (text.size() != 2 || !text[0].isDigit() || !text[1].isDigit())
        return std::nullopt;
    const int n = text.toInt();
    if (n < 1 || n > last)
        return std::nullopt;
    return n;
}

QTime readTime(const QString &text)
{
    return QTime::fromString(text, TimeForm);
}

// expr within from .. to, both included; carried over the cycle's end when to < from.
QString textWindow(const QString &expr, const QString &from, const QString &to)
{
    const QString a = QuotedStr(from), b = QuotedStr(to);
    // The window includes both ends. With from "28" and to "03", the second form gives expr>='28'
    // or expr<='03', which holds the 28th through the cycle's end and its start through the 3rd.
    if (from <= to)
        return QStringLiteral("(%1>=%2 and %1<=%3)").arg(expr, a, b);
    return QStringLiteral("(%1>=%2 or %1<=%3)").arg(expr, a, b);
}

QString telColumn(bool withTel) { return withTel ? QStringLiteral(",M_Tel") : QString(); }

QString reminderPart(RemindType type, const QString &condition, bool withTel)
{
    // The lx kind text and the Remind_Type filter come from the same number; an empty condition
    // adds nothing after the join.
    const int n = int(type);
    return QStringLiteral("select M_Remind.M_id,M_Name,'%1' as lx,Remind_bz,Remind_Content%2 from M_Remind,Member "
                          "where M_Remind.M_id=Member.M_id and Remind_Type=%3%4")
        .arg(RemindKindText(n), telColumn(withTel), QString::number(n),
             condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition);
}

// A birthday on a day its month lacks (a 30th in a lunar month of 29 days, 29 February in a
// common year) falls on the month's last day: a range ending on such a day also holds the
// texts up to `lastText`. A month's last day inside a range needs nothing (the texts after it
// lie below the next month's).
template <typename DayText, typename EndsMonth>
QList<BirthdayQuery::Range> reachMonthEnds(QList<BirthdayQuery::Range> ranges, const QDate &today, int days, DayText dayText,
                                           EndsMonth endsMonth, const QString &lastText)
{
    // Walks the window's days from today, up to 367 of them (i up to 366). For each day that ends
    // its month, a range ending exactly there is widened to the same "mm-" prefix followed by
    // lastText, so in a 30-day month the range ending on the 30th also takes members born on the
    // 31st.
    for (int i = 0; i <= qMin(days, 366); ++i) {
        const QDate d = today.addDays(i);
        if (!endsMonth(d))
            continue;
        const QString t = dayText(d);
        for (BirthdayQuery::Range &r : ranges)
            if (r.to == t)
                r.to = t.left(3) + lastText;
    }
    return ranges;
}

QList<BirthdayQuery::Range> solarWindow(const QDate &today, int days)
{
    // A solar month ends on its last calendar day, and widening to "31" also lets February's last
    // day hold the 29th in a common year.
    return reachMonthEnds(
        BirthdayQuery::solarRanges(today, days), today, days, [](const QDate &d) { return TextFormat::monthDayText(d); },
        [](const QDate &d) { return d.day() == d.daysInMonth(); }, QStringLiteral("31"));
}

QList<BirthdayQuery::Range> lunarWindow(const QDate &today, int days)
{
    try {
        // A day ends its lunar month when the next day's FormatDate form-1 text ends in "-01";
        // such ranges widen to "30".
        return reachMonthEnds(
            BirthdayQuery::lunarRanges(today, days), today, days, [](const QDate &d) { return FormatDate(d, 1); },
            [](const QDate &d) { return FormatDate(d.addDays(1), 1).endsWith(QStringLiteral("-01")); }, QStringLiteral("30"));
    } catch (const PlatformError &) {
        return {};   // outside the lunar table: no lunar birthday can be found
    }
}

QString birthdayPart(int birState, const QString &calendarWord, const QList<BirthdayQuery::Range> &ranges,
                     const QString &note, bool withTel)
{
    QStringList windows;
    for (const BirthdayQuery::Range &r : ranges)
        windows << textWindow(QStringLiteral("M_Birthday"), r.from, r.to);
    // Without ranges the part is still valid SQL: "1=0" yields no rows, so the union with the
    // other calendar keeps working.
    const QString window = windows.isEmpty() ? QStringLiteral("1=0") : QLatin1Char('(') + windows.join(QStringLiteral(" or ")) + QLatin1Char(')');
    // BirState picks the calendar the birthday is kept in, and Remind_bz is the calendar word
    // followed by the stored birthday text; rows with an empty birthday text are left out.
    return QStringLiteral("select M_id,M_Name,%1 as lx,%2+M_Birthday as Remind_bz,%3 as Remind_Content%4 from Member "
                          "where BirState=%5 and M_Birthday<>'' and %6")
        .arg(QuotedStr(RemindText::Birthday), QuotedStr(calendarWord), note, telColumn(withTel), QString::number(birState), window);
}

// Prefixes of Remind_DateTime by type: monthly "dd", yearly "mm-dd", one-off "yyyy-mm-dd".
const QString Left2 = QStringLiteral("LEFT(Remind_DateTime,2)");
const QString Left5 = QStringLiteral("LEFT(Remind_DateTime,5)");
const QString Left10 = QStringLiteral("LEFT(Remind_DateTime,10)");

} // namespace

std::optional<RemindType> RemindTypeOf(int remindType)
{
    if (remindType < 0 || remindType > 3)
        return std::nullopt;
    return RemindType(remindType);
}

QString RemindKindText(int remindType)
{
    switch (remindType) {
    case 0: return QStringLiteral("一次性提醒");
    case 1: return QStringLiteral("每日提醒");
    case 2: return QStringLiteral("每月提醒");
    case 3: return QStringLiteral("每年提醒");
    default: return QString();
    }
}

QStringList DayListTexts(int last)
{
    QStringList out;
    for (int n = 1; n <= last; ++n)
        out << two(n);
    return out;
}

QString PadDayText(const QString &text)
{
    // Only the length is checked: a single character of any kind gets the "0", and longer texts
    // come back unchanged for listValue to judge.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("01");
    if (t.size() == 1)
        return QLatin1Char('0') + t;
    return t;
}

std::optional<RemindTexts> RemindTextsOf(const RemindWhen &when)
{
    if (!when.time.isValid())
        return std::nullopt;
    const QString time = when.time.toString(TimeForm);
    switch (when.type) {
    case RemindType::Once: {
        if (!when.date.isValid())
            return std::nullopt;
        const QString t = TextFormat::dateText(when.date) + QLatin1Char(' ') + time;
        return RemindTexts{t, t};
    }
    case RemindType::Daily:
        return RemindTexts{time, time};
    case RemindType::Monthly: {
        // Day "5" pads to "05", giving "05 hh:mm" stored and "05号hh:mm" shown. Any day up to 31 is
        // accepted whatever the month, because the due queries place missing days on the month's
        // end.
        const QString day = PadDayText(when.day);
        if (!listValue(day, 31))
            return std::nullopt;
        return RemindTexts{day + QLatin1Char(' ') + time, day + QStringLiteral("号") + time};
    }
    case RemindType::Yearly: {
        const QString day = PadDayText(when.day), month = PadDayText(when.month);
        if (!listValue(day, 31) || !listValue(month, 12))
            return std::nullopt;
        // The stored form "mm-dd hh:mm" puts the month-day in the first five characters, where
        // Left5 and ReadRemindDateTime look for it.
        return RemindTexts{month + QLatin1Char('-') + day + QLatin1Char(' ') + time,
                           month + QStringLiteral("月") + day + QStringLiteral("号") + time};
    }
    }
    return std::nullopt;
}

RemindParts ReadRemindDateTime(RemindType type, const QString &stored)
{
    RemindParts p;
    auto setTime = [&](const QString &text) {
        const QTime t = readTime(text);
        if (t.isValid())
            p.time = t;
    };
    auto setList = [](std::optional<QString> &part, const QString &text, int last) {
        if (listValue(text, last))
            part = text;
    };
    // The offsets mirror RemindTextsOf's layouts. In "dd hh:mm" the day is at 0 and the time from
    // 3. In "mm-dd hh:mm" the month is at 0, the day at 3 and the time from 6. A one-off reminder
    // has its date in the first ten characters and the time from 11.
    switch (type) {
    case RemindType::Once: {
        const QDate d = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            p.date = d;
        setTime(stored.mid(11));
        break;
    }
    case RemindType::Daily:
        setTime(stored);
        break;
    case RemindType::Monthly:
        setList(p.day, stored.left(2), 31);
        setTime(stored.mid(3));
        break;
    case RemindType::Yearly:
        setList(p.month, stored.left(2), 12);
        setList(p.day, stored.mid(3, 2), 31);
        setTime(stored.mid(6));
        break;
    }
    return p;
}

std::optional<StoredRemind> StoredRemindOf(TClientDataSet &rows)
{
    if (!rows.Active() || rows.IsEmpty())
        return std::nullopt;
    bool numeric = false;
    // The id is read as text and must parse as a whole number above zero, so a blank or
    // non-numeric id gives nullopt rather than 0.
    const qint64 id = rows.FieldByName(QStringLiteral("id")).AsString().toLongLong(&numeric);
    if (!numeric || id <= 0)
        return std::nullopt;
    return StoredRemind{id, rows.FieldByName(QStringLiteral("Remind_Type")).AsInteger(),
                        rows.FieldByName(QStringLiteral("Remind_DateTime")).AsString(),
                        rows.FieldByName(QStringLiteral("Remind_Content")).AsString()};
}

RemindMember RemindMemberOf(TClientDataSet &members)
{
    return {members.FieldByName(QStringLiteral("M_id")).AsString(), members.FieldByName(QStringLiteral("M_Name")).AsString(),
            QString::number(members.FieldByName(QStringLiteral("M_Integral")).AsInteger()) + QStringLiteral("分"),
            TextFormat::yuan(members.FieldByName(QStringLiteral("M_Money")).AsCurrency())};
}

QString InsertRemindSQL(const QString &M_id, const RemindTexts &texts, RemindType type, const QString &content)
{
    return QStringLiteral("insert into M_Remind (M_id,Remind_DateTime,Remind_Type,Remind_bz,Remind_Content) values (%1,%2,%3,%4,%5)")
        .arg(QuotedStr(M_id), QuotedStr(texts.dateTime), QString::number(int(type)), QuotedStr(texts.bz), QuotedStr(content));
}

QString UpdateRemindSQL(qint64 id, const RemindTexts &texts, RemindType type, const QString &content)
{
    return QStringLiteral("update M_Remind set Remind_DateTime=%1,Remind_Type=%2,Remind_bz=%3,Remind_Content=%4 where id=%5")
        .arg(QuotedStr(texts.dateTime), QString::number(int(type)), QuotedStr(texts.bz), QuotedStr(content), QString::number(id));
}

QString DeleteRemindSQL(qint64 id)
{
    return QStringLiteral("delete from M_Remind where id=%1").arg(id);
}

QString MemberRemindsSQL(const QString &M_id)
{
    return QStringLiteral("select * from M_Remind where M_id=%1").arg(QuotedStr(M_id));
}

QString BirthdaysDueSQL(const QDate &today, int days, bool withTel)
{
    // Both parts share the note with the lead days. Solar birthdays are BirState 0 and lunar ones
    // 1, and "union all" keeps every row of both.
    const QString note = QuotedStr(QStringLiteral("会员生日提前%1天提醒").arg(days));
    return birthdayPart(0, QStringLiteral("公历"), solarWindow(today, days), note, withTel) + QStringLiteral(" union all ")
           + birthdayPart(1, QStringLiteral("农历"), lunarWindow(today, days), note, withTel);
}

QString OnceDueSQL(const QDate &from, const QDate &to, bool withTel)
{
    // One-off reminders compare their date prefix with a plain "and" and do not wrap, so a from
    // later than to finds nothing.
    return reminderPart(RemindType::Once,
                        QStringLiteral("(%1>=%2 and %1<=%3)").arg(Left10, QuotedStr(TextFormat::dateText(from)), QuotedStr(TextFormat::dateText(to))),
                        withTel);
}

QString DailyDueSQL(const QTime &from, const QTime &to, bool withTel)
{
    // Daily reminders store only "hh:mm", so the whole column is compared, and a window such as
    // 22:00 to 02:00 wraps over midnight.
    return reminderPart(RemindType::Daily, textWindow(QStringLiteral("Remind_DateTime"), from.toString(TimeForm), to.toString(TimeForm)), withTel);
}

QString MonthlyDueSQL(const QString &fromDay, const QString &toDay, bool withTel)
{
    // The days are padded first, so "3" compares as "03" against the two-character prefix.
    return reminderPart(RemindType::Monthly, textWindow(Left2, PadDayText(fromDay), PadDayText(toDay)), withTel);
}

QString YearlyDueSQL(const QString &fromMonthDay, const QString &toMonthDay, bool withTel)
{
    return reminderPart(RemindType::Yearly, textWindow(Left5, fromMonthDay, toMonthDay), withTel);
}

QString MonthlyDueOn(const QDate &day)
{
    // On a month's last day the window runs to "31": on the 30th of a 30-day month, reminders set
    // for the 30th and for the 31st are both due.
    if (day.day() == day.daysInMonth())
        return textWindow(Left2, two(day.day()), QStringLiteral("31"));
    return QStringLiteral("%1=%2").arg(Left2, QuotedStr(two(day.day())));
}

QString YearlyDueOn(const QDate &day)
{
    const QString md = TextFormat::monthDayText(day);
    // On the 28th of February in a common year, the window "02-28" to "02-31" also holds the 29th.
    if (day.day() == day.daysInMonth())
        return textWindow(Left5, md, md.left(3) + QStringLiteral("31"));
    return QStringLiteral("%1=%2").arg(Left5, QuotedStr(md));
}

QString DueTodaySQL(const QDate &today, int leadDays, bool withTel)
{
    // Every part yields the same columns in the same order, with or without the telephone alike,
    // as "union all" needs. The daily part has no condition, so every daily reminder is due every
    // day.
    const QStringList parts = {
        BirthdaysDueSQL(today, leadDays, withTel),
        reminderPart(RemindType::Once, QStringLiteral("%1=%2").arg(Left10, QuotedStr(TextFormat::dateText(today))), withTel),
        reminderPart(RemindType::Daily, QString(), withTel),
        reminderPart(RemindType::Monthly, MonthlyDueOn(today), withTel),
        reminderPart(RemindType::Yearly, YearlyDueOn(today), withTel),
    };
    return parts.join(QStringLiteral(" union all "));
}

QString EverydayReadSQL() { return QStringLiteral("select Everyday from Sys_Setup"); }

QString EverydayWriteSQL(bool on)
{
    return QStringLiteral("update Sys_Setup set Everyday=%1").arg(on ? QStringLiteral("-1") : QStringLiteral("0"));
}

ReportTemplate RemindDueTemplate()
{
    using ReportParts::band;
    using ReportParts::text;
    ReportTemplate t;
    t.page.width = 210;
    t.page.height = 297;
    // The margins take 20 of the 210 width, which is exactly the 190 that the five column widths
    // add up to.
    t.page.margins = QMarginsF(10, 10, 10, 10);
    const struct
    {
        const char *title, *field;
        double width;
    } columns[] = {
        {"会员卡号", "M_id", 26}, {"会员姓名", "M_Name", 26}, {"提醒类型", "lx", 24},
        {"提醒时间", "Remind_bz", 30}, {"提醒内容", "Remind_Content", 84},
    };
    QList<ReportObject> heads, cells;
    double x = 0;
    // x advances along the columns, so each head and its cell share position and width; after the
    // loop x is the total width that the caption spans.
    for (const auto &c : columns) {
        heads << text(QString::fromUtf8(c.title), x, 0, c.width, 6, ReportObject::HAlign::Left, true);
        // A cell's text "[CDS_Txcx.field]" names the field of RemindDueDataSet printed on each
        // row.
        cells << text(QStringLiteral("[%1.%2]").arg(RemindDueDataSet, QLatin1String(c.field)), x, 0, c.width, 5,
                      ReportObject::HAlign::Left, true);
        x += c.width;
    }
    ReportObject caption = text(RemindText::PrintTitle, 0, 0, x, 8, ReportObject::HAlign::Center);
    caption.fontSize = 14;
    caption.bold = true;
    t.bands = {
        band(ReportBand::Kind::ReportTitle, 16,
             {caption, text(QStringLiteral("查询类型:[LX]"), 0, 10, 90), text(QStringLiteral("打印时间:[DATE] [TIME]"), 100, 10, 90)}),
        band(ReportBand::Kind::PageHeader, 6, heads),
        band(ReportBand::Kind::MasterData, 5, cells, RemindDueDataSet),
    };
    return t;
}
