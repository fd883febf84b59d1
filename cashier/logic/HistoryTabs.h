#pragma once
// What the cashier's history tabs decide: the queries of the member's bills, top-ups,
// reminders and points exchanges, the goods lines of a bill, a hung bill's lines read back
// for the sale dialog, today's reminders, the reprinted receipts and the refusals of the
// tabs' actions. No widgets: the tabs (cashier/ui/HistoryTabs) show what these return.

#include "cashier/logic/MemberLookup.h"
#include "cashier/logic/SaleOpening.h"
#include "core/logic/session/U_Record.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TClientDataSet;

namespace HistoryText {
inline const QString RowCount = QStringLiteral("记录数：");
inline const QString HungNote = QStringLiteral("红色为挂单，双击取单");
inline const QString NotHung = QStringLiteral("该单据没有挂单，不能取挂");
inline const QString DeleteBillQuestion = QStringLiteral("是否要删除该会员的消费记录?");
inline const QString NoCards = QStringLiteral("该会员没有使用储值卡或计次卡，不能交费");
inline const QString BirthdayNoEdit = QStringLiteral("生日提醒是系统提醒不能修改");
inline const QString BirthdayNoDelete = QStringLiteral("生日提醒是系统提醒不能删除");
inline const QString DeleteReminderQuestion = QStringLiteral("是否要删除当前记录?");
inline const QString DeleteExchangeQuestion = QStringLiteral("是否要删除该兑换商品?");
inline const QString PayHung = QStringLiteral("挂单");
inline const QString PayCash = QStringLiteral("现金付款");
}

// Reminder kinds (M_Remind.Remind_Type); 4 is the birthday row of today's list.
namespace RemindKind {
constexpr int Birthday = 4;
}

// The tab loaders' queries for card `M_id`. The walk-in member's bills are today's only.
QString BillsSQL(const QString &M_id, const QDate &today);
QString TopUpsSQL(const QString &M_id);
QString RemindersSQL(const QString &M_id);
QString ExchangesSQL(const QString &M_id);
// The goods lines of one bill for the lower bills grid: returned lines for a return bill,
// sold lines otherwise.
QString BillLinesSQL(const QString &consumeId, bool returnBill);
// Every line of a hung bill, in the order it was saved, for the sale dialog.
QString HungLinesSQL(const QString &consumeId);
// Today's reminders of the member: birthdays within `leadDays` (solar and lunar, the window
// carried over the year end) and the reminders due today, in one query.
QString TodayRemindersSQL(const QString &M_id, const QDate &today, int leadDays);

// Texts the grids show for stored codes.
QString RemindTypeText(int remindType);   // 0 .. 4

// A hung bill read back: its lines as the sale dialog holds them; timed lines billed from
// their start to `now`.
struct HungLines
{
    QList<SaleLine> lines;
    QList<SaleLine> timedLines;
};
HungLines ReadHungLines(TClientDataSet &rows, const QDateTime &now);

// Why the current bill cannot be taken back; empty when it can.
QString TakeRefusal(bool hung, const MemberPanel &panel);
// The sale dialog's opening for taking back the hung bill at the current row of `bill`:
// prepared as a sale is (the member's carried remainder included: hanging the bill left it
// untouched), with the bill's id, remark and lines.
SaleOpening TakeOpening(SaleOpening sale, TClientDataSet &bill, const HungLines &lines);

// Reprints from the current row: a count-card bill (Consume_Degree not 0) reprints as a count
// ticket, any other bill as a sale receipt, with the member's figures of now.
bool IsCountBill(TClientDataSet &bill);
TPrintXP_Member_Consume ConsumeReprint(TClientDataSet &bill, const MemberPanel &panel, const MemberState &state);
TPrintXP_Member_Degree DegreeReprint(TClientDataSet &bill, const MemberPanel &panel, const MemberState &state);
// A top-up ticket of the current top-up row; none for a kind other than 1 or 2.
std::optional<TPrintXP_Member_Money> MoneyReprint(TClientDataSet &topUp, const MemberPanel &panel, const MemberState &state);

// Why a top-up cannot be opened for the panel; empty when it can.
QString TopUpRefusal(const MemberPanel &panel);
