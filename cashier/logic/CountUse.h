#pragma once
// Count-card use: what the cashier frame checks before it opens the count dialog, the count
// the dialog takes, the save through SaveCountConsume with the server's refusals, and the
// count ticket and consumption SMS that follow a stored use. No widgets: the dialog
// (cashier/ui/TF_C_Degree) and the frame show what these return.

#include "cashier/logic/MemberLookup.h"
#include "core/logic/session/AnsweredFigures.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/U_Record.h"

#include <QDateTime>
#include <QString>

namespace CountUseText {
inline const QString NoCountCard = QStringLiteral("该会员没有使用计次卡，不能消费！");
inline const QString UsedUp = QStringLiteral("该会员的次数已经用完，不能消费！");
inline const QString TooMany = QStringLiteral("消费次数大于剩余次数，不能消费");
inline const QString NoCount = QStringLiteral("请输入消费次数！");
inline const QString SmsKind = QStringLiteral("会员消费");
}

// Why count use cannot be opened for the panel and state (disabled member, no count card, no
// uses left, in that order); empty when it can. A member without uses is refused before the
// daily limit is asked.
QString CountUseRefusal(const MemberPanel &panel, const MemberState &state);
// The daily limit: with `limit` 1 or more and `today` live count-card bills of the member
// today at or above it, the message naming both; empty otherwise.
QString DailyLimitRefusal(int limit, int today);

// The count field's number of uses: the digits as typed, 0 when empty or unreadable.
int CountOf(const QString &text);
// Why `count` uses cannot be taken from `remaining`; empty when they can. No uses at all
// are refused too: a bill that takes nothing is no count use.
QString CountCheck(int count, int remaining);

// One count use as the dialog stores it.
struct CountUseRequest
{
    QString cardNo, name, cardType;   // as the panel shows them
    QString C_M_ID;                   // the sub card the member was found through; empty otherwise
    QString lxdh;                     // the member's phone, trimmed
    QString remark;
    int count = 0;
    int remaining = 0;                // the uses the frame shows
};

// The server's refusal of SaveCountConsume by its number.
QString CountUseRefusalText(int code);
// Stores the use; ok when stored, with the uses the server left on the card in `left`
// and (when given) the member's figures after it in `answered`, as the answer carries them.
// A refusal or failure comes back in the outcome's `failure` for the window to show.
CallOutcome SaveCountUse(const CountUseRequest &r, int &left, AnsweredFigures *answered = nullptr);

// The count ticket of a stored use: uses left as the server reported them.
TPrintXP_Member_Degree CountTicket(const CountUseRequest &r, int left, const QString &czy, const QDateTime &now);
// The consumption SMS after a use, from the member's figures read after it.
Thyxx_SMS CountSms(const CountUseRequest &r, Currency balance, Currency consumed, int points, int degree,
                   const QString &templateText);
// The member's figures the SMS is filled from.
QString CountSmsFiguresQuery(const QString &M_id);
// After a stored use: the ticket (the receipt settings decide), then the SMS when the
// consumption SMS is on and the member has a phone, from the member's figures of the use's
// answer; they are read only when the answer lacks them (an older server).
void AfterCountUse(const CountUseRequest &r, int left, const AnsweredFigures &answered = {});
