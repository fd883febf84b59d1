// The member report and the tracking report on the shop, and the advanced member query's
// place in the member report.

#include "report_shop.h"

#include "reports/ui/ReportDialogs.h"
#include "reports/ui/TF_R_Member.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>

namespace {
// Collects the ids of the fixture's members that keep accepts and sorts them, so they compare
// equal to a dataset's ids whatever order its rows come in.
QStringList idsWhere(const std::function<bool(const ShopMember &)> &keep)
{
    QStringList ids;
    for (const ShopMember &m : ShopMembers)
        if (keep(m))
            ids << QString::fromUtf8(m.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}
// Reads the M_id column of every record in the dataset and sorts it, the counterpart of idsWhere
// for the rows a report actually shows.
QStringList sortedIds(TClientDataSet &cds)
{
    QStringList ids;
    const int c = cds.FieldIndex(QStringLiteral("M_id"));
    for (int r = 0; r < cds.RecordCount(); ++r)
        ids << cds.TextAt(r, c);
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace

class MemberReports : public ReportShop
{
};

TEST_F(MemberReports, MemberReportListsUsableMembersByListsAndText)
{
    // Each of the four filter lists opens on 所有, the item that applies no filter of its own.
    TF_R_Member w;
    for (QComboBox *list : {w.ComboBox1, w.ComboBox2, w.ComboBox3, w.ComboBox4})
        EXPECT_EQ(list->itemText(0), QStringLiteral("所有"));
    // With every list on 所有 and no text, only members of state 0 are kept: M001, M002, M004 and
    // M005, since M003 is disabled; their M_Consume values sum to 1630.
    w.Query();
    EXPECT_EQ(sortedIds(w.CDS_Hyxx), idsWhere([](const ShopMember &m) { return m.state == 0; }));
    EXPECT_DOUBLE_EQ(sum(w.CDS_Hyxx, "M_Consume"), 1200 + 300 + 90 + 40);
    // Row 0 is one of those usable members, so its state box must show unchecked.
    const QModelIndex state = w.DBGridEh1->model()->index(0, w.CDS_Hyxx.FieldIndex(QStringLiteral("M_State")));
    EXPECT_EQ(state.data(Qt::CheckStateRole), Qt::Unchecked) << "会员状态 is a check box";

    // Each case picks one item in one list and gives the fixture predicate that item must match,
    // on top of the state 0 rule.
    struct Case
    {
        const char *what;
        QComboBox *list;
        const char *item;
        std::function<bool(const ShopMember &)> keep;
    };
    // Expected rows: 储值卡 gives M001 and M005 (M003 holds the card but is disabled), 十次卡 gives M002
    // and M005, and 分店一 gives M002 and M004.
    const Case cases[] = {
        {"stored-value type; never a disabled holder", w.ComboBox2, "储值卡", [](const ShopMember &m) { return !qstrcmp(m.bank, "储值卡"); }},
        {"count type", w.ComboBox3, "十次卡", [](const ShopMember &m) { return !qstrcmp(m.degree, "十次卡"); }},
        {"branch", w.ComboBox4, "分店一", [](const ShopMember &m) { return !qstrcmp(m.branch, "分店一"); }},
    };
    for (const Case &c : cases) {
        // Every list goes back to 所有 first, so each case filters by its one list alone and the
        // previous case's choice cannot narrow it.
        for (QComboBox *list : {w.ComboBox1, w.ComboBox2, w.ComboBox3, w.ComboBox4})
            list->setCurrentIndex(0);
        c.list->setCurrentIndex(c.list->findText(QString::fromUtf8(c.item)));   // reruns the query
        EXPECT_EQ(sortedIds(w.CDS_Hyxx), idsWhere([&](const ShopMember &m) { return m.state == 0 && c.keep(m); })) << c.what;
    }
    // After the loop only ComboBox4 still holds a choice; putting it back leaves the text as the
    // only filter.
    w.ComboBox4->setCurrentIndex(0);
    w.Edit1->setText(QStringLiteral("O'Brien"));   // a quote in the text is only text
    w.Query();
    // The quote must neither raise a message box nor match any member; the joined message texts
    // are printed if a box did appear.
    EXPECT_TRUE(messages.boxes().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(w.CDS_Hyxx.RecordCount(), 0);
    // ZS is M001's shorthand, and no other member's name or shorthand contains it.
    w.Edit1->setText(QStringLiteral("ZS"));
    w.Query();
    EXPECT_EQ(sortedIds(w.CDS_Hyxx), QStringList{QStringLiteral("M001")});
}

TEST_F(MemberReports, AdvancedQueryWorksOnTheBaseQueryAndTheReportsRows)
{
    TF_R_Member w;
    QString base;
    // The hook records the SQL the report hands over and fills the report's own dataset with that
    // SQL narrowed to M_Money<0; the hook it replaces is kept so it can be restored.
    const MemberQueryOpener previous = SetMemberQueryOpener([&](QWidget *, TClientDataSet &cds, const QString &sql) {
        base = sql;
        Select_SQL(sql + QStringLiteral(" and M_Money<0"), cds);
    });
    w.QueryButton->click();
    // The base SQL must be the report's current T_SQL_Str, and only M005, with a balance of -5,
    // passes the added condition.
    EXPECT_EQ(base, w.T_SQL_Str);
    EXPECT_EQ(sortedIds(w.CDS_Hyxx), QStringList{QStringLiteral("M005")});
    // The panel's own 查询 brings back its own selection.
    w.Button1->click();
    // Button1 reruns the report's own query, bringing back the four usable members.
    EXPECT_EQ(w.CDS_Hyxx.RecordCount(), 4);
    SetMemberQueryOpener(previous);
    messages.clear();
    w.QueryButton->click();
    // With the earlier hook restored and messages cleared first, the button must produce this one
    // message and nothing else.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("该功能尚未开放！")});
}

TEST_F(MemberReports, TrackingRulesListTheMembersThatNeedAttention)
{
    TF_R_Track w;
    struct Case
    {
        int kind;
        const char *number;
        std::function<bool(const ShopMember &)> keep;
        const char *rule;
    };
    // Kinds 0 to 3 are days since the last sale, days to expiry, card balance and remaining uses.
    // Kind 0 with 10 keeps M001 (40 days), M005 (10 days) and M003, who never bought; kind 1 with
    // 6 keeps expiries 0 to 5 days away, so M001, M002, M003 and M005, not M004 with no expiry.
    const Case cases[] = {
        {0, "0", [](const ShopMember &) { return true; }, "超过0天没来消费的会员"},
        {0, "10", [](const ShopMember &m) { return m.lastSaleDaysAgo < 0 || m.lastSaleDaysAgo >= 10; }, "超过10天没来消费的会员"},
        {1, "0", [](const ShopMember &) { return false; }, "还有0天到期的会员"},
        {1, "1", [](const ShopMember &m) { return m.expiresInDays == 0; }, "还有1天到期的会员"},
        {1, "6", [](const ShopMember &m) { return m.expiresInDays >= 0 && m.expiresInDays < 6; }, "还有6天到期的会员"},
        // Zero or less, holders of a stored-value card only, disabled ones included.
        {2, "0.00", [](const ShopMember &m) { return *m.bank && m.money <= 0; }, "卡内余额少于0元的会员"},
        {2, "50.5", [](const ShopMember &m) { return *m.bank && m.money <= 50.5; }, "卡内余额少于50.5元的会员"},
        {3, "2", [](const ShopMember &m) { return *m.degree && m.degrees <= 2; }, "剩余次数少于2次的会员"},
    };
    // Indexed by kind, so kind 1 is typed into AdvEdit3 and kind 2 into AdvEdit2.
    QLineEdit *edits[] = {w.AdvEdit1, w.AdvEdit3, w.AdvEdit2, w.AdvEdit4};
    for (const Case &c : cases) {
        w.ComboBox1->setCurrentIndex(c.kind);
        // Choosing a rule kind turns the notebook to the page of the same index.
        EXPECT_EQ(w.Notebook1->currentIndex(), c.kind);
        edits[c.kind]->setText(QLatin1String(c.number));
        w.Query();
        EXPECT_EQ(sortedIds(w.CDS_Track), idsWhere(c.keep)) << c.kind << " " << c.number;
        // The rule text is rebuilt from the window's parsed kind and number: "0.00" comes back as
        // 0 while 50.5 keeps its fraction.
        EXPECT_EQ(TrackRuleText(w.kind(), w.number()), QString::fromUtf8(c.rule));
    }
    // 会员状态 is a check box, ticked for the disabled members the list includes.
    w.ComboBox1->setCurrentIndex(0);
    // Zero days keeps every member, the disabled M003 included, so at least one row must show a
    // ticked box.
    w.AdvEdit1->setText(QStringLiteral("0"));
    w.Query();
    const int id = w.CDS_Track.FieldIndex(QStringLiteral("M_id")), state = w.CDS_Track.FieldIndex(QStringLiteral("M_State"));
    int ticked = 0;
    for (int r = 0; r < w.CDS_Track.RecordCount(); ++r) {
        // Any nonzero M_State counts as disabled.
        const bool disabled = w.CDS_Track.NumberAt(r, state) != 0;
        ticked += disabled;
        EXPECT_EQ(w.DBGridEh1->model()->index(r, state).data(Qt::CheckStateRole), disabled ? Qt::Checked : Qt::Unchecked)
            << w.CDS_Track.TextAt(r, id).toStdString();
    }
    // M003 is the fixture's only disabled member, so at least one tick proves it is listed.
    EXPECT_GT(ticked, 0);
}
