#pragma once
// The consumption statistics (TF_R_Consume): the bills of a period, the advanced bills query,
// the goods lines of one bill, every goods line of a period with cost and profit, and the
// members ranked by what they spent.

#include <QDate>
#include <QString>

// The advanced panel's choices; an empty text is the list's "所有".
struct AdvancedBillFilter
{
    QDate from, to;
    QString rebateCard, bankCard, degreeCard;   // the member's present cards
    QString operatorName;
    int other = 0;                              // 0 所有, 1 消费单, 2 退货单, 3 未挂单, 4 挂单
    QString branch;
};

struct GoodsLinesFilter
{
    QDate from, to;
    QString member;   // card number, name or shorthand
    QString goods;    // goods number, name, shorthand or barcode
    QString branch;
};

// Live bills (del_zt=0) of the period, the newest first; the text finds the member's card
// number, name, shorthand or the child card used.
QString ConsumeBillsSQL(const QDate &from, const QDate &to, const QString &text);
QString AdvancedBillsSQL(const AdvancedBillFilter &f);
// The goods of one bill: the returned lines of a return bill, else the sold ones, with
// positive quantities and amounts.
QString ConsumeBillLinesSQL(const QString &consumeId, bool returnBill);
// Sold lines as they are and returned lines with their signs turned, so that the sums are
// net. Lines of a deleted bill are left out.
QString GoodsLinesSQL(const GoodsLinesFilter &f);
// Per member: the net amount, the count-card uses and the number of live bills.
QString RankingSQL(const QDate &from, const QDate &to, const QString &text, const QString &branch);
