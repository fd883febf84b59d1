/*
 * Opens each report window modally and keeps the replaceable handler behind the advanced member
 * query. While no handler is set, a not-available notice is shown instead.
 */
#include "reports/ui/ReportDialogs.h"

#include "core/logic/util/NotAvailable.h"
#include "reports/ui/TF_R_Consume.h"
#include "reports/ui/TF_R_Goods.h"
#include "reports/ui/TF_R_Member.h"
#include "reports/ui/TFzhtj.h"

namespace {
MemberQueryOpener &memberQuery()
{
    // A function-local static, created on first use and shared by the setter and OpenMemberQuery.
    static MemberQueryOpener opener;
    return opener;
}
} // namespace

void OpenMemberReport(QWidget *parent) { OpenReportWindow<TF_R_Member>(parent); }
void OpenTrackReport(QWidget *parent) { OpenReportWindow<TF_R_Track>(parent); }
void OpenConsumeReport(QWidget *parent, bool showCost) { OpenReportWindow<TF_R_Consume>(parent, showCost); }
void OpenPointsLedger(QWidget *parent) { OpenReportWindow<TF_R_ExchangeGoods>(parent); }
void OpenStockReport(QWidget *parent, bool showCost) { OpenReportWindow<TF_R_Stock>(parent, showCost); }
void OpenGoodsSalesReport(QWidget *parent, bool showCost) { OpenReportWindow<TF_R_GoodsConsume>(parent, showCost); }
void OpenComprehensiveStats(QWidget *parent, bool showCost)
{
    // Built on the stack rather than through OpenReportWindow. showCost goes to its constructor,
    // and no hourglass is shown while it is built.
    TFzhtj w(parent, showCost);
    w.exec();
}

MemberQueryOpener SetMemberQueryOpener(MemberQueryOpener opener) { return std::exchange(memberQuery(), std::move(opener)); }

void OpenMemberQuery(QWidget *parent, TClientDataSet &CDS, const QString &T_SQL_Str)
{
    if (memberQuery())
        memberQuery()(parent, CDS, T_SQL_Str);
    else
        NotAvailableYet();
}
