// The statistics windows as the program wires them: each reports-page button opens its
// window under its flag, and cost and profit show only with the flag of the page that opened
// the consumption statistics.

#include "admin_session.h"

#include "app/ReportsWiring.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/session/State.h"
#include "core/ui/GridServices.h"
#include "platform/widgets/HouseGrid.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {
void rights(const QString &member, const QString &report)
{
    QWriteLocker lock(&StateLock());
    Czy = QStringLiteral("小王");
    Qx[2] = member;
    Qx[3] = report;
}
// Whether the window's grid shows the column of `field`.
bool shows(QDialog &d, const char *grid, const char *field)
{
    auto *g = d.findChild<HouseGrid *>(QLatin1String(grid));
    return g && g->gridColumn(g->findGridColumn(QLatin1String(field))).visible;
}
} // namespace

TEST_F(AdminSession, ReportsPageButtonsOpenTheirWindowsUnderTheirFlags)
{
    InstallReports();
    TF_Report page;
    const std::pair<int, const char *> buttons[] = {{1, "F_R_Member"}, {2, "F_R_Consume"}, {3, "F_R_ExchangeGoods"},
                                                    {4, "F_R_Stock"},  {6, "F_R_Track"},   {7, "F_R_GoodsConsume"},
                                                    {8, "Fzhtj"}};
    for (const auto &[n, name] : buttons) {
        ModalCloser closer;
        page.button(n)->click();
        EXPECT_EQ(closer.opened, QStringList{QLatin1String(name)}) << n;
    }
    // Without the window's flag: the notice only.
    int notices = 0;
    const PopedomNoticeHook previous = SetPopedomNoticeHook([&] { ++notices; });
    rights(QString(), QStringLiteral("000000000"));
    for (const auto &[n, name] : buttons) {
        ModalCloser closer;
        page.button(n)->click();
        EXPECT_TRUE(closer.opened.isEmpty()) << name;
    }
    EXPECT_EQ(notices, int(std::size(buttons)));
    SetPopedomNoticeHook(previous);
}

TEST_F(AdminSession, CostAndProfitFollowTheOpeningPagesFlag)
{
    InstallReports();
    TF_Report reports;
    TFmember members;
    struct Case
    {
        const char *member, *report;
        QPushButton *button;
        const char *grid, *field;
        bool shown;
    };
    const Case cases[] = {
        {"", "111111111", reports.button(2), "DBGridEh3", "zcb", true},
        {"", "111111101", reports.button(2), "DBGridEh3", "lr", false},
        {"", "111111101", reports.button(4), "DBGridEh1", "Cost_Price", false},
        {"", "111111101", reports.button(7), "DBGridEh2", "zcb", false},
        {"", "111111111", reports.button(7), "DBGridEh1", "lr", true},
        // The members page asks its own flag 13, whatever the reports string holds.
        {"1111111111111", "000000000", members.button(4), "DBGridEh3", "zcb", true},
        {"1111111111110", "111111111", members.button(4), "DBGridEh3", "lr", false},
    };
    for (const Case &c : cases) {
        rights(QLatin1String(c.member), QLatin1String(c.report));
        // Hidden columns stay hidden in the saved layout; each case starts without one.
        QFile::remove(GridIniFile());
        bool seen = false;
        ModalCloser closer([&](QDialog &d) {
            seen = true;
            EXPECT_EQ(shows(d, c.grid, c.field), c.shown) << c.member << "/" << c.report << " " << c.field;
        });
        c.button->click();
        EXPECT_TRUE(seen) << c.member << "/" << c.report;
    }
}

TEST_F(AdminSession, ComprehensiveStatsShowsTheStockCostOnlyWithTheReportsCostFlag)
{
    InstallReports();
    TF_Report reports;
    exec("insert into Goods (G_id,G_Name,S_Amount,Cost_Price,S_Price) values ('1001','g',2,3.5,5)");
    for (const auto &[report, cost] : {std::pair{"111111111", "7.00元"}, std::pair{"111111101", "0.00元"}}) {
        rights(QString(), QLatin1String(report));
        QString shown;
        ModalCloser closer([&](QDialog &d) {
            d.findChild<QPushButton *>("Button1")->click();
            shown = d.findChild<QLabel *>("CBZJ")->text();
        });
        reports.button(8)->click();
        EXPECT_EQ(shown, QString::fromUtf8(cost)) << report;
    }
}
