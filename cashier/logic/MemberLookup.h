#pragma once
// How the cashier finds a member and what it then knows of him: the search text by the
// search settings, the sub-card lookup, the member panel's texts, the member state the
// cashier's dialogs work with, and what a sale or a return is opened with. No widgets: the
// frame (cashier/ui/P_Consume) shows what these return.

#include "cashier/logic/SaleOpening.h"
#include "platform/text/Currency.h"
#include "rules/Names.h"

#include <QString>

#include <optional>

class TClientDataSet;

namespace ConsumeText {
inline const QString WalkInMember = QString::fromUtf16(Names::WalkInMember);
inline const QString NotFound = QStringLiteral("您要查询的会员不存在，请重新输入！");
inline const QString SelectFirst = QStringLiteral("请先选择会员，再添加消费");
inline const QString Disabled = QStringLiteral("该会员已经被禁用，请选择其它会员");
inline const QString WalkInFixed = QStringLiteral("该会员是系统默认的会员，不能修改！");
inline const QString SubCardNote = QStringLiteral("该卡为子卡,卡号：");
inline const QString StateOn = QStringLiteral("可用");
inline const QString StateOff = QStringLiteral("禁用");
inline const QString None = QStringLiteral("无");
inline const QString NoLevelRate = QStringLiteral("1折");
}

// The search settings of the system parameters.
struct SearchSettings
{
    bool BlurQuery = false;
    bool Only_Brush = false;
    bool Use_ID = false;
    QString SelectTJ;
    static SearchSettings current();   // from the shared state
};

// The search: the base member query with the condition the settings choose for `text`.
//  - exact (fuzzy search off, or swipe-only): card number or inner number equal to the text
//    trimmed; both are indexed, so a lookup by card costs one index probe each;
//  - by the fields SelectTJ ticks (1 card number, 2 name, 3 shorthand, 4 phone, 5 document,
//    6 address, 7 remark, 8 inner number), each containing the text as typed; no field
//    ticked: every member;
//  - otherwise card number, name or shorthand containing the text as typed.
QString MemberSearchSQL(const QString &sqlMember, const QString &text, const SearchSettings &s);
// One member by card number (after a sub card, an edit, a sale).
QString MemberByIdSQL(const QString &sqlMember, const QString &M_id);
// The sub card `text`: the parent card first, then the sub-card number.
QString SubCardSQL(const QString &text);
QString RebateSQL(const QString &levelName);      // C_Rebate of a level
QString PointsRateSQL(const QString &levelName);  // jfje of a level
QString PhotoSQL(const QString &M_id);

// What a search found: the rows are in the dataset.
struct LookupResult
{
    bool ok = false;       // false: a query failed (its message has been shown); the dataset is as it was
    int rows = 0;
    QString subCard;       // the sub-card number the member was found through; empty otherwise
    QString parent;        // its parent card number
    // Whether the frame shows a member after the search. When it does not (no one found,
    // or a query failed) the frame clears its panel: the member shown before would
    // otherwise get the next sale, as if the card just typed or swiped had been his.
    bool showsMember() const { return ok && rows > 0; }
};
// Runs the search into `cds`; when it finds no one, looks the text up as a sub card and
// loads its parent member.
LookupResult FindMembers(const QString &text, TClientDataSet &cds, const SearchSettings &s);

// Whether the settings search by card alone: card number or inner number equal to the text.
bool SearchesByCard(const SearchSettings &s);

// What the history tabs show of one member, as data packets the server sent: the bills
// (newest first), the goods lines of the newest, the top-ups, the reminders, the exchanges.
struct MemberTabs
{
    QByteArray bills;
    QByteArray lines;
    QByteArray topUps;
    QByteArray reminders;
    QByteArray exchanges;
};

// A lookup made in one call to the server (CashierMember).
struct MemberFound
{
    LookupResult found;              // its rows are in the members dataset
    // With one member found: his level's rate (nullopt: no level row), photo (JPEG bytes,
    // empty without one) and tabs.
    std::optional<double> rebate;
    QByteArray photo;
    MemberTabs tabs;
    bool details = false;            // the above came: one member found by LookUpMember
    bool oneMember() const { return details && found.showsMember() && found.rows == 1; }
};
// The search by card (card number or inner number, else as a sub card), or with `byCardNo`
// one member by his card number, into `members`, with everything the cashier shows of one
// member found. A failure has been shown (found.ok false; `members` is as it was).
MemberFound LookUpMember(const QString &text, bool byCardNo, TClientDataSet &members);

// The member panel as the frame shows it.
struct MemberPanel
{
    QString cardNo;        // Label3; empty: no member shown
    QString name;          // Label5
    QString sex;           // Label7
    QString birthday;      // Label9: "农历:" / "公历:" + M_Birthday; empty without one
    QString points;        // Label11: "120分"
    QString level;         // Label13, "无" without one
    QString storedValue;   // Label15, "无" without one
    QString countCard;     // Label17, "无" without one
    QString consume;       // Label19: "35.00元"
    QString rate;          // Label21: "0.90折"; "1折" when the level has no row
    QString balance;       // Label23: "100.00元"
    QString degree;        // Label25: "3次"
    QString credentials;   // Label27
    QString address;       // Label29
    QString tel;           // Label31
    bool enabled = true;   // Label33: "可用" / "禁用"
    QString remark;        // Memo1
    QString subCard;       // Label37, beside "该卡为子卡,卡号："; empty when found directly
    bool hasCountCard() const { return countCard != ConsumeText::None; }
    bool shown() const { return !cardNo.isEmpty(); }
};

// The member state the cashier's dialogs work with.
struct MemberState
{
    Currency knje;         // stored-value balance
    double dzl = 1;        // the level's rate; 1 when the level has no row
    Currency syje;         // remainder below one point carried from earlier sales
    int hyjf = 0;          // points
    int M_Degree = 0;      // remaining uses
    bool AutoUp = false;
    bool Use_CID = false;  // found through a sub card
    QString Hy_mm;         // '' when the member has no password (the server keeps it)
    QString C_M_ID;        // the parent card found through a sub card
    QString Camera_Hykh;   // the last card number another program sent
};

struct OpenedMember
{
    MemberPanel panel;
    MemberState state;
};
// The current row of `cds` as the panel shows it, with the level's rate read from the
// server (`subCard`: the sub card it was found through, or empty). The state fields of a
// sub card and another program's number are left for the caller to carry.
OpenedMember ReadMember(TClientDataSet &cds, const QString &subCard);
// The panel and state of a row with the level's rate already known (nullopt: no level row).
OpenedMember MemberOf(TClientDataSet &cds, std::optional<double> rebate, const QString &subCard);

// Why a sale or a return cannot be opened for the panel; empty when it can.
QString SaleRefusal(const MemberPanel &panel);

// The points rate of the sale dialog: money per point of the points settings when points go
// by amount (Integral_Mod 1), else the level's jfje (0 without a level row).
Currency PointsRateFor(const QString &levelName);

// What the sale dialog is opened with. The carried remainder goes to the bill only when the
// AddConsume setting is on; otherwise the state's remainder is spent (set to 0) here.
SaleOpening OpeningFor(SaleOpening::Mode mode, const MemberPanel &panel, MemberState &state, Currency pointsRate,
                       bool addConsume);
