// The advanced member query against the real server: the composed statement for a table of
// condition sets (hostile texts and birthday windows over the year end included) run on a
// fixture of members, and the dialog: its ticks, its refusal of a bad birthday, a failing
// query that keeps it open, and its answer in the opener's dataset.

#include "../support/admin_session.h"

#include "core/logic/session/Gateway.h"
#include "members/logic/MemberList.h"
#include "members/logic/MemberQuery.h"
#include "members/ui/MemberQueryDialog.h"
#include "members/ui/TF_M_Query.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

namespace {

// Reads the M_id cell of each row in the dataset's own order; the Active check in the loop
// condition makes an inactive dataset, such as one left by a failed select, give an empty list
// instead of reading rows.
QStringList inOrder(TClientDataSet &cds)
{
    QStringList out;
    for (int r = 0; cds.Active() && r < cds.RecordCount(); ++r)
        out << cds.TextAt(r, cds.FieldIndex(QStringLiteral("M_id")));
    return out;
}

} // namespace

TEST(MemberQueryBirthday, ABoundIsADayOfALeapYear)
{
    // A null text marks a pair that must be refused. 02-29 passes because a bound is checked as a
    // day of a leap year; 02-30, 04-31, a zero month or day, month 13 and a negative month do not.
    const struct { int month, day; const char *text; } cases[] = {
        {1, 5, "01-05"}, {12, 31, "12-31"}, {2, 29, "02-29"},
        {2, 30, nullptr}, {4, 31, nullptr}, {0, 0, nullptr}, {13, 1, nullptr}, {3, 0, nullptr}, {-1, 5, nullptr},
    };
    for (const auto &c : cases) {
        // Labels any failure with the month and day that caused it, since the loop would otherwise
        // report only the line.
        SCOPED_TRACE(testing::Message() << c.month << "-" << c.day);
        const auto bound = BirthdayBound(c.month, c.day);
        if (c.text)
            EXPECT_EQ(bound, std::optional<QString>(QString::fromLatin1(c.text)));
        else
            EXPECT_FALSE(bound.has_value());
    }
}

// Members in join order A1 (oldest) .. A5, the walk-in member older still.
class MemberQuery : public AdminSession
{
protected:
    // Adds the level, stored-value and count card names, a second branch, five members with rising
    // join dates, and sub cards whose texts hold a dash and a percent sign. The walk-in member's
    // join date is moved to 2020 so it sorts last when newest come first.
    void SetUp() override
    {
        AdminSession::SetUp();
        // A fatal failure in the session setup leaves no server to insert into, so the inserts are
        // skipped.
        if (HasFatalFailure())
            return;
        for (const char *sql : {
                 "insert into Rebate_Card (id,C_R_Name,C_Rebate,jfje) values ('01','金卡',0.85,10),('02','银卡',0.95,5)",
                 "insert into Bank_Card (id,C_B_Name) values ('01','储值卡')",
                 "insert into Degree_Card (id,C_D_Name) values ('01','洗车卡')",
                 "insert into ChainSet (id,Chain_Name) values ('02','分店')",
                 "update Member set Add_Data='2020-01-01' where M_id='88888888'",
                 "insert into Member (M_id,M_Name,M_Sex,Add_Data,M_Birthday,BirState,C_R_Name,C_B_Name,C_D_Name,M_Consume,"
                 "M_Integral,M_Money,M_Degree,M_Tel,M_Address,M_Credentials,M_State,M_Bz,C_Name) values "
                 "('A1','张三','男','2024-01-10','12-25',0,'金卡','储值卡','',1500,200,300,0,'13900001111','东街1号','ID-1',0,'老顾客','总店'),"
                 "('A2','李四','女','2024-02-15','01-05',1,'银卡','储值卡','洗车卡',800,50,0,5,'13800002222','axb','ID-2',0,'VIP''客户','分店'),"
                 "('A3','O''Brien','男','2024-03-01','03-10',1,'银卡','','',1200,0,0,0,'','a_b','',1,'50%折扣',''),"
                 "('A4','王五','女','2024-03-20','12-30',1,'金卡','储值卡','',2000,80,20.5,0,'','西街','',0,'x--y;z!',''),"
                 "('A5','赵六','','2024-04-01','03-31',0,'','','',0,0,0,0,'','','',0,'满50元','')",
                 "insert into Child_Member (C_M_ID,M_ID) values ('A0012','A2'),('X%1','A4'),('C-A1','A1')",
             })
            changeFile(QString::fromUtf8(sql));
        // Drops whatever the inserts reported, so each test's check for an empty message list sees
        // only its own messages.
        messages.clear();
    }

    // Composes the statement from the base and the conditions, runs it, and returns the ids in
    // result order. On failure the statement and the shown messages go into the report, and the
    // list comes back empty.
    QStringList found(const QString &base, const MemberQueryConditions &c)
    {
        TClientDataSet cds;
        const QString sql = MemberQuerySQL(base, c);
        EXPECT_TRUE(Select_SQL(sql, cds)) << sql.toStdString() << messages.texts().join('|').toStdString();
        return inOrder(cds);
    }
};

TEST_F(MemberQuery, EachConditionSetFindsItsMembersNewestFirst)
{
    using C = MemberQueryConditions;
    // Starts from a default condition set, in which nothing is ticked, and applies only what the
    // lambda sets.
    auto on = [](std::function<void(C &)> set) {
        C c;
        set(c);
        return c;
    };
    auto birthday = [](const char *from, const char *to) {
        return BirthdayWindow{QString::fromLatin1(from), QString::fromLatin1(to)};
    };
    const QString list = HyglBaseSQL();
    // The second base keeps only members with M_State=0, so A3, whose state is 1, drops out even
    // with no tick.
    const QString usable = QStringLiteral("select M_id,M_Name,Add_Data,M_Tel from Member where M_State=0");
    // Each case names itself and gives the base statement, the conditions and the ids expected,
    // newest join first.
    const struct
    {
        const char *name;
        QString base;
        C conditions;
        QStringList members;
    } cases[] = {
        {"no tick", list, C{}, {"A5", "A4", "A3", "A2", "A1", "88888888"}},
        {"no tick, usable only", usable, C{}, {"A5", "A4", "A2", "A1", "88888888"}},
        {"card", list, on([](C &c) { c.cardNo = "a1"; }), {"A1"}},
        {"name", list, on([](C &c) { c.name = "三"; }), {"A1"}},
        {"female", list, on([](C &c) { c.female = true; }), {"A4", "A2"}},
        {"male, usable only", usable, on([](C &c) { c.female = false; }), {"A1"}},
        {"level", list, on([](C &c) { c.rebateCard = "金卡"; }), {"A4", "A1"}},
        {"count type", list, on([](C &c) { c.degreeCard = "洗车卡"; }), {"A2"}},
        {"joined, both ends included", list,
         on([](C &c) { c.joinedFrom = QDate(2024, 2, 15); c.joinedTo = QDate(2024, 3, 1); }), {"A3", "A2"}},
        {"stored value with consumption above 1000", list,
         on([](C &c) { c.bankCard = "储值卡"; c.consumed = AmountCondition{QueryCompare::Greater, Currency::fromInt(1000)}; }),
         {"A4", "A1"}},
        {"consumption equal", list, on([](C &c) { c.consumed = AmountCondition{QueryCompare::Equal, Currency::fromInt(1200)}; }), {"A3"}},
        {"consumption below", list, on([](C &c) { c.consumed = AmountCondition{QueryCompare::Less, Currency::fromInt(1000)}; }),
         {"A5", "A2", "88888888"}},
        {"points", list, on([](C &c) { c.points = CountCondition{QueryCompare::Equal, 50}; }), {"A2"}},
        {"points above a negative number", list, on([](C &c) { c.points = CountCondition{QueryCompare::Greater, -1}; }),
         {"A5", "A4", "A3", "A2", "A1", "88888888"}},
        {"balance with cents", list,
         on([](C &c) { c.balance = AmountCondition{QueryCompare::Greater, Currency::fromRaw(204900)}; }), {"A4", "A1"}},
        {"uses", list, on([](C &c) { c.uses = CountCondition{QueryCompare::Greater, 0}; }), {"A2"}},
        {"phone", list, on([](C &c) { c.tel = "1390"; }), {"A1"}},
        {"document", list, on([](C &c) { c.credentials = "ID-"; }), {"A2", "A1"}},
        {"disabled from the list", list, on([](C &c) { c.disabled = true; }), {"A3"}},
        {"usable", list, on([](C &c) { c.disabled = false; }), {"A5", "A4", "A2", "A1", "88888888"}},
        {"remarks", list, on([](C &c) { c.remarks = "老顾"; }), {"A1"}},
        {"branch", list, on([](C &c) { c.branch = "总店"; }), {"A1", "88888888"}},
        {"sub card typed between spaces", list, on([](C &c) { c.subCard = "  0012 "; }), {"A2"}},
        {"birthdays of March, solar and lunar", list, on([&](C &c) { c.birthday = birthday("03-01", "03-31"); }), {"A5", "A3"}},
        {"one birthday", list, on([&](C &c) { c.birthday = birthday("01-05", "01-05"); }), {"A2"}},
        {"birthdays over the year end", list, on([&](C &c) { c.birthday = birthday("12-20", "01-10"); }), {"A4", "A2", "A1"}},
        {"all year but one day", list, on([&](C &c) { c.birthday = birthday("12-26", "12-24"); }), {"A5", "A4", "A3", "A2"}},
        {"every condition at once", list, on([&](C &c) {
             // Only A1 meets all of these. The card "A" and the sub card " c-a " matching A1 and
             // C-A1 show that those texts are trimmed and compared without regard to case. The
             // balance 300, points 200 > 100 and consumption 1500 > 1000 are A1's figures.
             c.cardNo = "A"; c.name = "张"; c.female = false; c.rebateCard = "金卡"; c.bankCard = "储值卡";
             c.joinedFrom = QDate(2024, 1, 1); c.joinedTo = QDate(2024, 1, 31); c.birthday = birthday("12-01", "12-31");
             c.consumed = AmountCondition{QueryCompare::Greater, Currency::fromInt(1000)};
             c.points = CountCondition{QueryCompare::Greater, 100};
             c.balance = AmountCondition{QueryCompare::Equal, Currency::fromInt(300)};
             c.uses = CountCondition{QueryCompare::Equal, 0}; c.tel = "139"; c.address = "东街"; c.credentials = "ID";
             c.disabled = false; c.remarks = "老"; c.branch = "总店"; c.subCard = " c-a ";
         }), {"A1"}},

        // What the operator types is only ever text to look for.
        {"a quote in the name", list, on([](C &c) { c.name = "O'Brien"; }), {"A3"}},
        {"a lone quote", list, on([](C &c) { c.remarks = "'"; }), {"A2"}},
        {"a quote that would close the literal", list, on([](C &c) { c.name = "' or 1=1 --"; }), {}},
        {"a statement after the literal", list, on([](C &c) { c.cardNo = "x'; delete from Member; --"; }), {}},
        {"a quoted branch name", list, on([](C &c) { c.branch = "总店' or '1'='1"; }), {}},
        {"two dashes", list, on([](C &c) { c.remarks = "--"; }), {"A4"}},
        {"a semicolon", list, on([](C &c) { c.remarks = ";"; }), {"A4"}},
        {"a percent sign is no wildcard", list, on([](C &c) { c.remarks = "50%"; }), {"A3"}},
        {"a lone percent sign", list, on([](C &c) { c.cardNo = "%"; }), {}},
        {"an underscore is no wildcard", list, on([](C &c) { c.address = "a_b"; }), {"A3"}},
        {"the escape character itself", list, on([](C &c) { c.remarks = "!"; }), {"A4"}},
        {"a percent sign in a sub card", list, on([](C &c) { c.subCard = "%"; }), {"A4"}},
    };
    // For "balance with cents", raw 204900 is 20.49 at the scale where raw 25000 is 2.5, so A4's
    // 20.5 and A1's 300 pass. For "12-26" to "12-24", every birthday but A1's 12-25 falls inside
    // the wrapped window.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.base, c.conditions), c.members);
    }
    // Still six members: none of the quote or statement texts ran as a statement.
    EXPECT_EQ(count(QStringLiteral("Member")), 6);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// Finds dialog children by object name. A missing name fails the expectation and returns null.
// tick(i) looks up "CheckBox<i>".
class MemberQueryDialog : public MemberQuery
{
protected:
    template <typename W>
    static W *child(QWidget &d, const char *name)
    {
        W *w = d.findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QCheckBox *tick(QWidget &d, int i)
    {
        // The Latin-1 buffer is a temporary that lives until the end of this full expression,
        // which is long enough for child to copy it into a QString.
        return child<QCheckBox>(d, QStringLiteral("CheckBox%1").arg(i).toLatin1().constData());
    }
};

// All nineteen ticks start clear. Tick 8 enables the birthday inputs and puts focus on the first
// month box; clearing it disables them again.
TEST_F(MemberQueryDialog, OpensWithNothingTickedAndTicksEnableTheirInputs)
{
    TClientDataSet cds;
    TF_M_Query d(cds, HyglBaseSQL());
    d.show();
    for (int i = 1; i <= 19; ++i)
        EXPECT_FALSE(tick(d, i)->isChecked()) << i;
    auto *day = child<QSpinBox>(d, "SpinEdit4");
    EXPECT_FALSE(day->isEnabled());
    tick(d, 8)->setChecked(true);
    EXPECT_TRUE(day->isEnabled());
    EXPECT_EQ(d.focusWidget(), child<QSpinBox>(d, "SpinEdit1"));
    tick(d, 8)->setChecked(false);
    EXPECT_FALSE(day->isEnabled());

    // The lists start on their first entry; the join dates on the last month.
    EXPECT_EQ(child<QComboBox>(d, "ComboBox1")->currentText(), QStringLiteral("金卡"));
    EXPECT_EQ(child<QComboBox>(d, "ComboBox9")->currentText(), QStringLiteral("总店"));
    EXPECT_EQ(child<QComboBox>(d, "ComboBox4")->currentText(), QStringLiteral(">"));
    // The join-date picker starts one month before today.
    EXPECT_EQ(child<QDateEdit>(d, "DateTimePicker1")->date(), QDate::currentDate().addMonths(-1));
    EXPECT_FALSE(cds.Active());   // opening queries no members
}

// Each bad window shows one information box and puts focus on the box at fault. With 12-20 to
// 02-30 only the end is wrong, so focus goes to SpinEdit3. With 04-31 to 02-30 both are wrong and
// the start is reported. The dialog stays open, and the opener's dataset is never opened.
TEST_F(MemberQueryDialog, RefusesABadBirthdayAndFindsOneOverTheYearEnd)
{
    TClientDataSet cds;
    TF_M_Query d(cds, HyglBaseSQL());
    d.show();
    tick(d, 8)->setChecked(true);
    // Sets the start month, start day, end month and end day, in that order, on SpinEdit1 to
    // SpinEdit4.
    auto set = [&](int m1, int d1, int m2, int d2) {
        child<QSpinBox>(d, "SpinEdit1")->setValue(m1);
        child<QSpinBox>(d, "SpinEdit2")->setValue(d1);
        child<QSpinBox>(d, "SpinEdit3")->setValue(m2);
        child<QSpinBox>(d, "SpinEdit4")->setValue(d2);
    };
    const struct { int m1, d1, m2, d2; const char *focused; } bad[] = {
        {0, 0, 1, 10, "SpinEdit1"}, {12, 20, 2, 30, "SpinEdit3"}, {4, 31, 2, 30, "SpinEdit1"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.focused);
        // Cleared each round so that exactly one box is counted per attempt.
        messages.clear();
        set(b.m1, b.d1, b.m2, b.d2);
        child<QPushButton>(d, "Button1")->click();
        ASSERT_EQ(messages.boxes().size(), 1);
        EXPECT_EQ(messages.boxes()[0].caption, MemberQueryText::BadBirthdayCaption);
        EXPECT_EQ(messages.boxes()[0].text, MemberQueryText::BadBirthday);
        EXPECT_EQ(messages.boxes()[0].icon, Msg::Icon::Information);
        EXPECT_EQ(d.focusWidget(), child<QSpinBox>(d, b.focused));
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(cds.Active());
    }
    messages.clear();
    set(12, 20, 1, 10);
    // A valid window that wraps the year end accepts the dialog and fills the opener's dataset
    // with A4 (12-30), A2 (01-05) and A1 (12-25).
    child<QPushButton>(d, "Button1")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(inOrder(cds), (QStringList{"A4", "A2", "A1"}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(MemberQueryDialog, TheRemarksTickLooksForTheRemarks)
{
    TClientDataSet cds;
    QString sql;
    // The callback drives the dialog once AskMemberQuery shows it. It ticks 17, types "50%" into
    // Edit6 and runs the query.
    WhenShown<TF_M_Query>([](TF_M_Query &d) {
        d.findChild<QCheckBox *>(QStringLiteral("CheckBox17"))->setChecked(true);
        d.findChild<QLineEdit *>(QStringLiteral("Edit6"))->setText(QStringLiteral("50%"));
        d.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    ASSERT_TRUE(AskMemberQuery(nullptr, HyglBaseSQL(), cds, &sql));
    EXPECT_EQ(inOrder(cds), QStringList{"A3"});
    // The statement passed back through the out parameter is the base with the conditions
    // appended.
    EXPECT_TRUE(sql.startsWith(HyglBaseSQL())) << sql.toStdString();
}

TEST_F(MemberQueryDialog, AFailingQueryKeepsTheDialogOpenAndTheOpenersRows)
{
    TClientDataSet cds;
    // The opener's dataset already holds A1, so the test can show that a failed query leaves it
    // untouched.
    ASSERT_TRUE(Select_SQL(QStringLiteral("select M_id from Member where M_id='A1'"), cds));
    // The base names a missing table, so the server refuses whatever is composed from it.
    TF_M_Query d(cds, QStringLiteral("select M_id from NoSuchTable where 0=0"));
    d.show();
    child<QPushButton>(d, "Button1")->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::ServerRefused)) << messages.texts()[0].toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    // No statement is kept from a query that failed.
    EXPECT_TRUE(d.composedSql().isEmpty());
    EXPECT_EQ(inOrder(cds), QStringList{"A1"});

    // Closed after the failure, the opener is told nothing was found anew.
    messages.clear();
    // The first click fails the same way, and Button2 then closes the dialog. AskMemberQuery
    // returns false, and the one message counted below is the refusal.
    WhenShown<TF_M_Query>([](TF_M_Query &q) {
        q.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        q.findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    });
    EXPECT_FALSE(AskMemberQuery(nullptr, QStringLiteral("select M_id from NoSuchTable where 0=0"), cds));
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(inOrder(cds), QStringList{"A1"});
}
