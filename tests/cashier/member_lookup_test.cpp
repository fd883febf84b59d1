// How the cashier finds a member on the real server: the search by the settings, the sub
// card, the panel and state of the member found, and what a sale is opened with.

#include "../members/member_fixture.h"
#include "QueryPlan.h"

#include "cashier/logic/MemberLookup.h"
#include "server/store/Dialect.h"
#include "server/store/Store.h"

namespace {

// Fuzzy search off, every other flag off and SelectTJ empty, so MemberSearchSQL builds only the
// exact card condition that the first test spells out.
SearchSettings exact() { return {false, false, false, QString()}; }
// Fuzzy search on. An empty SelectTJ searches id, name and shorthand. A non-empty one picks its
// own columns instead.
SearchSettings fuzzy(const QString &selectTJ = QString()) { return {true, false, false, selectTJ}; }

} // namespace

// Fixture on the member server whose helpers wrap FindMembers and ReadMember, so each case checks
// the result flag and row count in one place.
class MemberLookup : public MemberServer
{
protected:
    // Runs one search into a fresh data set and returns the ids found. It also checks that the row
    // count reported in the result matches the data set.
    QStringList found(const QString &text, const SearchSettings &s)
    {
        TClientDataSet cds;
        const LookupResult r = FindMembers(text, cds, s);
        EXPECT_TRUE(r.ok) << text.toStdString();
        EXPECT_EQ(r.rows, cds.RecordCount());
        return ids(cds);
    }
    // Reads one member by id through the cashier's own SQL and expects exactly one row. The empty
    // sub card reads the member as found directly.
    OpenedMember open(const QString &id)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(MemberByIdSQL(SQL_Member, id), cds));
        EXPECT_EQ(cds.RecordCount(), 1) << id.toStdString();
        return ReadMember(cds, QString());
    }
};

// The exact search compares the trimmed text with M_id and Use_ID. The Use_ID<>'' term means a
// member with an empty inner number is never matched through that column.
TEST_F(MemberLookup, CardLookupIsTheExactIndexedText)
{
    // Both sides of the condition are indexed columns: one probe each.
    EXPECT_EQ(MemberSearchSQL(SQL_Member, QStringLiteral(" 1001 "), exact()),
              SQL_Member + QStringLiteral(" where M_id='1001' or (Use_ID='1001' and Use_ID<>'')"));
    // Swipe-only searches exactly even with fuzzy search on.
    EXPECT_EQ(MemberSearchSQL(SQL_Member, QStringLiteral("1001"), {true, true, false, QStringLiteral("11111111")}),
              MemberSearchSQL(SQL_Member, QStringLiteral("1001"), exact()));
    // With no SelectTJ the text is wrapped in % on id, name and shorthand, so one character
    // matches anywhere in those three columns.
    EXPECT_EQ(MemberSearchSQL(SQL_Member, QStringLiteral("张"), fuzzy()),
              SQL_Member + QStringLiteral(" where M_id like '%张%' or M_Name like '%张%' or M_Shorthand like '%张%'"));
    // A non-empty SelectTJ replaces the default columns. Here it yields name and phone only, and
    // the id is no longer searched.
    EXPECT_EQ(MemberSearchSQL(SQL_Member, QStringLiteral("139"), fuzzy(QStringLiteral("01010000"))),
              SQL_Member + QStringLiteral(" where M_Name like '%139%' or M_Tel like '%139%'"));
}

// One table of text, settings and expected ids. The ids are listed in the order the search returns
// them.
TEST_F(MemberLookup, SearchBySettings)
{
    const struct
    {
        const char *text;
        SearchSettings settings;
        QStringList ids;
    } cases[] = {
        {" 1001 ", exact(), {QStringLiteral("1001")}},                         // trimmed
        {"U1001", exact(), {QStringLiteral("1001")}},                          // inner number
        {"张", exact(), {}},
        {"", exact(), {QStringLiteral("1002"), QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("88888888")}},
        {"张", fuzzy(), {QStringLiteral("1001"), QStringLiteral("1002")}},
        {"zs", fuzzy(), {QStringLiteral("1001")}},                             // shorthand
        {" 1001", fuzzy(), {}},                                                // spaces are part of the pattern
        {"", fuzzy(), everyone()},
        {"O'Brien", fuzzy(), {QStringLiteral("2002")}},
        {"' or ''='", fuzzy(), {}},
        {"1111", fuzzy(QStringLiteral("00010000")), {QStringLiteral("1001")}},   // phone
        {"东街", fuzzy(QStringLiteral("00000100")), {QStringLiteral("1001")}},   // address
        {"U10", fuzzy(QStringLiteral("00000001")), {QStringLiteral("1001")}},    // inner number
        {"张", fuzzy(QStringLiteral("00000000")), everyone()},                  // no field ticked: no condition
    };
    // Quotes in the text are matched as characters: the O'Brien case finds its member and the
    // quoted condition finds nobody. A failure names the text and SelectTJ.
    for (const auto &c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.text), c.settings), c.ids) << c.text << " " << c.settings.SelectTJ.toStdString();
    // No case, including the empty and quoted texts, may leave a message in the recorder.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// A sub card number finds its parent member. The row returned is the parent's, and the result
// keeps both the sub card and the parent id.
TEST_F(MemberLookup, SubCardFindsItsParent)
{
    TClientDataSet cds;
    LookupResult r = FindMembers(QStringLiteral("S-2001"), cds, exact());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.subCard, QStringLiteral("S-2001"));
    EXPECT_EQ(r.parent, QStringLiteral("2001"));
    EXPECT_EQ(ids(cds), QStringList{QStringLiteral("2001")});
    // Reading through the sub card sets Use_CID in the state. Reading directly leaves it false, as
    // the panel test checks for 1001.
    EXPECT_TRUE(ReadMember(cds, r.subCard).state.Use_CID);

    // The parent's own number finds the same row with no sub card recorded, so subCard is what
    // tells the two paths apart.
    r = FindMembers(QStringLiteral("2001"), cds, exact());
    EXPECT_EQ(r.rows, 1);
    EXPECT_TRUE(r.subCard.isEmpty());

    // An unknown sub-card-like text is not an error: ok stays true with zero rows.
    r = FindMembers(QStringLiteral("S-9"), cds, exact());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.rows, 0);
}

TEST_F(MemberLookup, FailedQueryLeavesTheRowsAsTheyWere)
{
    TClientDataSet cds;
    ASSERT_EQ(FindMembers(QStringLiteral("1001"), cds, exact()).rows, 1);
    {
        // SQL_Member is shared state guarded by StateLock. It is replaced under the write lock, so
        // the next FindMembers builds its SQL on a table that does not exist.
        QWriteLocker lock(&StateLock());
        SQL_Member = QStringLiteral(" select M_id from NoSuchTable ");
    }
    // The failed search reports ok false, keeps 1001 from the previous search in the data set, and
    // raises exactly one message.
    EXPECT_FALSE(FindMembers(QStringLiteral("2001"), cds, exact()).ok);
    EXPECT_EQ(ids(cds), QStringList{QStringLiteral("1001")});
    EXPECT_EQ(messages.texts().size(), 1);
}

// Checks the panel texts and state values ReadMember derives from the member row, for four members
// whose data differ.
TEST_F(MemberLookup, PanelAndStateOfTheMemberFound)
{
    const OpenedMember a = open(QStringLiteral("1001"));
    EXPECT_EQ(a.panel.cardNo, QStringLiteral("1001"));
    EXPECT_EQ(a.panel.name, QStringLiteral("张三"));
    EXPECT_EQ(a.panel.sex, QStringLiteral("男"));
    EXPECT_EQ(a.panel.birthday, QStringLiteral("农历:03-15"));
    EXPECT_EQ(a.panel.points, QStringLiteral("120分"));
    EXPECT_EQ(a.panel.level, QStringLiteral("金卡"));
    EXPECT_EQ(a.panel.storedValue, QStringLiteral("储值卡"));
    EXPECT_EQ(a.panel.countCard, QStringLiteral("无"));
    EXPECT_FALSE(a.panel.hasCountCard());
    EXPECT_EQ(a.panel.consume, QStringLiteral("35.00元"));
    EXPECT_EQ(a.panel.rate, QStringLiteral("0.85折"));
    EXPECT_EQ(a.panel.balance, QStringLiteral("100.50元"));
    EXPECT_EQ(a.panel.degree, QStringLiteral("0次"));
    EXPECT_EQ(a.panel.credentials, QStringLiteral("ID-4401"));
    EXPECT_EQ(a.panel.address, QStringLiteral("东街1号"));
    EXPECT_EQ(a.panel.tel, QStringLiteral("13900001111"));
    EXPECT_EQ(a.panel.remark, QStringLiteral("老顾客"));
    EXPECT_TRUE(a.panel.enabled);
    // The balance shown as 100.50元 on the panel is held in the state as Currency 100.5.
    EXPECT_EQ(a.state.knje.toString(), QStringLiteral("100.5"));
    // The rebate shown as 0.85折 is held in the state as the number 0.85.
    EXPECT_DOUBLE_EQ(a.state.dzl, 0.85);
    EXPECT_EQ(a.state.syje.toString(), QStringLiteral("0.4"));
    EXPECT_EQ(a.state.hyjf, 120);
    EXPECT_TRUE(a.state.AutoUp);
    EXPECT_TRUE(a.state.Hy_mm.isEmpty());
    EXPECT_FALSE(a.state.Use_CID);

    // 2001 has a solar birthday, a count card used three times, and a password.
    const OpenedMember b = open(QStringLiteral("2001"));
    EXPECT_EQ(b.panel.birthday, QStringLiteral("公历:11-02"));
    EXPECT_EQ(b.panel.countCard, QStringLiteral("洗车卡"));
    EXPECT_TRUE(b.panel.hasCountCard());
    EXPECT_EQ(b.panel.degree, QStringLiteral("3次"));
    EXPECT_EQ(b.state.M_Degree, 3);
    EXPECT_FALSE(b.state.Hy_mm.isEmpty());   // the server's marker: a password is set
    // The state carries a marker that differs from the fixture's password text.
    EXPECT_NE(b.state.Hy_mm, QStringLiteral("Ab1"));

    const OpenedMember c = open(QStringLiteral("2002"));   // a level without a row
    // With no level row the rate is 1, shown as 1折, and the state holds 1.
    EXPECT_EQ(c.panel.rate, QStringLiteral("1折"));
    EXPECT_DOUBLE_EQ(c.state.dzl, 1);
    EXPECT_TRUE(c.panel.birthday.isEmpty());
    EXPECT_EQ(c.panel.storedValue, QStringLiteral("无"));

    // A disabled member gets the disabled refusal, an empty panel asks to select a member first,
    // and an enabled member gets an empty refusal, so the sale may open.
    const OpenedMember d = open(QStringLiteral("1002"));
    EXPECT_FALSE(d.panel.enabled);
    EXPECT_EQ(SaleRefusal(d.panel), ConsumeText::Disabled);
    EXPECT_EQ(SaleRefusal(MemberPanel()), ConsumeText::SelectFirst);
    EXPECT_TRUE(SaleRefusal(a.panel).isEmpty());
}

// Builds a SaleOpening from a member found through its sub card and checks what the sale dialog is
// given.
TEST_F(MemberLookup, SaleOpensWithThePanelAndTheMemberState)
{
    TClientDataSet cds;
    const LookupResult r = FindMembers(QStringLiteral("S-2001"), cds, exact());
    ASSERT_EQ(r.rows, 1);
    OpenedMember m = ReadMember(cds, r.subCard);
    // A remainder is set in the state so it can be traced into the opening and back.
    m.state.syje = Currency::fromRaw(4000);

    // Points by level: the level's jfje; the remainder carried only with AddConsume on.
    {
        // Integral_Mod and IntegralMoney are shared settings written under StateLock. Mode 2 takes
        // the rate from the level, so the 3 set here is not what PointsRateFor returns.
        QWriteLocker lock(&StateLock());
        Integral_Mod = 2;
        IntegralMoney = Currency::fromInt(3);
    }
    // The last argument carries the remainder, so the opening's syje keeps the state's value.
    SaleOpening o = OpeningFor(SaleOpening::Mode::Sale, m.panel, m.state, PointsRateFor(m.panel.level), true);
    EXPECT_FALSE(o.returnMode());
    EXPECT_EQ(o.cardNo, QStringLiteral("2001"));
    EXPECT_EQ(o.name, QStringLiteral("李四"));
    EXPECT_EQ(o.pointsText, QStringLiteral("0分"));
    EXPECT_EQ(o.rateText, QStringLiteral("0.95折"));
    EXPECT_EQ(o.balanceText, QStringLiteral("20.00元"));
    EXPECT_EQ(o.consumeText, QStringLiteral("0.00元"));
    EXPECT_EQ(o.C_M_ID, QStringLiteral("S-2001"));   // the sub card the member came through
    EXPECT_EQ(o.levelName, QStringLiteral("银卡"));
    EXPECT_EQ(o.storedValueName, QStringLiteral("无"));
    EXPECT_DOUBLE_EQ(o.dzl, 0.95);
    EXPECT_EQ(o.knje, Currency::fromInt(20));
    // The rate 5 comes from the level 银卡, not from IntegralMoney's 3, because Integral_Mod is 2.
    EXPECT_EQ(o.pointsRate, Currency::fromInt(5));
    EXPECT_EQ(o.syje, Currency::fromRaw(4000));
    EXPECT_EQ(m.state.syje, Currency::fromRaw(4000));

    // With the carry flag false the opening's syje is zero. OpeningFor also writes zero back into
    // m.state.
    o = OpeningFor(SaleOpening::Mode::Return, m.panel, m.state, PointsRateFor(m.panel.level), false);
    EXPECT_TRUE(o.returnMode());
    EXPECT_EQ(o.syje, Currency());
    EXPECT_EQ(m.state.syje, Currency());   // spent on the till until the member is read again

    // A level with no row and a level name containing a quote both give a zero rate and raise no
    // message.
    EXPECT_EQ(PointsRateFor(QStringLiteral("无")), Currency());
    EXPECT_EQ(PointsRateFor(QStringLiteral("O'x")), Currency());
    {
        QWriteLocker lock(&StateLock());
        // Mode 1 uses IntegralMoney for every level, so 银卡 now gives 3.
        Integral_Mod = 1;
    }
    EXPECT_EQ(PointsRateFor(QStringLiteral("银卡")), Currency::fromInt(3));   // points by amount
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // A phone with spaces around reaches the dialog trimmed.
    m.panel.tel = QStringLiteral(" 138 ");
    // lxdh takes the trimmed phone. The zero points rate does not matter, since only the phone is
    // checked here.
    EXPECT_EQ(OpeningFor(SaleOpening::Mode::Sale, m.panel, m.state, Currency(), true).lxdh, QStringLiteral("138"));
}

// The texts of a lookup by card, planned on the server's own schema: each one reaches its
// rows through an index (the fuzzy searches scan by their nature).
TEST_F(MemberLookup, CardLookupTextsUseIndexes)
{
    // Opens the server's database file directly, so the queries are planned on its real schema.
    Store store(server.databaseFile());
    const QString card = QStringLiteral("1001");
    // All six texts are built for one card and one level, and all are exact lookups.
    const QStringList texts = {
        MemberSearchSQL(SQL_Member, card, exact()), SubCardSQL(card), MemberByIdSQL(SQL_Member, card),
        RebateSQL(QStringLiteral("金卡")),         PointsRateSQL(QStringLiteral("金卡")), PhotoSQL(card),
    };
    // Fails if the plan of any text scans a whole table.
    ExpectNoTableScan(store, texts);
}

// The lookup by card in one call finds as the search by card does and brings what the panel
// and the tabs need with one member found, none of it with none or several.
TEST_F(MemberLookup, OneCallLookupByCard)
{
    // One data set is reused across the cases, so each case also shows that the previous rows were
    // replaced.
    TClientDataSet cds;
    // byCardNo true limits the search to the card number, so U1001, an inner number, then finds
    // nobody.
    const struct
    {
        const char *text;
        bool byCardNo;
        QStringList ids;
        const char *subCard;
    } cases[] = {
        {" 1001 ", false, {QStringLiteral("1001")}, ""},
        {"U1001", false, {QStringLiteral("1001")}, ""},
        {"U1001", true, {}, ""},
        {"S-2001", false, {QStringLiteral("2001")}, "S-2001"},
        {"nobody", false, {}, ""},
        {"", false, {QStringLiteral("1002"), QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("88888888")}, ""},
    };
    // The tabs are filled only when exactly one member is found. With none or several, bills stays
    // empty and oneMember is false.
    for (const auto &c : cases) {
        const MemberFound m = LookUpMember(QString::fromUtf8(c.text), c.byCardNo, cds);
        ASSERT_TRUE(m.found.ok) << c.text;
        EXPECT_EQ(ids(cds), c.ids) << c.text;
        EXPECT_EQ(m.found.rows, c.ids.size()) << c.text;
        EXPECT_EQ(m.found.subCard, QString::fromUtf8(c.subCard)) << c.text;
        EXPECT_EQ(m.oneMember(), c.ids.size() == 1) << c.text;
        EXPECT_EQ(m.tabs.bills.isEmpty(), c.ids.size() != 1) << c.text;
    }
    // A single member also brings its level's rebate. MemberOf with that rebate gives the same
    // rate text as reading the member on its own.
    const MemberFound one = LookUpMember(QStringLiteral("1001"), false, cds);
    ASSERT_TRUE(one.rebate.has_value());
    EXPECT_DOUBLE_EQ(*one.rebate, 0.85);
    EXPECT_EQ(MemberOf(cds, one.rebate, QString()).panel.rate, open(QStringLiteral("1001")).panel.rate);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}
