#pragma once
// The price adjustment of one goods: its prices and special price, and per member level an
// item discount or an item price that replaces the ordinary pricing at the till.

#include "platform/text/AmountLimits.h"
#include "platform/text/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

namespace PriceAdjustText {
inline const QString Caption = QStringLiteral("商品调价");
inline const QString LevelCaption = QStringLiteral("单项折扣或单价");
inline const QString None = QStringLiteral("无");
inline const QString BadLevelRate = QStringLiteral("请输入正确的折扣率！");
}

// One line of the level list; an absent figure shows "无".
struct LevelLine
{
    QString level;
    Currency original;            // the sale price when the list was filled
    bool hasRate = false;
    Currency rate;
    bool hasPrice = false;
    Currency price;

    Currency final() const;       // original x rate, the item price, or the original
    QString rateText() const;     // "0.00" or "无"
    QString priceText() const;
    static QString money(Currency c);
    // Item discount (rate 0..1) or item price chosen in the level dialog.
    void setRate(Currency r);
    void setPrice(Currency p);
};

struct PriceHeader
{
    QString G_id;
    Currency P_Price, S_Price;
    Currency S_Rebate = Currency::fromInt(1);
    bool Price_State = false;
    Currency Special_offer;
    QDate Date_Time1, Date_Time2;
};

// The goods' stored level rows (C_R_Name, Grade_Rebate.G_ID, DJ_Rebate, DJ_Price, G_Name,
// S_Price, id, dj_zt) and the levels of Rebate_Card.
QString LevelRowsQuery(const QString &G_id);
inline const QString LevelsQuery = QStringLiteral("select * from Rebate_Card");

// The level list for a goods of sale price `salePrice`: its stored rows when it has any
// (stored true), otherwise every level with neither figure. False when a read failed (shown).
bool LoadLevelLines(const QString &G_id, Currency salePrice, QList<LevelLine> &lines, bool &stored);

QByteArray PriceHeaderPacket(const PriceHeader &h);
// Rows only when per-level pricing is on.
QByteArray LevelPacket(const QList<LevelLine> &lines, bool perLevel);

// The refusal of a price above max_goods_price (purchase, sale and special price, and the
// level item prices when per-level pricing is on); empty when every price is within it.
QString PriceBoundRefusal(const PriceHeader &h, const QList<LevelLine> &lines, bool perLevel, const AmountLimits &limits);

// Checks (the sale discount 0..1, the special-price days in order, the price bound), then
// Update_Sptj. A refusal has been shown; true when stored.
bool SavePriceAdjustment(const PriceHeader &h, const QList<LevelLine> &lines, bool perLevel);
