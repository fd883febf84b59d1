#include "app/ReportsWiring.h"

#include "core/logic/login/Popedom.h"
#include "members/ui/MemberQueryDialog.h"
#include "reports/ui/ReportDialogs.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

void InstallReports()
{
    // The page has tested the window's own flag; cost and profit need another one:
    // "统计时显示成本和利润" on the reports page, "消费统计显示成本和利润" on the members page.
    auto reportCost = [] { return HasPopedom(Rights::Report::Costs, PopedomNotice::Silent); };
    Actions::define(PageSeam::RMember, OpenMemberReport);
    Actions::define(PageSeam::RTrack, OpenTrackReport);
    Actions::define(PageSeam::RExchangeGoods, OpenPointsLedger);
    Actions::define(PageSeam::RConsume, [reportCost](QWidget *parent) { OpenConsumeReport(parent, reportCost()); });
    Actions::define(PageSeam::RConsumeMembers, [](QWidget *parent) {
        OpenConsumeReport(parent, HasPopedom(Rights::Member::ConsumeCosts, PopedomNotice::Silent));
    });
    Actions::define(PageSeam::RStock, [reportCost](QWidget *parent) { OpenStockReport(parent, reportCost()); });
    Actions::define(PageSeam::RGoodsConsume, [reportCost](QWidget *parent) { OpenGoodsSalesReport(parent, reportCost()); });
    Actions::define(PageSeam::Zhtj, [reportCost](QWidget *parent) { OpenComprehensiveStats(parent, reportCost()); });
    // The member report's 查询 is the members' advanced query.
    SetMemberQueryOpener([](QWidget *parent, TClientDataSet &CDS, const QString &T_SQL_Str) {
        AskMemberQuery(parent, T_SQL_Str, CDS);
    });
}
