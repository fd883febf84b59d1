/*
 * Builds the SQL the member history tabs run, and turns the rows they return into the cashier's
 * values. Every card or bill id is quoted through QuotedStr, and the column lists come from
 * CashierReads. TodayRemindersSQL joins six selects of the same six columns with union all.
 * ReadHungLines walks a hung bill's rows into sale lines that TakeOpening puts into a SaleOpening
 * passed in by value. The reprint builders read the current row of a bill or top-up dataset
 * together with the panel and state the caller holds, and the refusal functions return empty text
 * when the action may go ahead.
 */
#include "cashier/logic/HistoryTabs.h"

#include "cashier/logic/SaleLines.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/sms/Birthday.h"
#include "members/logic/Reminders.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/text/TextFormat.h"
#include "rules/CashierReads.h"

#include <QStringList>

namespace {

QString text(TClientDataSet &ds, const char *field) { return ds.FieldByName(QLatin1String(field)).AsString(); }
double number(TClientDataSet &ds, const char *field) { return ds.FieldByName(QLatin1String(field)).AsFloat(); }
// Money is read as a float and only then made Currency, so it carries whatever the float reading
// of the field gives.
Currency money(TClientDataSet &ds, const char *field) { return Currency::fromDouble(number(ds, field)); }
int whole(TClientDataSet &ds, const char *field) { return ds.FieldByName(QLatin1String(field)).AsInteger(); }

// "(M_Birthday between 'a' and 'b' or ...)"; a condition that holds for no row without a window.
QString birthdayWindow(const QList<BirthdayQuery::Range> &ranges)
{
    QStringList parts;
    // The bounds are compared with between on the stored text, so BirthdayQuery's from and to must
    // be in the same text form as M_Birthday.
    for (const BirthdayQuery::Range &r : ranges)
        parts << QStringLiteral("M_Birthday between %1 and %2").arg(QuotedStr(r.from), QuotedStr(r.to));
    return parts.isEmpty() ? QStringLiteral("1=0") : QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

} // namespace

QString BillsSQL(const QString &M_id, const QDate &today)
{
    QString sql = QStringLiteral("select %1 from M_Consume where M_id=%2 and del_zt=0")
                      .arg(QLatin1String(CashierReads::BillColumns), QuotedStr(M_id));
    // The walk-in filter compares the first ten characters of Date_Time with
    // TextFormat::dateText(today), so the stored date-time must begin with the date in that form;
    // deleted rows (del_zt not 0) never show.
    if (M_id == ConsumeText::WalkInMember)
        sql += QStringLiteral(" and LEFT(Date_Time,10)=%1").arg(QuotedStr(TextFormat::dateText(today)));
    return sql + QStringLiteral(" order by Date_Time desc");
}

QString TopUpsSQL(const QString &M_id)
{
    return QStringLiteral("select %1 from M_Money where M_id=%2 order by Money_DateTime desc")
        .arg(QLatin1String(CashierReads::TopUpColumns), QuotedStr(M_id));
}

QString RemindersSQL(const QString &M_id)
{
    return QStringLiteral("select * from M_Remind where M_id=%1").arg(QuotedStr(M_id));
}

QString ExchangesSQL(const QString &M_id)
{
    // This is an inner join, so an exchange whose goods row no longer exists is not listed.
    return QStringLiteral("select %1 from ExchangeGoods,Goods where ExchangeGoods.G_id=Goods.G_id and M_id=%2 "
                          "order by Date_Time desc")
        .arg(QLatin1String(CashierReads::ExchangeColumns), QuotedStr(M_id));
}

QString BillLinesSQL(const QString &consumeId, bool returnBill)
{
    const QString quantity = returnBill ? QStringLiteral("Amount_IN") : QStringLiteral("Amount_OUT");
    // The quantity column is put into the column list's own %1 before the list is inserted, so the
    // outer arg calls cannot reach it. The outer calls then fill %1 and %2, and the last one fills
    // %3 with the sold or returned state; a return bill, for example, reads Amount_IN with
    // CashierReads::ReturnedLines.
    return QStringLiteral("select %1 from StockChange,Goods where StockChange.G_id=Goods.G_id and Consume_id=%2 and State=%3")
        .arg(QLatin1String(CashierReads::BillLineColumns).arg(quantity), QuotedStr(consumeId))
        .arg(returnBill ? CashierReads::ReturnedLines : CashierReads::SoldLines);
}

QString HungLinesSQL(const QString &consumeId)
{
    // ReadHungLines reads these columns by name, so a rename here must be made there too; order by
    // id keeps the lines in their saved order.
    return QStringLiteral("select StockChange.G_id,G_Name,G_Unit,Price,Amount_OUT,Rebate,Member_Price,G_Integral,Special_Goods,"
                          "Cost_Price,Stock_State,Jssp_Kssj,Jssp_Jssj,S_G_Unit,Jssp_Zt,Jssp_Je from StockChange,Goods "
                          "where StockChange.G_id=Goods.G_id and Consume_id=%1 order by id")
        .arg(QuotedStr(consumeId));
}

QString TodayRemindersSQL(const QString &M_id, const QDate &today, int leadDays)
{
    const QString card = QuotedStr(M_id);
    QList<BirthdayQuery::Range> lunar;
    // A PlatformError leaves `lunar` empty, so birthdayWindow gives 1=0 and the lunar select
    // returns no rows while the other five still run.
    try {
        lunar = BirthdayQuery::lunarRanges(today, leadDays);
    } catch (const PlatformError &) {
        // outside the lunar table: no lunar birthday can be found
    }
    const QString note = QuotedStr(QStringLiteral("会员生日提前%1天提醒").arg(leadDays));
    // Every part must yield id, M_id, lx, Remind_Type, Remind_bz and Remind_Content in that order
    // for union all. Birthday rows have id 0 and Remind_Type 4 (RemindKind::Birthday); BirState 0
    // is the solar select, 1 the lunar one, and empty birthdays are skipped.
    auto birthdays = [&](const char *kind, int birState, const QList<BirthdayQuery::Range> &ranges) {
        return QStringLiteral("select 0 as id,M_id,'生日提醒' as lx,4 as Remind_Type,'%1'+M_Birthday as Remind_bz,%2 as Remind_Content "
                              "from Member where BirState=%3 and M_Birthday<>'' and %4 and M_id=%5")
            .arg(QString::fromUtf8(kind), note).arg(birState).arg(birthdayWindow(ranges), card);
    };
    // An empty `when` adds no date condition, so every daily reminder of the member is due.
    auto due = [&](const char *kind, int type, const QString &when) {
        return QStringLiteral("select id,M_id,'%1' as lx,Remind_Type,Remind_bz,Remind_Content from M_Remind "
                              "where Remind_Type=%2%3 and M_id=%4")
            .arg(QString::fromUtf8(kind)).arg(type).arg(when.isEmpty() ? QString() : QStringLiteral(" and ") + when, card);
    };
    const QStringList parts = {
        birthdays("公历", 0, BirthdayQuery::solarRanges(today, leadDays)),
        birthdays("农历", 1, lunar),
        due("一次提醒", 0, QStringLiteral("LEFT(Remind_DateTime,10)=%1").arg(QuotedStr(TextFormat::dateText(today)))),
        due("每日提醒", 1, QString()),
        // A day the month lacks (the 31st, 29 February) is due on the month's last day.
        due("每月提醒", 2, MonthlyDueOn(today)),
        due("每年提醒", 3, YearlyDueOn(today)),
    };
    return parts.join(QStringLiteral(" union all "));
}

QString RemindTypeText(int remindType)
{
    // Types outside 0..4 show as empty text.
    switch (remindType) {
    case 0: return QStringLiteral("一次性提醒");
    case 1: return QStringLiteral("每日提醒");
    case 2: return QStringLiteral("每月提醒");
    case 3: return QStringLiteral("每年提醒");
    case RemindKind::Birthday: return QStringLiteral("生日提醒");
    default: return QString();
    }
}

HungLines ReadHungLines(TClientDataSet &rows, const QDateTime &now)
{
    HungLines out;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        SaleLine l;
        l.G_id = text(rows, "G_id");
        l.g_name = text(rows, "G_Name");
        l.Price = number(rows, "Price");
        l.Rebate = number(rows, "Rebate");
        l.Member_Price = number(rows, "Member_Price");
        // A timed line takes its unit from S_G_Unit and its amount from Get_Jsspsl with the start
        // time and `now`, instead of the stored Amount_OUT.
        const bool timed = whole(rows, "Stock_State") == StockKind::Timed;
        if (timed) {
            l.G_Unit = text(rows, "S_G_Unit");
            l.kssj = text(rows, "Jssp_Kssj");
            l.Amount = Get_Jsspsl(whole(rows, "Jssp_Zt"), l.kssj, l.jssj, now);
        } else {
            l.G_Unit = text(rows, "G_Unit");
            l.Amount = number(rows, "Amount_OUT");
        }
        // The totals follow from the amount: 2 units at a member price of 15.5 give zje 31. tsjf
        // is amount × G_Integral, and tsje is the whole zje for special goods and 0 otherwise.
        l.zje = l.Amount * l.Member_Price;
        l.tsjf = l.Amount * number(rows, "G_Integral");
        l.tsje = rows.FieldByName(QStringLiteral("Special_Goods")).AsBoolean() ? l.zje : 0;
        l.Profit = number(rows, "Cost_Price");
        (timed ? out.timedLines : out.lines).append(l);
    }
    return out;
}

QString TakeRefusal(bool hung, const MemberPanel &panel)
{
    // The hung test comes first, so a bill that is not hung is refused whatever the member's
    // state.
    if (!hung)
        return HistoryText::NotHung;
    if (!panel.enabled)
        return ConsumeText::Disabled;
    return QString();
}

SaleOpening TakeOpening(SaleOpening sale, TClientDataSet &bill, const HungLines &lines)
{
    // Only the mode, hung id, remark and the two line lists are replaced; every other field keeps
    // what the caller prepared.
    sale.mode = SaleOpening::Mode::Sale;
    sale.hungId = text(bill, "Consume_id");
    sale.hungRemark = text(bill, "Consume_BZ");
    sale.lines = lines.lines;
    sale.timedLines = lines.timedLines;
    return sale;
}

// Any non-zero Consume_Degree, a negative one included, counts as a count-card bill.
bool IsCountBill(TClientDataSet &bill) { return whole(bill, "Consume_Degree") != 0; }

TPrintXP_Member_Consume ConsumeReprint(TClientDataSet &bill, const MemberPanel &panel, const MemberState &state)
{
    TPrintXP_Member_Consume r;
    r.Consume_id = text(bill, "Consume_id");
    // The balance and points come from the member's current state, not from the bill, so they can
    // differ from the first print.
    r.hy_knje = state.knje;
    r.hy_jf = state.hyjf;
    r.bcjf = whole(bill, "R_Integral");
    r.yfje = money(bill, "Consume_Money");
    // A non-zero raw Debt marks the bill as hung; otherwise it is shown as paid in cash.
    r.fkfs = money(bill, "Debt").raw() != 0 ? HistoryText::PayHung : HistoryText::PayCash;
    r.hykh = panel.cardNo;
    r.hyxm = panel.name;
    r.bzxx = text(bill, "Consume_BZ");
    r.xj = money(bill, "Cash");
    r.czk = money(bill, "Reserve");
    r.xyk = money(bill, "Credit_Card");
    r.jfje = money(bill, "Integral");
    r.djq = money(bill, "FK_Djq");
    r.zfb = money(bill, "FK_Zfb");
    r.wx = money(bill, "FK_Wx");
    r.qt = money(bill, "FK_Qt");
    r.czy = text(bill, "U_Name");
    return r;
}

TPrintXP_Member_Degree DegreeReprint(TClientDataSet &bill, const MemberPanel &panel, const MemberState &state)
{
    TPrintXP_Member_Degree r;
    r.hykh = panel.cardNo;
    r.hyxm = panel.name;
    r.hylx = panel.countCard;
    r.xfcs = whole(bill, "Consume_Degree");
    r.sycs = state.M_Degree;
    r.xfrq = text(bill, "Date_Time");
    r.czy = text(bill, "U_Name");
    r.bz = text(bill, "Consume_BZ");
    return r;
}

std::optional<TPrintXP_Member_Money> MoneyReprint(TClientDataSet &topUp, const MemberPanel &panel, const MemberState &state)
{
    // Only Money_State 1 and 2 give a ticket. Kind 1 carries the preferential amount and 0 uses;
    // kind 2 carries the uses and an empty preferential amount.
    const int kind = whole(topUp, "Money_State");
    if (kind != 1 && kind != 2)
        return std::nullopt;
    TPrintXP_Member_Money r;
    r.hykh = panel.cardNo;
    r.hyxm = panel.name;
    r.knje = state.knje;
    r.hycs = state.M_Degree;
    r.jfje = money(topUp, "M_Money");
    r.jfzt = kind;
    r.yhje = kind == 1 ? money(topUp, "Preferential_Money") : Currency();
    r.cs = kind == 2 ? whole(topUp, "M_Degree") : 0;
    return r;
}

QString TopUpRefusal(const MemberPanel &panel)
{
    // Refused only when both names hold ConsumeText::None, the text orNone puts in for an empty
    // card-type name when the member is opened.
    if (panel.storedValue == ConsumeText::None && panel.countCard == ConsumeText::None)
        return HistoryText::NoCards;
    return QString();
}
