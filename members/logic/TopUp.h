#pragma once
// The top-up of a member's card ("会员交费") and the top-up records ("会员交费记录"): the
// member search, the terms of the member's card types, the amounts the fields follow, the
// key rule of the amount fields, the checks, the top-up packet and its server call, and what
// the ticket and the SMS say afterwards. The SQL texts of the records window and its printed
// report. Money is fixed point throughout.

#include "core/logic/session/AnsweredFigures.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/U_Record.h"
#include "members/logic/MemberFigures.h"
#include "platform/report/ReportTemplate.h"
#include "platform/text/AmountLimits.h"
#include "platform/text/Currency.h"
#include "rules/Rights.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

class TClientDataSet;

namespace TopUpText {
inline const QString Caption = QStringLiteral("会员交费");
inline const QString RecordsCaption = QStringLiteral("会员交费记录");
inline const QString NoCard = QStringLiteral("该会员没有使用储值卡或计次卡，不能交费");
inline const QString SelectMember = QStringLiteral("请选择会员");
inline const QString NotPositive = QStringLiteral("交费金额必须大于0");
inline const QString StoredNotPositive = QStringLiteral("实际卡内存入金额必须大于0");
inline const QString NoUses = QStringLiteral("可用次数必须大于0");
inline const QString StoredValue = QStringLiteral("储值卡交费");
inline const QString CountCard = QStringLiteral("计次卡交费");
inline const QString AllKinds = QStringLiteral("所有交费");
inline const QString AllBranches = QStringLiteral("所有分店");
inline const QString RowCount = QStringLiteral("记录数：");
inline const QString SmsKind = QStringLiteral("会员交费");
}

// Money_State of M_Money.
enum class TopUpKind { StoredValue = 1, CountCard = 2 };
// "储值卡交费" for 1, "计次卡交费" for 2, any other value as its number.
QString TopUpKindText(int moneyState);

// A member as the dialog shows it.
struct TopUpMember
{
    QString cardNo, name, tel;
    QString bankType;     // C_B_Name, '' = no stored-value card
    QString degreeType;   // C_D_Name, '' = no count card
    Currency balance;
    int uses = 0;
    bool hasCard() const { return !bankType.isEmpty() || !degreeType.isEmpty(); }
};

// The dialog's member search: every member when the text (trimmed) is empty, else those whose
// card number, name or shorthand contain it.
QString TopUpSearchSQL(const QString &text);
// The same columns for the member with card number `cardNo`.
QString TopUpMemberSQL(const QString &cardNo);
TopUpMember TopUpMemberOf(TClientDataSet &cds);   // the current row

// What the member's card types say about a top-up.
struct BankTerms
{
    QString description;                      // C_Bz
    Currency factor = Currency::fromInt(1);   // C_Percent: stored = paid × factor
};
struct DegreeTerms
{
    QString description;   // C_Bz
    Currency price;        // C_Expenditure: one package
    int perPackage = 0;    // C_Degree: uses in one package
};
QString BankTermsSQL(const QString &bankType);
QString DegreeTermsSQL(const QString &degreeType);
// The type's row; the defaults when there is none or the read failed (the gateway said so).
BankTerms ReadBankTerms(const QString &bankType);
DegreeTerms ReadDegreeTerms(const QString &degreeType);

// The amount stored for `paid` (two decimals, as the field shows it).
Currency StoredFor(Currency paid, Currency factor);
// A new member's opening figures, which the member editor puts on the card as a top-up
// (rules/OpeningFigures.h): the refusal of a balance above max_topup (empty when within it),
// and the rights the balance, uses and points need on the chosen card types.
QString OpeningBalanceRefusal(Currency balance, const AmountLimits &limits);
std::vector<Rights::Flag> OpeningRights(Currency balance, int uses, int points, const BankTerms &bank,
                                        const DegreeTerms &degree, const AmountLimits &limits);

// Uses for `paid`: whole packages only; with a package price of 0 the paid amount itself
// (its whole part). At most the largest number a card holds, never wrapped.
int UsesFor(Currency paid, const DegreeTerms &terms);

// The key rule of the amount fields for a typed character at `caret` of `text` (the text
// with any selection already taken out): digits, '.', '+', '-' only; a sign only first and
// only once; one '.', never before a sign, with at most two characters after it; at most
// two digits after the '.'.
bool AmountKeyPasses(const QString &text, int caret, QChar key);

// A field's text as an amount or a count; empty is 0. Throws PlatformError with the reason
// for a text that is not a number (shown as a local error).
Currency AmountOfField(const QString &text);
int UsesOfField(const QString &text);

struct TopUpEntry
{
    TopUpKind kind = TopUpKind::StoredValue;
    QString cardNo;
    Currency paid;
    Currency stored;   // stored-value top-up: amount put on the card
    int uses = 0;      // count top-up: uses added
    QString remark;
    Currency bonus() const { return kind == TopUpKind::StoredValue ? stored - paid : Currency(); }
};
// Why the entry cannot be sent and the field to correct: nothing paid, nothing stored, no
// use, or an amount paid or stored above the shop's bound on a top-up.
struct TopUpCheck
{
    enum class Field { Paid, Stored, Uses };
    QString message;   // empty when the entry may be sent
    Field focus = Field::Paid;
    bool ok() const { return message.isEmpty(); }
};
TopUpCheck CheckTopUp(const TopUpEntry &e, const AmountLimits &limits);
// The one-row top-up packet; `czy` and `branch` are the operator and its branch. Throws
// DataSetError when a text does not fit its field.
QByteArray TopUpPacket(const TopUpEntry &e, const QString &czy, const QString &branch);
// Update_Member_Money_PC with the packet; a refusal or failure is not shown but comes back in
// the outcome's `failure`, for the window to show. `answered` (when given) gets the stored
// top-up row and the member's figures after it, as the answer carries them.
CallOutcome SendTopUp(const QByteArray &packet, AnsweredFigures *answered = nullptr);
// The entry as the server stored it (amount paid, put on the card, uses added): the
// ticket and the SMS print that; the entry itself when the stored row is not known.
TopUpEntry StoredEntry(const TopUpEntry &e, const AnsweredTopUp &stored);
// The member's figures of a top-up's answer; false when the answer lacks them (an older
// server): they are then read.
bool AnsweredMemberFigures(const AnsweredMember &m, MemberFigures *out);


// The ticket and the SMS of a top-up done, from the figures read after it.
TPrintXP_Member_Money TopUpTicket(const TopUpEntry &e, const QString &name, const MemberFigures &after);
Thyxx_SMS TopUpSms(const TopUpEntry &e, const MemberFigures &after, const QString &smsTemplate);

// The member's past top-ups in the dialog, newest first.
QString TopUpHistorySQL(const QString &cardNo);

// The records window's query.
struct TopUpFilter
{
    QString text;     // card number, name or shorthand containing it; '' = every member
    QDate from, to;   // days of Money_DateTime, both included
    int kind = 0;     // 0 every kind, else Money_State
    QString branch;   // '' = every branch
};
QString TopUpRecordsSQL(const TopUpFilter &f);

// The printed records: on the dataset RecordsDataSet, with the variables RQ1, RQ2 (the two
// dates) and LX (the kind's text).
inline const QString RecordsDataSet = QStringLiteral("CDS_Jfjl");
ReportTemplate TopUpRecordsTemplate();
