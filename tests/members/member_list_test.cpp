// The member list on the offscreen platform against the real server: the search, the
// detail tabs, the introducer tree (loops included), the deletion with what it removes and
// refuses, the checks and permission flags in front of every action, and a large shop (its
// speed is bench_member_list's).

#include "member_fixture.h"

#include "platform/report/Report.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Folders.h"
#include "core/logic/util/NotAvailable.h"
#include "core/ui/GridServices.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "platform/devices/CardReader.h"
#include "platform/ini/IniFile.h"
#include "members/logic/MemberChanges.h"
#include "members/logic/MemberList.h"
#include "ModalDialogs.h"
#include "GridClicks.h"
#include "members/ui/TF_M_Query.h"
#include "members/ui/TFhygl.h"
#include "members/ui/TFhyxx.h"
#include "platform/widgets/HouseGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Builds tree input from (card, introducer) pairs. Each member's name is 名 followed by his card,
// so the tree's text for card B reads 名B(B).
QList<TTree_NodeDate> records(std::initializer_list<std::pair<const char *, const char *>> members)
{
    QList<TTree_NodeDate> out;
    for (const auto &[card, introducer] : members)
        out.append({QString::fromLatin1(card), QStringLiteral("名") + QString::fromLatin1(card), QString::fromLatin1(introducer)});
    return out;
}

// Returns the cards of a node's direct children in the order the tree keeps them, which the test
// compares with the input order.
QStringList children(const IntroducerTree &t, int node)
{
    QStringList out;
    for (int c : t.node(node).children)
        out << t.node(c).data.Hykh;
    return out;
}

} // namespace

// The test checks where each member hangs, the depth-first order that below returns, how loops
// end, and whether a 50000-deep chain is walked without trouble.
TEST(IntroducerTree, HangsEachMemberOnceBelowHisIntroducerAndEndsOnLoops)
{
    // E names his introducer as "a" in lower case and still lands below A, so introducer matching
    // ignores case. X names an introducer nobody holds and is left out of the tree entirely.
    const IntroducerTree t = IntroducerTree::build(records({
        {"A", ""}, {"B", "A"}, {"C", "B"}, {"D", "C"}, {"E", "a"},   // three generations below A
        {"X", "gone"},                                               // his introducer is not listed
        {"L2", "L1"}, {"L1", "L3"}, {"L3", "L2"}, {"L4", "L2"},      // a loop, and one hanging from it
        {"S", "S"},                                                  // his own introducer
    }));
    EXPECT_EQ(t.text(0), QStringLiteral("所有会员"));
    // Of the loop L2, L1, L3, only L2 hangs from the root, being the first of them in the input.
    // S, who introduces himself, hangs there too.
    EXPECT_EQ(children(t, 0), (QStringList{"A", "L2", "S"}));       // a loop by its first member
    // below walks depth first with children in input order. A's children are B and E, so B's line
    // of C and D comes before E.
    EXPECT_EQ(t.below(t.find("A")), (QStringList{"B", "C", "D", "E"}));
    // L2's children are L3 and L4, and L3 introduces L1. The walk therefore yields L3, L1, then
    // L4, and does not come back round to L2.
    EXPECT_EQ(t.below(t.find("L2")), (QStringList{"L3", "L1", "L4"}));
    EXPECT_TRUE(t.below(t.find("D")).isEmpty());
    EXPECT_TRUE(t.below(t.find("S")).isEmpty());
    EXPECT_EQ(t.find("X"), -1);
    // The 11 nodes are the root, A to E (5), L1 to L4 (4) and S.
    EXPECT_EQ(t.size(), 11);   // the root and every member but X, each once
    // find("b") reaches B, so lookup by card also ignores case. A node's text is the name followed
    // by the card in brackets.
    EXPECT_EQ(t.text(t.find("b")), QStringLiteral("名B(B)"));

    // A very long chain of introducers is no deep recursion.
    QList<TTree_NodeDate> chain;
    // Card i is introduced by i-1, which makes a chain 50000 generations deep. A walk that
    // recursed once per generation would go that deep.
    for (int i = 0; i < 50000; ++i)
        chain.append({QString::number(i), QString(), i ? QString::number(i - 1) : QString()});
    chain.append({QStringLiteral("0"), QString(), QStringLiteral("49999")});   // the same card twice closes a loop
    const IntroducerTree long_ = IntroducerTree::build(chain);
    // 50001 is the root plus 50000 distinct cards. The second record for card 0 adds no node.
    EXPECT_EQ(long_.size(), 50001);
    // All 49999 other members lie below card 0. The loop back through 49999 is not followed a
    // second time.
    EXPECT_EQ(long_.below(long_.find("0")).size(), 49999);
}

// Fixture on the member server. It gives each fixture member a join date, so the newest-first
// order is known, and chains the introducers 1001, 2001, 2002. It gives 2001 two live bills, one
// deleted bill, one top-up and a second child card, and counts permission notices through a hook.
class MemberList : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        // After a fatal failure in the base setup there is no usable database, so the data changes
        // are skipped.
        if (HasFatalFailure())
            return;
        // The dates put 1002 newest, then 2001, 1001, 2002, with 88888888 oldest. C3 carries
        // del_zt=1, so the detail tab must leave it out.
        for (const char *sql : {
                 "update Member set Add_Data='2024-03-01' where M_id='1001'",
                 "update Member set Add_Data='2024-05-01' where M_id='1002'",
                 "update Member set Add_Data='2024-04-01', M_Introducer='1001' where M_id='2001'",
                 "update Member set Add_Data='2024-02-01', M_Introducer='2001', M_Tel='13700009999' where M_id='2002'",
                 "update Member set Add_Data='2020-01-01' where M_id='88888888'",
                 "insert into M_Consume (Consume_id,M_id,Date_Time,Consume_Money,R_Integral,U_Name) values "
                 "('C1','2001','2024-06-01 10:00:00',30,3,'admin'),('C2','2001','2024-06-02 10:00:00',12.5,1,'admin')",
                 "insert into M_Consume (Consume_id,M_id,Date_Time,Consume_Money,del_zt) values ('C3','2001','2024-06-03 10:00:00',99,1)",
                 "insert into M_Money (M_id,Money_DateTime,M_Money,Preferential_Money,Money_State) values "
                 "('2001','2024-05-02 09:00:00',100,10,1)",
                 "insert into Child_Member (C_M_ID,M_ID) values ('S-2001b','2001')",
             })
            changeFile(QString::fromUtf8(sql));
        // The previous hook is kept in m_notice so TearDown can put it back. Every notice raises
        // notices, which the permission test reads.
        m_notice = SetPopedomNoticeHook([this] { ++notices; });
        // Messages raised during setup are dropped, so each test starts from an empty log.
        messages.clear();
    }
    void TearDown() override
    {
        SetPopedomNoticeHook(m_notice);
        // The preview and save-dialog hooks are process-wide, so one a test sets must not carry
        // into the next test.
        SetGridPreview({});
        SetGridSaveDialog({});
        MemberServer::TearDown();
    }
    // Reads M_id from each record in dataset order. An inactive dataset, such as a detail tab
    // never opened, yields an empty list.
    static QStringList inOrder(TClientDataSet &cds)
    {
        QStringList out;
        for (int r = 0; cds.Active() && r < cds.RecordCount(); ++r)
            out << cds.TextAt(r, cds.FieldIndex(QStringLiteral("M_id")));
        return out;
    }
    // n members more, one in ten introducing the nine after him.
    void addMembers(int n)
    {
        // Ids are i in seven digits, so i=23 becomes 0000023, introduced by 0000020. Phones are
        // 139 plus eight digits, so i=77000 gives 13900077000. Members 1 to 9 name 0000000, a card
        // nobody holds, so they hang nowhere in the tree.
        changeFile(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO Member (M_id, M_Name, M_Shorthand, M_Tel, Add_Data, C_R_Name, M_Money, M_Integral, M_Introducer, M_Address) "
            "SELECT printf('%07d', i), '会员' || i, 'HY' || i, printf('139%08d', i), date('2020-01-01', '+' || (i % 1500) || ' days'), "
            "'金卡', (i % 1000) / 10.0, i % 5000, CASE WHEN i % 10 = 0 THEN '' ELSE printf('%07d', i - i % 10) END, '幸福路88号' FROM n")
                       .arg(n));
    }
    // Types the text and presses the search button as a user would, so the window's own click
    // handling runs.
    static void search(TFhygl &w, const QString &text)
    {
        w.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(text);
        w.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    }
    // Moves the list's current record to the member. An id that is not listed fails the assertion
    // with the id printed.
    static void choose(TFhygl &w, const QString &mId)
    {
        ASSERT_TRUE(w.CDS_Hyxx.Locate(QStringLiteral("M_id"), {mId})) << mId.toStdString();
    }
    // Finds a menu action by its exact caption, or returns null if no action carries it.
    static QAction *menuItem(QMenu *menu, const QString &caption)
    {
        for (QAction *a : menu->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    // Writes the operator and the permission string under the state write lock. The action with
    // flag n reads character n-1 of the string, and a '0' there denies it.
    static void rights(const QString &member)
    {
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("小王");
        Qx[2] = member;
    }

    // Notices counted since the last reset. Each check of it zeroes it first.
    int notices = 0;
    PopedomNoticeHook m_notice;
};

TEST_F(MemberList, OpensEmptyAndSearchesNewestFirst)
{
    TFhygl w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("会员基本信息"));
    EXPECT_TRUE(inOrder(w.CDS_Hyxx).isEmpty());
    // Without the tick, 1002, the one disabled member, is missing. Two spaces list everyone, just
    // like empty text. A quote is matched as a character, so the injection-shaped text finds no
    // one.
    const struct
    {
        const char *text;
        bool disabled;
        QStringList found;
    } cases[] = {
        {"", false, {"2001", "1001", "2002", "88888888"}},
        {"  ", true, {"1002", "2001", "1001", "2002", "88888888"}},
        {"张", false, {"1001"}},
        {"张", true, {"1002", "1001"}},
        {"0009999", false, {"2002"}},          // a phone fragment
        {"zs", false, {"1001"}},               // the shorthand
        {"O'B", false, {"2002"}},              // a quote is text
        {"x' or '1'='1", true, {}},
    };
    for (const auto &c : cases) {
        // The tick is set before the search so that each case's search sees its own setting.
        auto *tick = w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
        tick->setChecked(c.disabled);
        search(w, QString::fromUtf8(c.text));
        EXPECT_EQ(inOrder(w.CDS_Hyxx), c.found) << c.text << c.disabled;
    }
    // Ticking "显示禁用会员" searches again by itself.
    search(w, QStringLiteral("张"));
    // 会员状态 is a check box, ticked for the disabled member only.
    const int state = w.CDS_Hyxx.FieldIndex(QStringLiteral("M_State"));
    const QAbstractItemModel *cells = w.listGrid()->model();
    // Row 0 is 1002, the newest and the disabled member, so only his state cell is checked.
    EXPECT_EQ(cells->index(0, state).data(Qt::CheckStateRole), Qt::Checked) << "1002";
    EXPECT_EQ(cells->index(1, state).data(Qt::CheckStateRole), Qt::Unchecked) << "1001";
    // The state column shows only the check, with no text beside it.
    EXPECT_EQ(cells->index(0, state).data().toString(), QString());
    // Unticking runs the last search again without disabled members, which leaves 1001.
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    EXPECT_EQ(inOrder(w.CDS_Hyxx), QStringList{"1001"});
    // The name column's footer counts rows, here 1.
    EXPECT_EQ(w.listGrid()->footerValue(w.listGrid()->findGridColumn(QStringLiteral("M_Name"))), QStringLiteral("1"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The list has a filter row: a text in a column's box narrows the rows shown and their
// footers, and holds for the next search.
// The till puts the list in order itself: exactly the order the server's "order by" gives,
// members of one join date as stored, no date last, letters in either case alike.
TEST_F(MemberList, ListsInTheOrderTheServerWouldSortIt)
{
    // Forty more members, ids 5000 down to 4727 in steps of 7, cycle through join dates that
    // differ only by case, padding, format, blank or NULL. (i*5)%8 picks the date, so i=1 takes
    // '2024-03-01' and i=2 takes NULL. Every ninth member from i=0 is disabled.
    QStringList values;
    const char *dates[] = {"'2024-03-01'", "''", "NULL", "'x2024'", "'X2024'", "'2024-03-01'", "'2024-3-1'", "'2024-03-01 '"};
    for (int i = 0; i < 40; ++i)
        values << QStringLiteral("('%1','会员%2',%3,%4)").arg(QString::number(5000 - i * 7), QString::number(i),
                                                           QLatin1String(dates[(i * 5) % 8]), QString::number(i % 9 == 0));
    changeFile(QStringLiteral("insert into Member (M_id,M_Name,Add_Data,M_State) values ") + values.join(u','));
    TFhygl w;
    const struct
    {
        const char *text;
        bool disabled;
    } cases[] = {{"", false}, {"", true}, {"会员", false}, {"49", true}};
    for (const auto &c : cases) {
        w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(c.disabled);
        search(w, QString::fromUtf8(c.text));
        TClientDataSet byServer;
        // The same search SQL run on the server gives the reference order, and the window's own
        // sorting must match it.
        ASSERT_TRUE(Select_SQL(HyglSearchSQL(HyglBaseSQL(), QString::fromUtf8(c.text), c.disabled), byServer));
        // With more than one row, the two orders could actually differ.
        EXPECT_GT(byServer.RecordCount(), 1) << c.text;
        EXPECT_EQ(inOrder(w.CDS_Hyxx), inOrder(byServer)) << c.text << c.disabled;
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(MemberList, TheFilterRowNarrowsWhatTheListShows)
{
    TFhygl w;
    w.show();
    HouseGrid *list = w.listGrid();
    ASSERT_TRUE(list->filterRowVisible());
    search(w, QString());
    // card is the M_Money column, whose footer sums balances.
    const int card = list->findGridColumn(QStringLiteral("M_Money"));
    QLineEdit *box = list->filterEdit(list->findGridColumn(QStringLiteral("C_R_Name")));
    ASSERT_NE(box, nullptr);
    // Return applies the text typed into the discount-type column's filter box.
    box->setText(QStringLiteral("卡"));
    QTest::keyClick(box, Qt::Key_Return);
    // Collects the ids of the rows the grid does not hide, in dataset order.
    auto shown = [&] {
        QStringList ids;
        for (int r = 0; r < w.CDS_Hyxx.RecordCount(); ++r)
            if (!list->isRowHidden(r))
                ids << w.CDS_Hyxx.TextAt(r, w.CDS_Hyxx.FieldIndex(QStringLiteral("M_id")));
        return ids;
    };
    EXPECT_EQ(shown(), (QStringList{"2001", "1001", "2002"})) << "the walk-in member has no discount type";
    EXPECT_EQ(list->footerValue(list->findGridColumn(QStringLiteral("M_Name"))), QStringLiteral("3"));
    // 120.50 is the sum of the balances of the three rows shown.
    EXPECT_EQ(list->footerValue(card), QStringLiteral("120.50"));
    // The search now loads two more rows, 1002 and 88888888, yet the kept filter hides both.
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);   // searches again
    EXPECT_EQ(w.CDS_Hyxx.RecordCount(), 5);
    EXPECT_EQ(shown(), (QStringList{"2001", "1001", "2002"})) << "the disabled member has no discount type either";
    box->setText(QStringLiteral("金"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList{"1001"});
    EXPECT_EQ(w.CDS_Hyxx.FieldByName(QStringLiteral("M_id")).AsString(), QStringLiteral("1001")) << "the record is a row shown";
    // The footers add up the rows shown only: the hidden 2001 holds a balance and uses.
    EXPECT_EQ(list->footerValue(list->findGridColumn(QStringLiteral("M_Name"))), QStringLiteral("1"));
    // 100.50 is 1001's balance alone. The 20.00 that made up 120.50 lay with rows that are now
    // hidden.
    EXPECT_EQ(list->footerValue(card), QStringLiteral("100.50"));
    EXPECT_EQ(list->footerValue(list->findGridColumn(QStringLiteral("M_Degree"))), QStringLiteral("0"));
    EXPECT_EQ(list->footerValue(list->findGridColumn(QStringLiteral("M_Integral"))), QStringLiteral("120"));
}

// The printout holds the title and print time, the fourteen columns under their heads, one
// line per member of the list and the three footers.
TEST_F(MemberList, ThePrintoutHoldsEveryColumnAndItsFooters)
{
    // Both 1001 and 2001 now add to the footers: 35.00 + 64.50 = 99.50 consumption and 120 + 30 =
    // 150 points.
    exec(QStringLiteral("update Member set M_Consume=64.5, M_Integral=30 where M_id='2001'"));
    TFhygl w;
    search(w, QString());
    choose(w, QStringLiteral("1001"));
    QStringList page;
    // Collects page 0's non-empty texts and returns true for the output. The previous hook is
    // restored right after printing.
    const ReportOutputHook previous = setReportOutputHook([&](const Report &r, ReportOutput) {
        for (const QString &t : r.pageTexts(0))
            if (!t.isEmpty())   // the frames around the boxes
                page << t;
        return true;
    });
    w.Print();
    setReportOutputHook(previous);
    // The title, the print time and the fourteen heads come first.
    ASSERT_GE(page.size(), 16);
    EXPECT_EQ(page[0], QStringLiteral("会员基本信息"));
    EXPECT_TRUE(page[1].startsWith(QStringLiteral("打印时间：20"))) << page[1].toStdString();
    EXPECT_EQ(page.mid(2, 14), (QStringList{"会员卡号", "会员姓名", "性别", "加入日期", "出生日期", "折扣卡类型", "储值卡类型",
                                            "计次卡类型", "累计消费", "卡内余额", "会员积分", "剩余次数", "联系电话", "备注信息"}));
    // 1001 is current, but the whole list prints. His line is found where his card first appears.
    const qsizetype at = page.indexOf(QStringLiteral("1001"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(page.mid(at, 13), (QStringList{"1001", "张三", "男", "2024-03-01", "03-15", "金卡", "储值卡", "35.00", "100.50",
                                             "120", "0", "13900001111", "老顾客"}))
        << "no count type: the box between the kinds and the consumption is blank";
    // 记录数：4 counts the four members the list shows when disabled members are left out.
    EXPECT_EQ(page.mid(page.size() - 3),
              (QStringList{"记录数：4", "消费合计：99.50", "积分合计：150"}));
}

TEST_F(MemberList, DetailTabsFollowTheCurrentMemberOnlyWhileShown)
{
    TFhygl w;
    search(w, QString());
    choose(w, QStringLiteral("2001"));
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    // Until the tabs are shown, the detail datasets stay closed.
    EXPECT_FALSE(tabs->isVisibleTo(&w));
    EXPECT_FALSE(w.CDS_Xfjl.Active());   // nothing read while hidden

    QAction *other = menuItem(w.otherMenu(), QStringLiteral("显示其它信息"));
    ASSERT_TRUE(other);
    // Triggering the action shows the tabs, checks the action and loads 2001's records.
    other->trigger();
    EXPECT_TRUE(tabs->isVisibleTo(&w));
    EXPECT_TRUE(other->isChecked());
    // C3 is deleted and left out. C2 comes before C1, so the newest bill comes first.
    EXPECT_EQ(inOrder(w.CDS_Xfjl), (QStringList{"2001", "2001"}));   // the deleted bill left out
    EXPECT_EQ(w.CDS_Xfjl.TextAt(0, w.CDS_Xfjl.FieldIndex(QStringLiteral("Consume_id"))), QStringLiteral("C2"));
    EXPECT_EQ(w.CDS_Jfjl.RecordCount(), 1);
    // The child cards appear one per line.
    EXPECT_EQ(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText(), QStringLiteral("S-2001\nS-2001b"));

    // While the tabs are shown, moving to 1001 reloads them. He has no bills and no child cards.
    choose(w, QStringLiteral("1001"));
    EXPECT_EQ(w.CDS_Xfjl.RecordCount(), 0);
    EXPECT_EQ(w.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText(), QString());
    // A second trigger hides the tabs again.
    other->trigger();
    EXPECT_FALSE(tabs->isVisibleTo(&w));
}

// A transfer shows in the records of both members, each with the change of its own balance
// and the card on the other side.
TEST_F(MemberList, TheTransferTabShowsEachMembersSideOfATransfer)
{
    // A stored-value type on 2001 lets the transfer through. Raw 123400 shows as 12.34, so the raw
    // value counts ten-thousandths.
    changeFile(QStringLiteral("update Member set C_B_Name='储值卡' where M_id='2001'"));
    ASSERT_TRUE(SendTransfer(QStringLiteral("1001"), QStringLiteral("2001"), QStringLiteral("还款"), Currency::fromRaw(123400)))
        << messages.texts().join('|').toStdString();
    TFhygl w;
    search(w, QString());
    menuItem(w.otherMenu(), QStringLiteral("显示其它信息"))->trigger();
    auto *grid = w.findChild<HouseGrid *>(QStringLiteral("DBGridEh4"));
    ASSERT_TRUE(grid);
    const struct
    {
        const char *member, *kind, *other;
        const char *amount;
    } sides[] = {{"1001", "转出", "2001", "-12.34"}, {"2001", "转入", "1001", "12.34"}, {"2002", nullptr, nullptr, "0.00"}};
    for (const auto &c : sides) {
        choose(w, QString::fromLatin1(c.member));
        TClientDataSet &t = w.CDS_Zzjl;
        // A null kind marks a member without transfers; only the empty table is checked for him.
        if (!c.kind) {
            EXPECT_EQ(t.RecordCount(), 0) << c.member;
            continue;
        }
        ASSERT_EQ(t.RecordCount(), 1) << c.member;
        EXPECT_EQ(t.FieldByName(QStringLiteral("Transfer_Kind")).AsString(), QString::fromUtf8(c.kind));
        EXPECT_EQ(t.FieldByName(QStringLiteral("Other_M_id")).AsString(), QString::fromLatin1(c.other));
        EXPECT_EQ(t.FieldByName(QStringLiteral("Transfer_Bz")).AsString(), QStringLiteral("还款"));
        EXPECT_EQ(grid->footerValue(grid->findGridColumn(QStringLiteral("Transfer_Money"))), QString::fromLatin1(c.amount)) << c.member;
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(MemberList, TreeListsTheMembersBelowTheChosenOne)
{
    // 1001 -> 2001 -> 2002, and a loop 3001 <-> 3002 with 3003 hanging from it.
    for (const char *sql : {"insert into Member (M_id,M_Name,M_Introducer,M_Tel,Add_Data) values "
                            "('3001','王五','3002','15500001111','2023-01-01'),('3002','赵六','3001','','2023-01-02'),"
                            "('3003','孙七','3002','','2023-01-03')"})
        changeFile(QString::fromUtf8(sql));
    TFhygl w;
    auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    auto *find = w.findChild<QLineEdit *>(QStringLiteral("Edit2"));
    auto *findButton = w.findChild<QPushButton *>(QStringLiteral("Button2"));
    // Ticking CheckBox2 builds the tree: a single top item, all members, expanded.
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox2"))->setChecked(true);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("所有会员"));
    EXPECT_TRUE(root->isExpanded());

    // Finding by name selects 1001 and lists those below him, 2001 and 2002, in the list's
    // newest-first order.
    find->setText(QStringLiteral("张三"));
    findButton->click();
    ASSERT_TRUE(tree->currentItem());
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("张三(1001)"));
    EXPECT_EQ(inOrder(w.CDS_Hyxx), (QStringList{"2001", "2002"}));   // not 1001 himself

    // The loop hangs by its first member; below him the rest of the loop and who hangs from it.
    find->setText(QStringLiteral("王"));
    findButton->click();
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("王五(3001)"));
    // 3002 and 3003 lie below 3001. They are listed newest first: 3003 joined 2023-01-03, a day
    // after 3002.
    EXPECT_EQ(inOrder(w.CDS_Hyxx), (QStringList{"3003", "3002"}));

    // A leaf changes nothing; the tree search does not look at phone numbers.
    find->setText(QStringLiteral("O'Brien"));
    findButton->click();
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("O'Brien(2002)"));
    EXPECT_EQ(inOrder(w.CDS_Hyxx), (QStringList{"3003", "3002"}));
    // Searching by 3001's phone keeps the current item, so the tree search matches no phones.
    find->setText(QStringLiteral("15500001111"));
    findButton->click();
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("O'Brien(2002)"));

    tree->setCurrentItem(root);
    // The 7 are 1001, 2001, 2002, 88888888, 3001, 3002 and 3003. 1002 is disabled.
    EXPECT_EQ(inOrder(w.CDS_Hyxx).size(), 7);   // every usable member
    // With the tick off the tree does nothing.
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox2"))->setChecked(false);
    // With the tick off, choosing 1001's node leaves the list of seven as it was.
    tree->setCurrentItem(root->child(0));
    EXPECT_EQ(inOrder(w.CDS_Hyxx).size(), 7);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(MemberList, DeleteRemovesTheRowOnlyWhenTheServerDeleted)
{
    // A photo file named after the card lets the test see that deleting the member removes it.
    const QString photo = DataFile(QStringLiteral("Picture/2002.jpg"));
    QDir().mkpath(QFileInfo(photo).path());
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    // A child card for 2002 must go together with him.
    exec(QStringLiteral("insert into Child_Member (C_M_ID,M_ID) values ('S-2002','2002')"));
    TFhygl w;
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    auto *remove = w.findChild<QPushButton *>(QStringLiteral("ToolButton3"));

    struct Case
    {
        const char *id;
        Msg::Button answer;
        QString shown;   // the last message
    };
    // The walk-in card is refused before anyone is asked. 2002 is kept because the answer is No.
    // 1001 is refused by the server because he still holds balance, points or counts.
    const Case kept[] = {
        {"88888888", Msg::Button::Yes, MemberListText::NoDelete},
        {"2002", Msg::Button::No, MemberListText::ConfirmDelete},
        {"1001", Msg::Button::Yes, QStringLiteral("服务器返回提示！该会员还有余额、积分或剩余次数，不能删除！")},
    };
    for (const Case &c : kept) {
        messages.clear();
        messages.answer(c.answer);
        choose(w, QString::fromLatin1(c.id));
        remove->click();
        ASSERT_FALSE(messages.texts().isEmpty()) << c.id;
        EXPECT_EQ(messages.texts().last(), c.shown) << c.id;
        // Five rows, because the disabled tick is on.
        EXPECT_EQ(w.CDS_Hyxx.RecordCount(), 5) << c.id;
    }
    // The first box of the last round carries the dialog caption.
    EXPECT_EQ(messages.boxes().first().caption, QStringLiteral("系统提示"));
    EXPECT_EQ(count(QStringLiteral("Member")), 5);

    messages.clear();
    messages.answer(Msg::Button::Yes);
    choose(w, QStringLiteral("2002"));
    remove->click();
    // With Yes, only the confirmation appears. The row, the database record, the child card and
    // the photo all go.
    EXPECT_EQ(messages.texts(), QStringList{MemberListText::ConfirmDelete});
    EXPECT_EQ(inOrder(w.CDS_Hyxx), (QStringList{"1002", "2001", "1001", "88888888"}));
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='2002'")), 0);
    EXPECT_EQ(count(QStringLiteral("Child_Member"), QStringLiteral("M_ID='2002'")), 0);
    EXPECT_FALSE(QFile::exists(photo));
}

// The row the user clicks is the member deleted or edited, not the one current before.
TEST_F(MemberList, DeleteAndModifyActOnTheClickedRow)
{
    TFhygl w;
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    auto *grid = w.findChild<HouseGrid *>(QStringLiteral("DBGridEh1"));
    ASSERT_EQ(inOrder(w.CDS_Hyxx), (QStringList{"1002", "2001", "1001", "2002", "88888888"}));
    // Last makes 88888888 current. Clicking row 3, which is 2002, must redirect the deletion to
    // him.
    w.CDS_Hyxx.Last();
    clickRow(grid, 3);
    messages.answer(Msg::Button::Yes);
    w.Delete();
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='2002'")), 0);
    EXPECT_EQ(inOrder(w.CDS_Hyxx), (QStringList{"1002", "2001", "1001", "88888888"}));

    QString opened;
    // The editor opens modally. The callback renames the member, picks 金卡 and saves. A window
    // still visible afterwards means the save failed, so it is rejected to let Modify return.
    WhenShown<TFhyxx>([&](TFhyxx &e) {
        opened = e.Edit(1)->text();
        e.Edit(2)->setText(QStringLiteral("改名"));
        e.ComboBox(1)->setCurrentIndex(e.ComboBox(1)->findText(QStringLiteral("金卡")));
        e.Button(1)->click();
        if (e.isVisible()) {
            ADD_FAILURE() << "not saved: " << messages.texts().join('|').toStdString();
            e.reject();
        }
    });
    w.CDS_Hyxx.Last();
    // After the deletion, 1002 is row 0.
    clickRow(grid, 0);
    w.Modify();
    EXPECT_EQ(opened, QStringLiteral("1002"));
    EXPECT_EQ(value(QStringLiteral("select M_Name from Member where M_id='1002'")), QStringLiteral("改名"));
    // Only one member carries the new name.
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_Name='改名'")), 1);
}

TEST_F(MemberList, EachActionIsRefusedWithoutItsFlagAndChecksItsMember)
{
    TFhygl w;
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    QStringList saved;
    // The save dialog answers with an empty name, as if cancelled, and records its filter. Only
    // the granted export reaches it, hence one entry at the end.
    SetGridSaveDialog([&](QWidget *, const QString &filter) { saved << filter; return QString(); });
    using Slot = void (TFhygl::*)();
    struct Case
    {
        const char *name;
        Slot act;
        int flag;               // 0: none
        const char *member;     // the current row
        QString granted;        // what is said with the flag (a stub, a check, or nothing)
        QString opens = {};     // the dialog it opens with the flag
    };
    // A flag of n is denied by '0' at position n-1. The walk-in card change has flag 0, so only
    // its member check is exercised.
    const Case cases[] = {
        {"add", &TFhygl::Add, 1, "1001", {}, QStringLiteral("Fhyxx")},
        {"modify", &TFhygl::Modify, 2, "1001", {}, QStringLiteral("Fhyxx")},
        {"modify walk-in", &TFhygl::Modify, 2, "88888888", MemberListText::NoEdit},
        {"delete walk-in", &TFhygl::Delete, 3, "88888888", MemberListText::NoDelete},
        {"print", &TFhygl::Print, 4, "1001", {}, QStringLiteral("ReportPreview")},   // the member list's template
        {"top-up", &TFhygl::TopUp, 5, "2001", {}, QStringLiteral("F_M_Money")},
        {"top-up without a type", &TFhygl::TopUp, 5, "2002", MemberListText::NoTopUp},
        {"export", &TFhygl::Export, 6, "1001", {}},
        {"advanced query", &TFhygl::AdvancedQuery, 0, "1001", {}, QStringLiteral("F_M_Query")},
        {"card change", &TFhygl::CardChange, 8, "1001", {}, QStringLiteral("F_M_Change")},
        {"card change walk-in", &TFhygl::CardChange, 0, "88888888", MemberListText::NoCardChange},
        {"transfer", &TFhygl::Transfer, 9, "1001", {}, QStringLiteral("F_M_Transfer")},
        {"transfer without stored value", &TFhygl::Transfer, 9, "2001", MemberListText::NoTransfer},
        {"points up", &TFhygl::PointsAdd, 14, "1001", {}, QStringLiteral("F_Integral_Add")},
        {"points down", &TFhygl::PointsDec, 15, "1001", {}, QStringLiteral("F_Integral_Dec")},
        {"import", &TFhygl::Import, 7, "1001", {}, QStringLiteral("F_M_Input")},
    };
    search(w, QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        choose(w, QString::fromLatin1(c.member));
        if (c.flag) {
            // For example, flag 5 gives 11110 followed by fifteen 1s.
            QString denied(20, QLatin1Char('1'));
            denied[c.flag - 1] = QLatin1Char('0');
            rights(denied);
            messages.clear();
            notices = 0;
            (w.*c.act)();
            // A denied action raises one notice and no message, and stops before its own checks.
            EXPECT_EQ(notices, 1);
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        }
        rights(QString(20, QLatin1Char('1')));
        messages.clear();
        notices = 0;
        {
            // ModalCloser records the names of the modal dialogs an action opens and closes them,
            // so the action returns.
            ModalCloser closer;
            (w.*c.act)();
            EXPECT_EQ(closer.opened, c.opens.isEmpty() ? QStringList() : QStringList{c.opens});
        }
        EXPECT_EQ(notices, 0);
        EXPECT_EQ(messages.texts(), c.granted.isEmpty() ? QStringList() : QStringList{c.granted});
        // No action changes the five rows, including actions whose dialogs were closed.
        EXPECT_EQ(w.CDS_Hyxx.RecordCount(), 5);
    }
    EXPECT_EQ(saved.size(), 1);

    // Without a row the row actions do nothing at all.
    search(w, QStringLiteral("nobody"));
    messages.clear();
    for (Slot act : {&TFhygl::Modify, &TFhygl::Delete, &TFhygl::Print, &TFhygl::TopUp, &TFhygl::CardChange,
                     &TFhygl::Transfer, &TFhygl::PointsAdd, &TFhygl::PointsDec})
        (w.*act)();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(MemberList, TheAdvancedQueryShowsItsAnswerInTheList)
{
    TFhygl w;
    search(w, QString());
    // Disabled members are found although the list itself hides them.
    WhenShown<TF_M_Query>([](TF_M_Query &d) {
        d.findChild<QCheckBox *>(QStringLiteral("CheckBox16"))->setChecked(true);
        d.findChild<QComboBox *>(QStringLiteral("ComboBox8"))->setCurrentIndex(1);
        d.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    // The list shows only the disabled 1002 that the dialog found.
    w.AdvancedQuery();
    EXPECT_EQ(inOrder(w.CDS_Hyxx), QStringList{"1002"});
    EXPECT_EQ(w.listGrid()->model()->rowCount(), 1);

    // Closed with "退出", the list keeps what it showed.
    WhenShown<TF_M_Query>([](TF_M_Query &d) { d.findChild<QPushButton *>(QStringLiteral("Button2"))->click(); });
    w.AdvancedQuery();
    EXPECT_EQ(inOrder(w.CDS_Hyxx), QStringList{"1002"});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(MemberList, KeysSearchAndClose)
{
    TFhygl w;
    w.show();
    auto *edit = w.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    edit->setText(QStringLiteral("李"));
    // Return in Edit1 runs the search rather than closing the window.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(inOrder(w.CDS_Hyxx), QStringList{"2001"});
    EXPECT_TRUE(w.isVisible());   // Enter searched; it did not close the window

    {
        // Turns the card reader on in Sys_Setup.ini with type 1. The block ends the IniFile before
        // F12 reads the settings.
        IniFile ini(ProgramFile(QStringLiteral("Sys_Setup.ini")));
        ini.writeBool(QStringLiteral("IC"), QStringLiteral("ICzt"), true);
        ini.writeInteger(QStringLiteral("IC"), QStringLiteral("IClx"), 1);
    }
    auto reader = std::make_shared<SimulatedCardReader>();
    SetCardReader(reader);
    // The reader holds no card yet.
    QTest::keyClick(edit, Qt::Key_F12);   // no card: nothing changes
    EXPECT_EQ(inOrder(w.CDS_Hyxx), QStringList{"2001"});
    // The queued M1 card's text goes into the box and is searched.
    reader->queueM1(QStringLiteral("1001"));
    QTest::keyClick(edit, Qt::Key_F12);
    // The reader is cleared so later tests do not inherit it.
    SetCardReader(nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("1001"));
    EXPECT_EQ(inOrder(w.CDS_Hyxx), QStringList{"1001"});

    // Escape closes the window as rejected.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(MemberList, OpensSearchesAndSortsAHundredThousandMembers)
{
    // 100000 new members plus the four fixture members not disabled give 100004 rows.
    addMembers(100000);
    TFhygl w;
    search(w, QString());
    EXPECT_EQ(w.CDS_Hyxx.RecordCount(), 100004);
    // Only phones whose eight digits start 00077, i from 77000 to 77999, contain 13900077. That is
    // 1000 members. The fixed 139 prefix rules out a match at any other position.
    search(w, QStringLiteral("13900077"));
    EXPECT_EQ(w.CDS_Hyxx.RecordCount(), 1000);
    search(w, QString());
    HouseGrid *grid = w.listGrid();
    const int name = grid->findGridColumn(QStringLiteral("M_Name"));
    // Three clicks on the name title cycle the sort marker.
    for (int click = 0; click < 3; ++click)
        grid->titleClicked(name);
    EXPECT_EQ(grid->sortMarker(name), SortMarker::Down);   // three clicks: down, up, down
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox2"))->setChecked(true);
    // 10002 top items: the 10000 generated members whose number is a multiple of ten, plus two
    // fixture members. Members 1 to 9 name 0000000 and hang nowhere.
    EXPECT_EQ(w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"))->topLevelItem(0)->childCount(), 10002);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

namespace {

// What the till process holds in memory now, from the system's own count.
qint64 residentBytes()
{
    // Works only where /proc exists, such as Linux; elsewhere the open fails and the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

// A shop's every member listed again and again: each listing lets the last one's rows go,
// so the till holds one list, kept compactly (texts in the bytes they came in, numbers in
// four bytes while they fit).
TEST_F(MemberList, ListingAgainHoldsNoMoreThanOneList)
{
#ifdef QZORIN_SANITIZED
    // A sanitizer build cannot measure the growth, so the test is skipped there.
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
#endif
    const int members = 200000;
    addMembers(members);
    // Measured after the rows exist in the database but before the window reads any of them.
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);
    TFhygl w;   // it reads the introducer records
    search(w, QString());
    ASSERT_EQ(w.CDS_Hyxx.RecordCount(), members + 4);
    const qint64 first = residentBytes();
    // Three more full listings; each should let the previous rows go.
    for (int again = 0; again < 3; ++again)
        search(w, QString());
    ASSERT_EQ(w.CDS_Hyxx.RecordCount(), members + 4);
    const qint64 later = residentBytes();
    const qint64 cost = first - before;
    std::printf("the window with %d members listed: %lld bytes a member; three listings more: %+lld bytes\n", members,
                cost / members, later - first);
    // The window itself (its widgets, grids and fonts) takes some tens of megabytes whatever it lists.
    EXPECT_LT(cost, qint64(members) * 240 + (qint64(32) << 20)) << "bytes the window with its list costs";
    // What three more listings added must stay below a tenth of what the first listing cost.
    EXPECT_LT(later - first, cost / 10) << "what listing again added";
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}
