#pragma once
// Stock from and back to suppliers as the twin windows keep it: the texts that differ between
// the purchase and the supplier-return window, the candidate and history queries, the lines
// packet and its save; and the stock-change query with its printout.

#include "platform/report/ReportTemplate.h"
#include "platform/text/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

class TClientDataSet;

namespace StockText {
inline const QString AmountCaption = QStringLiteral("输入价格及数量");
inline const QString ZeroAmount = QStringLiteral("数量不能为0");
inline const QString NoLines = QStringLiteral("请先选择商品后再保存！");
inline const QString Saved = QStringLiteral("保存成功");
inline const QString DeleteLine = QStringLiteral("是否要删除该记录?");
inline const QString ChangeCaption = QStringLiteral("商品变动查询");
inline const QString ChangeHint = QStringLiteral("请输入商品编号、商品名称或简码查询");
inline const QString ChangeTitle = QStringLiteral("商品变动情况");
inline const QString RowCount = QStringLiteral("记录数：");
}

// The twins: a purchase raises stock, a return to the supplier lowers it.
enum class StockWindow { Purchase, Return };

struct StockWindowTexts
{
    QString objectName, caption, addButton, searchHint, priceLabel, amountLabel;
    bool stockColumn;   // the candidates show 库存数量
    bool newGoods;      // the 新商品 button
};
StockWindowTexts TextsOf(StockWindow w);

// Usable stocked goods of the category (none for "所有类别" or empty) whose code, name or short
// code holds the text as typed; a blank text adds no condition.
QString CandidateQuery(const QString &text, const QString &category);
// The purchase and return lines of one goods, newest first: the quantity is the one the
// movement moved (a purchase's Amount_IN, a return's Amount_OUT) and zje its value.
QString StockHistoryQuery(const QString &G_id);

// One line of the window.
struct StockLine
{
    QString G_id, G_name, G_Unit;
    Currency Price, Amount, S_Amount;
};
// The price-and-quantity dialog's check: empty when the line may be taken.
QString CheckStockLine(const StockLine &l);

// The lines dataset of a window: G_id, G_name, Price, Amount, zje, C_Name, U_Name, G_Unit,
// S_Amount, every amount as Currency and the texts as wide as the goods file keeps them.
void CreateStockLines(TClientDataSet &lines);
// Appends a line for the operator and branch; false with the message shown when the
// dataset refuses it.
bool AppendStockLine(TClientDataSet &lines, const StockLine &l, const QString &czy, const QString &chain);
// The current line as the dialog shows it; replaces its price and quantity.
StockLine StockLineAt(TClientDataSet &lines);
void ChangeStockLine(TClientDataSet &lines, Currency price, Currency amount);

// Sends every line with the window's call (a return with MinusStock); the refusal or local
// failure has been shown. True when the server stored them.
bool SaveStockLines(StockWindow w, const TClientDataSet &lines, bool minusStock);

// --- the stock-change query ---
struct StockChangeFilter
{
    QString text, category;
    QDate from, to;
    QList<int> states;   // movement types; empty: all
};
QString StockChangeQuery(const StockChangeFilter &f);
// The type panel's ticks, "所有类型" first, then the four types: the codes of the ticked types,
// none (no condition) when "所有类型" or nothing is ticked.
QList<int> TickedStates(const QList<bool> &ticks);
inline const QString StockChangeDataSet = QStringLiteral("CDS_Change");
// Variables RQ1, RQ2 (quoted dates) and LB (the quoted category).
ReportTemplate StockChangeTemplate();
