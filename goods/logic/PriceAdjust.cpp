/*
 * Holds the per-level side of a goods price adjustment: loading the level list, keeping each
 * line's rate and item price exclusive, checking limits and sending the result. LoadLevelLines
 * fills LevelLine values from stored Grade_Rebate rows or, for a goods with none, from every
 * Rebate_Card level. The dialog edits lines through setRate and setPrice. SavePriceAdjustment then
 * checks the header and lines, packs them with PriceHeaderPacket and LevelPacket, and sends both
 * to Update_Sptj. Each refusal is shown with Msg and turned into false, so callers need only the
 * boolean.
 */
#include "goods/logic/PriceAdjust.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/util/AmountBounds.h"
#include "goods/logic/GoodsFile.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"

// A rate is tested before a price, though the setters keep only one set; with neither, the level
// pays the original. Example: original 20.00 at rate 0.85 gives 17.00.
Currency LevelLine::final() const
{
    if (hasRate)
        return original * rate;
    if (hasPrice)
        return price;
    return original;
}

// Two decimals through double: rate 0.85 gives "0.85" and price 12 gives "12.00". LevelPacket
// sends these texts, so the server receives strings.
QString LevelLine::money(Currency c) { return QString::number(c.toDouble(), 'f', 2); }
QString LevelLine::rateText() const { return hasRate ? money(rate) : PriceAdjustText::None; }
QString LevelLine::priceText() const { return hasPrice ? money(price) : PriceAdjustText::None; }

// Setting one figure clears the other, so a line never carries both; final() and the packet rely
// on that.
void LevelLine::setRate(Currency r)
{
    hasRate = true;
    rate = r;
    hasPrice = false;
    price = Currency();
}

void LevelLine::setPrice(Currency p)
{
    hasPrice = true;
    price = p;
    hasRate = false;
    rate = Currency();
}

// Joins the level rows with Goods so the goods name and sale price come along; the code goes in as
// a quoted literal.
QString LevelRowsQuery(const QString &G_id)
{
    return QStringLiteral("select C_R_Name,Grade_Rebate.G_ID,DJ_Rebate,DJ_Price,G_Name,S_Price,id,dj_zt from "
                          "Grade_Rebate,Goods where Grade_Rebate.G_ID=Goods.G_id and Grade_Rebate.G_ID=%1")
        .arg(QuotedStr(G_id));
}

bool LoadLevelLines(const QString &G_id, Currency salePrice, QList<LevelLine> &lines, bool &stored)
{
    lines.clear();
    TClientDataSet cds;
    if (!Select_SQL(LevelRowsQuery(G_id), cds))
        return false;
    // Any stored row decides the whole list: only the stored levels are shown, and a Rebate_Card
    // level without a row for this goods does not appear.
    stored = !cds.IsEmpty();
    if (stored) {
        for (cds.First(); !cds.Eof(); cds.Next()) {
            LevelLine l;
            l.level = cds.FieldByName(QStringLiteral("C_R_Name")).AsString();
            // Each line's original is the sale price passed in, not the S_Price column the query
            // returns.
            l.original = salePrice;
            // dj_zt picks the stored figure: 0 a rate, 1 an item price. Any other value leaves the
            // line with neither, showing "无" twice and selling at the original.
            const int zt = cds.FieldByName(QStringLiteral("dj_zt")).AsInteger();
            if (zt == 0)
                l.setRate(cds.FieldByName(QStringLiteral("DJ_Rebate")).AsCurrency());
            else if (zt == 1)
                l.setPrice(cds.FieldByName(QStringLiteral("DJ_Price")).AsCurrency());
            lines << l;
        }
        return true;
    }
    // With no stored rows, every level starts with neither figure, so final() equals the sale
    // price until the dialog sets one.
    TClientDataSet levels;
    if (!Select_SQL(LevelsQuery, levels))
        return false;
    for (levels.First(); !levels.Eof(); levels.Next()) {
        LevelLine l;
        l.level = levels.FieldByName(QStringLiteral("C_R_Name")).AsString();
        l.original = salePrice;
        lines << l;
    }
    return true;
}

QByteArray PriceHeaderPacket(const PriceHeader &h)
{
    // The field order here must match the Fields(n) indexes below; adding or reordering a field
    // def means moving those indexes too.
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("P_Price"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("S_Price"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("S_Rebate"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("Price_State"), FieldType::Boolean);
    ds.AddFieldDef(QStringLiteral("Special_offer"), FieldType::Currency);
    ds.AddFieldDef(QStringLiteral("Date_Time1"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("Date_Time2"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("G_id"), FieldType::String, 50);
    ds.CreateDataSet();
    ds.Append();
    ds.Fields(0).SetAsCurrency(h.P_Price);
    ds.Fields(1).SetAsCurrency(h.S_Price);
    ds.Fields(2).SetAsCurrency(h.S_Rebate);
    ds.Fields(3).SetAsBoolean(h.Price_State);
    ds.Fields(4).SetAsCurrency(h.Special_offer);
    // Dates travel as text from TextFormat::dateText, in 20-wide string fields.
    ds.Fields(5).SetAsString(TextFormat::dateText(h.Date_Time1));
    ds.Fields(6).SetAsString(TextFormat::dateText(h.Date_Time2));
    ds.Fields(7).SetAsString(h.G_id);
    ds.Post();
    return ds.Data();
}

QByteArray LevelPacket(const QList<LevelLine> &lines, bool perLevel)
{
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("C_R_Name"), FieldType::String, 50);
    ds.AddFieldDef(QStringLiteral("DJ_Rebate"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("DJ_Price"), FieldType::String, 20);
    ds.CreateDataSet();
    // The three field defs are written either way, so the packet's columns stay the same whether
    // or not it holds rows.
    if (perLevel) {
        for (const LevelLine &l : lines) {
            ds.Append();
            ds.Fields(0).SetAsString(l.level);
            ds.Fields(1).SetAsString(l.rateText());
            ds.Fields(2).SetAsString(l.priceText());
            ds.Post();
        }
    }
    return ds.Data();
}

QString PriceBoundRefusal(const PriceHeader &h, const QList<LevelLine> &lines, bool perLevel, const AmountLimits &limits)
{
    // Only the first refusal is returned, in a fixed order: purchase, sale, special price, then
    // each level's item price in list order.
    const Currency most = limits.goodsPrice;
    const std::pair<Currency, const char *> prices[] = {
        {h.P_Price, "进货价格"}, {h.S_Price, "销售价格"}, {h.Price_State ? h.Special_offer : Currency(), "特价金额"}};
    for (const auto &[price, what] : prices)
        if (const QString over = AmountBounds::goodsPrice(QString::fromUtf8(what), price, most); !over.isEmpty())
            return over;
    if (perLevel)
        for (const LevelLine &l : lines)
            if (l.hasPrice)
                if (const QString over = AmountBounds::goodsPrice(l.level + QStringLiteral("的单项售价"), l.price, most);
                    !over.isEmpty())
                    return over;
    return {};
}

bool SavePriceAdjustment(const PriceHeader &h, const QList<LevelLine> &lines, bool perLevel)
{
    // A discount above 1 would sell above the sale price; the editor refuses it as well.
    if (h.S_Rebate > Currency::fromInt(1) || h.S_Rebate < Currency()) {
        // Each check shows its own message and stops. Later checks and the packing do not run.
        Msg::Info(GoodsText::BadRebate);
        return false;
    }
    // Day order counts only while the special price is on. Equal days pass, so a one-day special
    // is allowed.
    if (h.Price_State && h.Date_Time2 < h.Date_Time1) {
        Msg::Info(GoodsText::DaysReversed);
        return false;
    }
    // The limit is read from the session configuration at save time.
    if (const QString over = PriceBoundRefusal(h, lines, perLevel, SessionConfig::amountLimits()); !over.isEmpty()) {
        Msg::Info(over);
        return false;
    }
    QByteArray header, levels;
    // Packing can throw PlatformError from the dataset. It is shown with the local prefix, and
    // nothing is sent.
    try {
        header = PriceHeaderPacket(h);
        levels = LevelPacket(lines, perLevel);
    } catch (const PlatformError &e) {
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
        return false;
    }
    // Both packets go to the server in one Update_Sptj call; the lambda captures them by reference
    // while the call runs.
    return TypedCall(ResultRule::ResultStr,
                     [&](TServerMethods1Client &s, QString &r) { return s.Update_Sptj(r, header, levels); });
}
