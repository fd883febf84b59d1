#pragma once
// Member reminders (M_Remind) and the lists of what is due: the forms a reminder's time is
// stored and shown in, the editor's statements, the due-list queries of the reminders window
// and of the daily list (birthdays on the solar and the lunar calendar among them), and the
// daily list's setting. No widgets: the windows in members/ui show what these return.

#include "platform/report/ReportTemplate.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

class TClientDataSet;

namespace RemindText {
inline const QString Caption = QStringLiteral("会员提醒");
inline const QString EditorCaption = QStringLiteral("提醒设置");
inline const QString EditCaption = QStringLiteral("修改提醒");
inline const QString DailyCaption = QStringLiteral("每日提醒");
inline const QString PrintTitle = QStringLiteral("提醒查询");
inline const QString RowCount = QStringLiteral("记录数：");
inline const QString DeleteQuestion = QStringLiteral("是否要删除当前记录?");
inline const QString BadDay = QStringLiteral("提醒日期不正确，请重新选择！");
inline const QString Birthday = QStringLiteral("生日提醒");
}

// Remind_Type, also the editor's type list index and page.
enum class RemindType { Once = 0, Daily = 1, Monthly = 2, Yearly = 3 };
// A stored type as the enum; nullopt for a number outside 0 .. 3.
std::optional<RemindType> RemindTypeOf(int remindType);
// "一次性提醒", "每日提醒", "每月提醒", "每年提醒"; empty for another number.
QString RemindKindText(int remindType);

// When a reminder is due, as the editor's controls hold it. Day and month are the lists'
// texts; "" becomes "01" and one digit gets its leading "0" (PadDayText).
struct RemindWhen
{
    RemindType type = RemindType::Once;
    QDate date;          // once
    QTime time;          // every type
    QString day;         // monthly and yearly: "01" .. "31"
    QString month;       // yearly: "01" .. "12"
};
// The values of a day (31) or month (12) list: "01" .. last.
QStringList DayListTexts(int last);
// What a day or month list holds once left: "01" for nothing, a leading "0" on one character.
QString PadDayText(const QString &text);
// Remind_DateTime and Remind_bz of `when`; nullopt when a day or month is not one of the
// lists' values (or the date is missing for a one-off reminder).
struct RemindTexts
{
    QString dateTime;
    QString bz;
};
std::optional<RemindTexts> RemindTextsOf(const RemindWhen &when);

// A stored Remind_DateTime read back for the editor: each part that reads is set; the others
// stay empty and leave their controls as they were.
struct RemindParts
{
    std::optional<QDate> date;
    std::optional<QTime> time;
    std::optional<QString> day;
    std::optional<QString> month;
};
RemindParts ReadRemindDateTime(RemindType type, const QString &stored);

// A stored reminder as its opener hands it to the editor.
struct StoredRemind
{
    qint64 id = 0;
    int type = 0;
    QString dateTime;
    QString content;
};
// The current row of a dataset of M_Remind rows; nullopt without a row or when its id is
// not a positive number.
std::optional<StoredRemind> StoredRemindOf(TClientDataSet &rows);

// The member as the editor's "会员信息" shows it: points as "120分", balance as "100.50元".
struct RemindMember
{
    QString cardNo, name, points, balance;
};
// The current row of a member dataset (M_id, M_Name, M_Integral, M_Money).
RemindMember RemindMemberOf(TClientDataSet &members);

// The editor's statements; the card number and the texts as quoted literals, the id a number.
QString InsertRemindSQL(const QString &M_id, const RemindTexts &texts, RemindType type, const QString &content);
QString UpdateRemindSQL(qint64 id, const RemindTexts &texts, RemindType type, const QString &content);
QString DeleteRemindSQL(qint64 id);
// Every reminder of one member.
QString MemberRemindsSQL(const QString &M_id);

// --- the due lists ---
// Rows: M_id, M_Name, lx (kind text), Remind_bz, Remind_Content, and M_Tel when withTel.
// Windows whose end falls before their start (a day, month or year end between them) carry
// over: they hold the days from the start to the end of the cycle and from its beginning to
// the end. A reminder or birthday on a day the month lacks (a 31st, 29 February, a lunar
// 30th) falls due on the month's last day.

// Solar and lunar birthdays of today .. today + days, with "会员生日提前" + days + "天提醒".
QString BirthdaysDueSQL(const QDate &today, int days, bool withTel = false);
// One-off reminders of the days from .. to.
QString OnceDueSQL(const QDate &from, const QDate &to, bool withTel = false);
// Daily reminders whose time lies from .. to ("hh:mm").
QString DailyDueSQL(const QTime &from, const QTime &to, bool withTel = false);
// Monthly reminders on the days from .. to ("dd" texts of the lists).
QString MonthlyDueSQL(const QString &fromDay, const QString &toDay, bool withTel = false);
// Yearly reminders from .. to ("mm-dd").
QString YearlyDueSQL(const QString &fromMonthDay, const QString &toMonthDay, bool withTel = false);
// Everything due on `today`: birthdays within `leadDays`, the one-off reminders of today,
// every daily one, the monthly ones of today's day and the yearly ones of today's date.
QString DueTodaySQL(const QDate &today, int leadDays, bool withTel = false);

// The conditions on Remind_DateTime of the monthly and yearly reminders due on `day`.
QString MonthlyDueOn(const QDate &day);
QString YearlyDueOn(const QDate &day);

// The due list's printout: the title, "查询类型:" with the variable LX (the chosen kind) and
// the print time, the column heads on every page and one line per row of RemindDueDataSet.
inline const QString RemindDueDataSet = QStringLiteral("CDS_Txcx");
ReportTemplate RemindDueTemplate();

// The daily list's tick: Everyday of Sys_Setup as read now, and written.
QString EverydayReadSQL();
QString EverydayWriteSQL(bool on);
