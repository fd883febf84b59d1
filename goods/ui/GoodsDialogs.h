#pragma once
// The goods windows other windows open.

class QWidget;

// The goods list ("商品基本信息") modally over `parent` (the goods page has tested the goods
// list right); without the right to see purchase and cost prices those columns are hidden.
void OpenGoodsList(QWidget *parent);
// The goods editor in add mode (the purchase window's 新商品), after the add right; true when
// a goods was stored and the dialog ended with OK.
bool AddGoods(QWidget *parent);
// Purchase ("商品进货") and return to the supplier ("商品退货"), modally over `parent` (the goods
// page has tested their rights).
void OpenPurchase(QWidget *parent);
void OpenSupplierReturn(QWidget *parent);
// The stock-change query ("商品变动查询"), maximised and modal over `parent`.
void OpenStockChanges(QWidget *parent);
// The goods import from a workbook ("导入商品"), modally over `parent`; no right is tested.
void OpenGoodsImport(QWidget *parent);
