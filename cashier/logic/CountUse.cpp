/*
 * Decides whether a member's count card may be used and reads and checks the count typed. It then
 * stores the use through SaveCountConsume and follows it with the count ticket and the SMS.
 * SaveCountUse hands back the server's remaining uses from the outcome's iRet. AfterCountUse
 * prints those unless the answered figures carry the member's uses. The SMS figures come from the
 * answer when known, otherwise from a member query.
 */
#include "cashier/logic/CountUse.h"

#include "core/logic/print/U_Print.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/text/TextFormat.h"

QString CountUseRefusal(const MemberPanel &panel, const MemberState &state)
{
    // The order fixes which message wins: a disabled member is refused before the card or the uses
    // are looked at.
    if (!panel.enabled)
        return ConsumeText::Disabled;
    if (!panel.hasCountCard())
        return CountUseText::NoCountCard;
    if (state.M_Degree <= 0)
        return CountUseText::UsedUp;
    return QString();
}

QString DailyLimitRefusal(int limit, int today)
{
    // A limit below 1 means no limit. With a limit of 3, two swipes today pass and a third gets
    // the message.
    if (limit < 1 || today < limit)
        return QString();
    return QStringLiteral("会员每天限制刷卡[%1]次,该会员已刷卡[%2]次!").arg(limit).arg(today);
}

int CountOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // "  5 " reads as 5, while "", "abc", "0" and "-2" all read as 0.
    return ok && n > 0 ? n : 0;
}

QString CountCheck(int count, int remaining)
{
    // The upper check comes first: count 5 with 3 remaining is TooMany, and count 0 with 0
    // remaining is NoCount.
    if (count > remaining)
        return CountUseText::TooMany;
    if (count <= 0)
        return CountUseText::NoCount;
    return QString();
}

QString CountUseRefusalText(int code)
{
    switch (code) {
    case -1: return QStringLiteral("请先登录操作员！");
    case -2: return QStringLiteral("会员卡号不存在");
    case -3: return ConsumeText::Disabled;
    case -4: return CountUseText::NoCountCard;
    case -5: return QStringLiteral("消费次数不正确");
    case -6: return QStringLiteral("会员剩余次数不足，不能消费");
    case -7: return QStringLiteral("会员今天的刷卡次数已达到限制");
    case -8: return QStringLiteral("消费备注超过长度");
    case -9: return QStringLiteral("服务器保存计次消费失败");
    case -10: return QStringLiteral("该会员的计次卡类型已经不存在，不能消费！");
    }
    // An unlisted code gives an empty text.
    return QString();
}

CallOutcome SaveCountUse(const CountUseRequest &r, int &left, AnsweredFigures *answered)
{
    const QString czy = ReadState(Czy);
    const QString branch = ReadState(Chain_Name);
    const CallOutcome out = CodedCallOutcome(
        [&](TServerMethods1Client &s) {
            const int result = s.SaveCountConsume(r.cardNo, czy, r.C_M_ID, r.remark, r.name, r.cardType, branch,
                                                   r.count, r.remaining - r.count, false);
            if (answered)
                *answered = AnsweredFigures::of(s.LastFigures());
            return result;
        },
        [&](int code) {
            // For -10 the refusal names the card type when one is known.
            return code == -10 && !r.cardType.isEmpty() ? QStringLiteral("计次卡类型“%1”已经不存在，不能消费！").arg(r.cardType)
                                                         : CountUseRefusalText(code);
        });
    // left is set only on success, from the outcome's iRet.
    if (out)
        left = out.iRet;
    return out;
}

TPrintXP_Member_Degree CountTicket(const CountUseRequest &r, int left, const QString &czy, const QDateTime &now)
{
    TPrintXP_Member_Degree t;
    t.hykh = r.cardNo;
    t.hyxm = r.name;
    t.hylx = r.cardType;
    t.xfcs = r.count;
    t.sycs = left;
    t.xfrq = TextFormat::dateTimeText(now);
    t.czy = czy;
    t.bz = r.remark;
    return t;
}

QString CountSmsFiguresQuery(const QString &M_id)
{
    return QStringLiteral("select M_Integral,M_Money,M_Consume,M_Degree,M_Tel from Member where M_id=%1").arg(QuotedStr(M_id));
}

Thyxx_SMS CountSms(const CountUseRequest &r, Currency balance, Currency consumed, int points, int degree,
                   const QString &templateText)
{
    Thyxx_SMS s;
    s.hykh = r.cardNo;
    s.hymc = r.name;
    s.lxdh = r.lxdh;
    // The uses stand for the amount of the consumption: 2 uses read as 2.00.
    s.xfje = s.ysje = s.ssje = Currency::fromInt(r.count);
    s.knje = balance;
    s.ljxf = consumed;
    s.dqjf = points;
    s.xfcs = r.count;
    s.Sycs = degree;
    s.SMS_nr = templateText;
    s.Sms_lx = CountUseText::SmsKind;
    s.Send_zt = true;
    return s;
}

void AfterCountUse(const CountUseRequest &r, int left, const AnsweredFigures &answered)
{
    const AnsweredMember &m = answered.member;
    // The ticket is printed before the SMS check, with the answer's uses when known, else the
    // server's left.
    PrintXP_Member_Degree(CountTicket(r, m.known ? m.uses : left, ReadState(Czy), QDateTime::currentDateTime()));
    if (!ReadState(hyxf_SMS) || r.lxdh.trimmed().isEmpty())
        return;
    if (m.known) {
        SMS_Send_ts(CountSms(r, m.balance, m.consumed, m.points, m.uses, ReadState(hyxf_nr)));
        return;
    }
    TClientDataSet cds;
    if (!Select_SQL(CountSmsFiguresQuery(r.cardNo), cds) || cds.IsEmpty())
        return;   // the failed read has been shown; the use is stored all the same
    cds.First();
    // Indexes follow CountSmsFiguresQuery: 1 money, 2 consume, 0 integral and 3 degree; the phone
    // column is not read, since r.lxdh supplies it.
    SMS_Send_ts(CountSms(r, cds.Fields(1).AsCurrency(), cds.Fields(2).AsCurrency(), cds.Fields(0).AsInteger(),
                         cds.Fields(3).AsInteger(), ReadState(hyxf_nr)));
}
