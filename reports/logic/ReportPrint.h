#pragma once
// The printouts of the report windows: one stored template per printout, shipped in
// "report/" beside the program and edited there (or as the shop's own copy) with the
// template editor. Every template reads its rows from the dataset link RMDBDataSet1.

#include "platform/report/Report.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class TClientDataSet;

namespace ReportFiles {
inline const QString DataSetLink = QStringLiteral("RMDBDataSet1");
inline const QString Member = QStringLiteral("report/R_Member.mtf");              // 会员基本信息
inline const QString Track = QStringLiteral("report/R_Track.mtf");                // 会员跟踪统计
inline const QString ConsumeBills = QStringLiteral("report/R_Consume_Hz.mtf");    // 会员消费汇总
inline const QString ConsumeLines = QStringLiteral("report/R_Consume_Mx.mtf");    // 会员消费明细
inline const QString ConsumeRanking = QStringLiteral("report/R_Consume_Ph.mtf");  // 会员消费排行
inline const QString Stock = QStringLiteral("report/R_Stock.mtf");                // 商品库存信息
inline const QString GoodsSummary = QStringLiteral("report/R_GoodsConsume_Hz.mtf");   // 商品销售汇总
inline const QString GoodsDetails = QStringLiteral("report/R_GoodsConsume_Mx.mtf");   // 商品销售明细
QStringList all();
}

// A copy of `source` in which the numeric `fields` read 0: what a printout shows of the
// figures an operator may not see.
std::unique_ptr<TClientDataSet> ZeroedCopy(const TClientDataSet &source, const QStringList &fields);

// One printout: the template of `file` (the shop's copy, else the shipped one) on `rows`
// with the variables. A missing or broken template is shown and nothing is printed; an
// empty dataset prints nothing. The figures named in `zeroed` print as 0.
bool PrintReport(const QString &file, const TClientDataSet &rows, const QHash<QString, QString> &variables,
                 const QStringList &zeroed = {});
