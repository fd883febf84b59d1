#pragma once
// The goods list: its query, the statements of its row actions and its printout.

#include "platform/report/Report.h"

#include <QString>

class TClientDataSet;

namespace GoodsListText {
inline const QString Caption = QStringLiteral("商品基本信息");
inline const QString DeleteQuestion = QStringLiteral("是否要删除该商品信息?");
inline const QString SearchHint = QStringLiteral("请输入商品编号、商品名称、条码或简码查询");
}

// Usable goods (unless showDisabled) of the category (none for "所有类别" or empty) whose
// code, name, short code or barcode holds the text as typed; a blank text adds no condition.
QString GoodsListQuery(const QString &text, const QString &category, bool showDisabled);
QString DeleteGoodsSql(const QString &G_id);
QString GoodsStateSql(const QString &G_id, bool usable);

// The printout of the list: title, print time, the category `lb`, one line per goods, the
// count. With showCosts off the purchase and cost prices print as 0 (the caller passes the
// rows as they should print).
ReportTemplate GoodsListTemplate();
// A copy of the list's rows for the printout, purchase and cost prices 0 without showCosts.
void GoodsPrintRows(TClientDataSet &from, TClientDataSet &to, bool showCosts);
