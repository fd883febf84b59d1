#pragma once
// The goods-sales statistics (TF_R_GoodsConsume): per goods and branch, and line by line.

#include <QDate>
#include <QString>

struct GoodsSalesFilter
{
    QDate from, to;
    QString text;       // goods number, name or shorthand
    QString category;   // empty: "所有类别"
    QString branch;     // empty: "所有分店"
};

// Sold and returned lines netted per goods and branch: sl, zje, zcb (cost) and lr (profit).
// Lines of a deleted bill are left out.
QString GoodsSalesSummarySQL(const GoodsSalesFilter &f);
// The lines themselves, returns with their signs turned; the text is always tested.
QString GoodsSalesDetailsSQL(const GoodsSalesFilter &f);
