/*
 * Runs a points exchange around one basket dataset. ExchangeGoodsSQL lists the goods on offer.
 * QuantityCheck and LinePoints vet and price each line before AddBasketLine posts it into the
 * dataset that MakeBasket opens. BasketPoints and PointsCheck then set the basket's total against
 * the member's points. SaveExchangeBasket sends the basket's data packet, with the card number and
 * the operator, to the server's SaveExchange, and ExchangeRefusalText turns a negative answer into
 * text. AfterExchange then prints the ticket and, when the exchange SMS setting is on, builds the
 * message from the figures the save answered with, or from a fresh read of the member row when
 * those lack the member.
 */
#include "cashier/logic/Exchange.h"

#include "cashier/logic/MemberLookup.h"
#include "core/logic/print/U_Print.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/dataset/ClientDataSet.h"
#include "rules/Exchange.h"

#include <algorithm>
#include <cmath>
#include <limits>

QString ExchangeGoodsSQL(const QString &text)
{
    QString sql = QStringLiteral("select G_id,G_Name,E_Integral,S_Amount,Cost_Price,G_Bz,G_Unit from Goods "
                                 "where G_State=1 and Exchange_State=1");
    // Only the emptiness test trims the text; the pattern keeps it untrimmed, so leading or
    // trailing spaces stay part of the match, while a blank box leaves just the two state filters.
    if (!text.trimmed().isEmpty()) {
        const QString like = QuotedStr(u'%' + text + u'%');
        sql += QStringLiteral(" and (G_id like %1 or G_Name like %1 or G_Shorthand like %1)").arg(like);
    }
    return sql;
}

int LinePoints(double quantity, int perUnit)
{
    // The quantity is converted to Currency's fixed-point raw value before ExchangeRule::points
    // counts it. The 64-bit result is clamped to 0..INT_MAX, so a huge quantity or a negative
    // result cannot wrap the int the Exchange_Integral field stores.
    const int64_t points = ExchangeRule::points(Currency::fromDouble(quantity).raw(), perUnit);
    return int(std::clamp<int64_t>(points, 0, std::numeric_limits<int>::max()));
}

QString QuantityCheck(double quantity, const QString &unit)
{
    // Non-finite values and any quantity whose whole part is below 1 are refused first, so 0.5 is
    // refused even for goods sold by measure, while 1.5 goes on to the next test.
    if (!std::isfinite(quantity) || std::trunc(quantity) < 1)
        return ExchangeText::NoQuantity;
    // A fractional part shows as a raw Currency value not divisible by Currency::Scale (1.5 leaves
    // a remainder, 2.0 none); only a unit that ExchangeRule::soldByMeasure accepts may carry one.
    if (Currency::fromDouble(quantity).raw() % Currency::Scale != 0 && !ExchangeRule::soldByMeasure(unit))
        return ExchangeRule::wholePiecesText() + QStringLiteral("！");
    return QString();
}

void MakeBasket(TClientDataSet &basket)
{
    // Closing and clearing the definitions first lets the same dataset be rebuilt for a new
    // exchange without old rows or fields.
    basket.Close();
    basket.ClearFieldDefs();
    // The codes and names as wide as the goods file holds them: a cut code would name other goods.
    basket.AddFieldDef(QStringLiteral("G_id"), FieldType::String, 50);
    basket.AddFieldDef(QStringLiteral("G_Name"), FieldType::String, 200);
    basket.AddFieldDef(QStringLiteral("Exchange_Amount"), FieldType::Float);
    basket.AddFieldDef(QStringLiteral("Exchange_Integral"), FieldType::Integer);
    basket.AddFieldDef(QStringLiteral("Exchange_Bz"), FieldType::String, 100);
    basket.AddFieldDef(QStringLiteral("Cost_Price"), FieldType::Float);
    basket.CreateDataSet();
}

void AddBasketLine(TClientDataSet &basket, const BasketLine &line)
{
    // Fields are set by name, so this relies on the definitions MakeBasket created; each call
    // appends and posts exactly one row.
    basket.Append();
    basket.FieldByName(QStringLiteral("G_id")).SetAsString(line.G_id);
    basket.FieldByName(QStringLiteral("G_Name")).SetAsString(line.G_Name);
    basket.FieldByName(QStringLiteral("Exchange_Amount")).SetAsFloat(line.quantity);
    basket.FieldByName(QStringLiteral("Exchange_Integral")).SetAsInteger(line.points);
    basket.FieldByName(QStringLiteral("Exchange_Bz")).SetAsString(line.remark);
    basket.FieldByName(QStringLiteral("Cost_Price")).SetAsFloat(line.costPrice);
    basket.Post();
}

int BasketPoints(TClientDataSet &basket)
{
    // An inactive basket counts as 0 points rather than being read.
    if (!basket.Active())
        return 0;
    // The loop moves the cursor, so the current row number is saved and put back afterwards, only
    // when it named a real row (1 or more).
    const int at = basket.RecNo();
    qint64 sum = 0;
    for (basket.First(); !basket.Eof(); basket.Next())
        sum += basket.FieldByName(QStringLiteral("Exchange_Integral")).AsInteger();
    if (at >= 1)
        basket.SetRecNo(at);
    // The sum is kept in 64 bits and capped at INT_MAX, so many large lines cannot overflow the
    // returned int.
    return int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

QString PointsCheck(int needed, int held)
{
    // Equal values pass: needing 100 points while holding 100 gives an empty string.
    return needed > held ? ExchangeText::TooFewPoints : QString();
}

QString ExchangeRefusalText(int code)
{
    // Maps SaveExchange's negative answer codes to the message to show; 0, positive and unlisted
    // codes give an empty string.
    switch (code) {
    case -1: return QStringLiteral("请先登录操作员！");
    case -2: return QStringLiteral("会员卡号不存在");
    case -3: return QStringLiteral("兑换商品明细不正确");
    case -4: return QStringLiteral("该商品不能用积分兑换");
    case -5: return QStringLiteral("商品的兑换积分已经改变，请重新添加");
    case -6: return ExchangeText::TooFewPoints;
    case -7: return QStringLiteral("兑换数量大于库存量，不能兑换！");
    case -8: return QStringLiteral("服务器保存兑换失败");
    case -9: return ConsumeText::Disabled;
    }
    return QString();
}

CallOutcome SaveExchangeBasket(const QString &cardNo, TClientDataSet &basket, AnsweredFigures *answered)
{
    // The operator and the serialized basket are read before the call, so the lambda only captures
    // ready values; `answered` is filled from the figures that came with this same answer, and
    // skipped when no pointer is given.
    const QString czy = ReadState(Czy);
    const QByteArray packet = basket.Data();
    return CodedCallOutcome(
        [&](TServerMethods1Client &s) {
            const int r = s.SaveExchange(cardNo, czy, packet);
            if (answered)
                *answered = AnsweredFigures::of(s.LastFigures());
            return r;
        },
        ExchangeRefusalText);
}

QString ExchangeSmsFiguresQuery(const QString &M_id)
{
    // The column order is a contract: the dataset overload of ExchangeSms reads this row by
    // position 0..5.
    return QStringLiteral("select M_ID,M_Name,M_Integral,M_Money,M_Consume,M_Tel from Member where M_id=%1").arg(QuotedStr(M_id));
}

Thyxx_SMS ExchangeSms(TClientDataSet &member, int points, const QString &templateText)
{
    Thyxx_SMS s;
    // Fields are read by position in the order ExchangeSmsFiguresQuery selects them; the phone is
    // trimmed, so a phone of only blanks ends up empty and AfterExchange sends nothing.
    s.hykh = member.Fields(0).AsString();
    s.hymc = member.Fields(1).AsString();
    s.dqjf = int(member.Fields(2).AsInteger());
    s.knje = member.Fields(3).AsCurrency();
    s.ljxf = member.Fields(4).AsCurrency();
    s.lxdh = member.Fields(5).AsString().trimmed();
    s.dhjf = points;
    s.SMS_nr = templateText;
    s.Sms_lx = ExchangeText::SmsKind;
    s.Send_zt = true;
    return s;
}

Thyxx_SMS ExchangeSms(const AnsweredMember &member, int points, const QString &templateText)
{
    // The same message built from the figures carried in the save's answer, with no database read.
    Thyxx_SMS s;
    s.hykh = member.id;
    s.hymc = member.name;
    s.dqjf = member.points;
    s.knje = member.balance;
    s.ljxf = member.consumed;
    s.lxdh = member.tel.trimmed();
    s.dhjf = points;
    s.SMS_nr = templateText;
    s.Sms_lx = ExchangeText::SmsKind;
    s.Send_zt = true;
    return s;
}

void AfterExchange(const QString &cardNo, TClientDataSet &basket, int points, const AnsweredFigures &answered)
{
    const AnsweredMember &m = answered.member;
    // With the member in the answer, the ticket carries his id, name and points from it; otherwise
    // only the card number is passed.
    if (m.known)
        PrintXP_58_Dhsp(m.id, m.name, m.points, basket);
    else
        PrintXP_58_Dhsp(cardNo, basket);
    // The ticket is printed before this test, so turning the exchange SMS off stops only the
    // message.
    if (!ReadState(dhjf_SMS))
        return;
    Thyxx_SMS sms;
    if (m.known) {
        sms = ExchangeSms(m, points, ReadState(dhjf_nr));
    } else {
        TClientDataSet member;
        if (!Select_SQL(ExchangeSmsFiguresQuery(cardNo), member) || member.IsEmpty())
            return;   // the failed read has been shown; the exchange is saved all the same
        member.First();
        sms = ExchangeSms(member, points, ReadState(dhjf_nr));
    }
    // A member without a phone gets no message (and no log row of a send to nobody).
    if (!sms.lxdh.isEmpty())
        SMS_Send_ts(sms);
}
