#pragma once
// The points-change ledger (TF_R_ExchangeGoods) and the stock report (TF_R_Stock).

#include <QDate>
#include <QString>
#include <QStringList>

// The six sources of a points change, by type number 1..6 (lxzt), and the type list's items
// (item 0 "所有类型", then one per source).
QStringList PointsTypeItems();

// Every points change of the period, the newest first; type 0 lists all six sources, type n
// only source n (what a client filter on lxzt would leave).
QString PointsLedgerSQL(const QDate &from, const QDate &to, const QString &text, int type);

// The goods with stock and its value; the text is always tested (G_id, name or shorthand).
// An empty category is "所有类别". Only enabled goods unless showDisabled.
QString StockSQL(const QString &category, const QString &text, bool showDisabled);
