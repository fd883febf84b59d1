#pragma once
// Points exchange: the goods offered, the basket of exchanged lines as the exchange packet
// holds it, the points of a line, the checks and their messages, the save through
// SaveExchange with the server's refusals, and the ticket and SMS that follow. No widgets:
// the dialogs (cashier/ui/TF_ExchangeGoods, TF_E_Goods) show what these return.

#include "core/logic/session/AnsweredFigures.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/U_Record.h"
#include "platform/text/Currency.h"

#include <QString>

class TClientDataSet;

namespace ExchangeText {
inline const QString NoQuantity = QStringLiteral("请输入兑换数量！");
inline const QString TooFewPoints = QStringLiteral("兑换商品所需积分大于余额积分，不能兑换！");
inline const QString DeleteLineQuestion = QStringLiteral("是否要删除该兑换商品?");
inline const QString SearchHint = QStringLiteral("可以输入商品编号或名称模糊查询。");
inline const QString SmsKind = QStringLiteral("兑换积分");
}

// The goods offered for exchange (in use and marked for exchange); with a non-blank search
// text only those whose code, name or shorthand contains it as typed.
QString ExchangeGoodsSQL(const QString &text);

// The points of `quantity` units at `perUnit` points each, a part of a point counted as a
// whole one, as the server counts them.
int LinePoints(double quantity, int perUnit);
// Why a quantity of goods of `unit` cannot be exchanged (its whole-number part is 0, or a part
// of goods exchanged by the piece); empty when it can.
QString QuantityCheck(double quantity, const QString &unit);

// The basket CDS_tDhsp: G_id, G_Name, Exchange_Amount, Exchange_Integral, Exchange_Bz,
// Cost_Price, opened empty.
void MakeBasket(TClientDataSet &basket);
struct BasketLine
{
    QString G_id, G_Name, remark;
    double quantity = 0;
    int points = 0;
    double costPrice = 0;
};
void AddBasketLine(TClientDataSet &basket, const BasketLine &line);
// The basket's points (the footer sum of Exchange_Integral).
int BasketPoints(TClientDataSet &basket);
// Why the basket cannot be exchanged for `held` points; empty when it can (exactly the
// member's points are enough).
QString PointsCheck(int needed, int held);

// The server's refusal of SaveExchange by its number.
QString ExchangeRefusalText(int code);
// Saves the basket for the member; a refusal or failure comes back in the outcome's
// `failure` for the window to show. `answered` (when given) gets the member's figures after
// it, as the answer carries them.
CallOutcome SaveExchangeBasket(const QString &cardNo, TClientDataSet &basket, AnsweredFigures *answered = nullptr);

// The exchange SMS from the member's figures read after the exchange (M_ID, M_Name,
// M_Integral, M_Money, M_Consume, M_Tel in that order).
QString ExchangeSmsFiguresQuery(const QString &M_id);
Thyxx_SMS ExchangeSms(TClientDataSet &member, int points, const QString &templateText);
// After a saved exchange: the ticket (when receipts are on), then the SMS when the exchange
// SMS is on and the member, as the exchange's answer gives him, has a phone. The member is
// read only when the answer lacks him (an older server).
void AfterExchange(const QString &cardNo, TClientDataSet &basket, int points, const AnsweredFigures &answered = {});
Thyxx_SMS ExchangeSms(const AnsweredMember &member, int points, const QString &templateText);
