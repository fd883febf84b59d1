// The points settings and each level's money per point on the offscreen platform against
// the real server: what opening shows, what a save stores and sets in the session, the
// missing row, a save the server refuses.

#include "member_fixture.h"

#include "members/logic/PointsSettings.h"
#include "members/ui/TFdjjf.h"
#include "members/ui/TFdjjf_set.h"
#include "members/ui/TFjfsz.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Finds a child by object name. A missing one fails the expectation and comes back null.
template <typename W>
W *child(QWidget &parent, const char *name)
{
    W *w = parent.findChild<W *>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// A date some days from today, written the way the application writes dates, so it can be compared
// with stored columns.
QString day(int fromToday) { return TextFormat::dateText(QDate::currentDate().addDays(fromToday)); }

class PointsSettingsTest : public MemberServer
{
protected:
    // Clears M_Integral, Diploid and Djq_jf under the session's write lock so that no test
    // inherits them. IntegralMoney and Integral_Mod are not touched here.
    void TearDown() override
    {
        {
            QWriteLocker lock(&StateLock());
            M_Integral = 0;
            Diploid = Djq_jf = false;
        }
        MemberServer::TearDown();
    }
    // The whole row as text, column by column.
    static QString row()
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(QStringLiteral("select * from Integral"), cds));
        QStringList cells;
        for (cds.First(); !cds.Eof(); cds.Next())
            for (int i = 0; i < cds.FieldCount(); ++i)
                cells << cds.Fields(i).AsString();
        return cells.join(u'|');
    }
    static QString column(const char *name) { return value(QStringLiteral("select %1 from Integral").arg(QLatin1String(name))); }
    // Updates every row of Integral with the given assignments.
    void store(const QString &set) { exec(QStringLiteral("update Integral set ") + set); }
    static void save(TFjfsz &w) { child<QPushButton>(w, "Button1")->click(); }
};

TEST_F(PointsSettingsTest, OpeningShowsTheRowAndAnUntouchedSaveWritesItBack)
{
    // -1 in the boolean columns reads as ticked. Integral_Mod=2 selects RadioButton2, Formula=2
    // selects the third combo text, and the double-points period runs from yesterday to three days
    // ahead.
    store(QStringLiteral("UseIntegral=-1,Integral=2.5,Integral_Mod=2,Djq_jf=-1,Multilayer=-1,Introducer=100,Rewards=5,"
                         "Formula=2,Diploid=-1,DateTime1='%1',DateTime2='%2',UpdateGrade=-1")
              .arg(day(-1), day(3)));
    const QString before = row();
    TFjfsz w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("积分设置"));
    EXPECT_TRUE(child<QCheckBox>(w, "CheckBox1")->isChecked());
    EXPECT_EQ(child<QDoubleSpinBox>(w, "dxCurrencyEdit1")->text(), QStringLiteral("2.50"));
    EXPECT_TRUE(child<QRadioButton>(w, "RadioButton2")->isChecked());
    EXPECT_EQ(child<QSpinBox>(w, "dxCurrencyEdit2")->value(), 100);
    EXPECT_EQ(child<QSpinBox>(w, "dxCurrencyEdit3")->value(), 5);
    EXPECT_EQ(child<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("储值消费都积分"));
    EXPECT_EQ(child<QDateEdit>(w, "DateTimePicker1")->date(), QDate::currentDate().addDays(-1));
    EXPECT_TRUE(child<QDateEdit>(w, "DateTimePicker2")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(w, "CheckBox4")->isHidden());

    save(w);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // A save with nothing changed writes back the same row, cell for cell.
    EXPECT_EQ(row(), before);
    EXPECT_EQ(column("Integral"), QStringLiteral("2.5"));
    EXPECT_EQ(ReadState(M_Integral), 2);
    // Raw 25000 is the stored 2.5. Diploid is set because today lies within the period.
    EXPECT_EQ(ReadState(IntegralMoney), Currency::fromRaw(25000));
    EXPECT_TRUE(ReadState(Diploid));
    EXPECT_EQ(ReadState(Integral_Mod), 2);
    EXPECT_TRUE(ReadState(Djq_jf));
}

TEST_F(PointsSettingsTest, SwitchedOffPartsAreStoredAsZeroAndDoublePointsCountOnlyInTheirPeriod)
{
    // Both the money per point and the introducer rewards hold values here, so the zeros written
    // below can only come from the switched-off ticks.
    store(QStringLiteral("UseIntegral=-1,Integral=3,Multilayer=-1,Introducer=7,Rewards=9"));
    struct Case { int from, to; bool stored, active; };
    const Case cases[] = {
        {1, 7, true, false},    // begins tomorrow
        {-7, -1, true, false},  // ended yesterday
        {0, 0, true, true},
        {3, -3, true, false},   // end before start is stored as entered
    };
    // Each round builds a fresh window so that it loads the row the previous round saved.
    for (const Case &c : cases) {
        TFjfsz w;
        child<QCheckBox>(w, "CheckBox1")->setChecked(false);
        child<QCheckBox>(w, "CheckBox3")->setChecked(false);
        // Clearing CheckBox3 disables Panel1.
        EXPECT_FALSE(child<QWidget>(w, "Panel1")->isEnabled());
        child<QCheckBox>(w, "CheckBox5")->setChecked(true);
        child<QDateEdit>(w, "DateTimePicker1")->setDate(QDate::currentDate().addDays(c.from));
        child<QDateEdit>(w, "DateTimePicker2")->setDate(QDate::currentDate().addDays(c.to));
        save(w);
        EXPECT_EQ(column("Integral"), QStringLiteral("0"));
        // Joining both columns checks that each is zero in one comparison.
        EXPECT_EQ(column("Introducer") + column("Rewards"), QStringLiteral("00"));
        EXPECT_EQ(count(QStringLiteral("Integral"), QStringLiteral("Diploid=1")), 1);
        EXPECT_EQ(column("DateTime1"), day(c.from));
        EXPECT_EQ(column("DateTime2"), day(c.to));
        EXPECT_EQ(ReadState(IntegralMoney), Currency());
        // The stored period is kept as entered in every case, but the session turns double points
        // on only when today lies inside it. An end before the start never does.
        EXPECT_EQ(ReadState(Diploid), c.active) << c.from << ' ' << c.to;
        EXPECT_EQ(ReadState(Integral_Mod), 1);
    }
    // A day that was not stored as a date leaves both pickers on today.
    store(QStringLiteral("DateTime1='later'"));
    // DateTime1 holds 'later', which is not a date, so the pickers fall back to today.
    TFjfsz w;
    EXPECT_EQ(child<QDateEdit>(w, "DateTimePicker2")->date(), QDate::currentDate());
}

TEST_F(PointsSettingsTest, AMissingRowIsCreatedBySaving)
{
    // With no row to update, saving has to insert one.
    exec(QStringLiteral("delete from Integral"));
    TFjfsz w;
    child<QDoubleSpinBox>(w, "dxCurrencyEdit1")->setValue(4);
    child<QCheckBox>(w, "CheckBox1")->setChecked(true);
    save(w);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(count(QStringLiteral("Integral")), 1);
    EXPECT_EQ(column("Integral"), QStringLiteral("4"));
    EXPECT_EQ(ReadState(IntegralMoney), Currency::fromInt(4));
}

TEST_F(PointsSettingsTest, ASaveTheServerRefusesSaysSoAndChangesNothing)
{
    {
        // The session is preset to 1, so any change a failed save made would show.
        QWriteLocker lock(&StateLock());
        IntegralMoney = Currency::fromInt(1);
        M_Integral = 1;
    }
    // The window loads while the table is whole. The triggers and the UpdateGrade column are
    // removed afterwards, so only the save meets the changed table.
    TFjfsz w;
    changeFile(QStringLiteral("DROP TRIGGER IF EXISTS trg_Integral_bool_upd"));
    changeFile(QStringLiteral("DROP TRIGGER IF EXISTS trg_Integral_bool_ins"));
    changeFile(QStringLiteral("ALTER TABLE Integral DROP COLUMN UpdateGrade"));
    child<QDoubleSpinBox>(w, "dxCurrencyEdit1")->setValue(8);
    child<QComboBox>(w, "ComboBox1")->setCurrentIndex(0);
    save(w);
    const QStringList shown = messages.texts();
    ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("服务器返回提示！"))) << shown[0].toStdString();
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(ReadState(IntegralMoney), Currency::fromInt(1));
    EXPECT_EQ(ReadState(M_Integral), 1);
    // The stored money per point keeps its earlier value of 1, so the refused save changed no
    // column.
    EXPECT_EQ(column("Integral"), QStringLiteral("1"));
}

TEST_F(PointsSettingsTest, LevelMoneyPerPointIsSetForTheNamedLevelOnly)
{
    // The doubled quote stores the name O'K卡, which checks that the per-level save matches a name
    // containing a quote.
    exec(QStringLiteral("insert into Rebate_Card (id,C_R_Name,C_Rebate,jfje) values ('03','O''K卡',0.9,3)"));
    TFdjjf levels;
    EXPECT_EQ(levels.windowTitle(), QStringLiteral("按会员等级设置积分"));
    EXPECT_EQ(levels.DBGridEh1()->model()->rowCount(), 3);
    TClientDataSet &cds = levels.levels();
    ASSERT_TRUE(cds.Locate(QStringLiteral("C_R_Name"), {QStringLiteral("O'K卡")}));
    // The level dialog shows the level's name in its title and starts at its stored 3; 2.5 is then
    // saved.
    WhenShown<TFdjjf_set>([](TFdjjf_set &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("设置等级积分(O'K卡)"));
        EXPECT_EQ(d.dxCurrencyEdit1()->value(), 3.0);
        d.dxCurrencyEdit1()->setValue(2.5);
        d.Button1()->click();
    });
    levels.Button1()->click();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("jfje")).AsCurrency(), Currency::fromRaw(25000));
    EXPECT_EQ(value(QStringLiteral("select jfje from Rebate_Card where id='03'")), QStringLiteral("2.5"));
    // Level 01 keeps its 10, so only the located level was changed.
    EXPECT_EQ(value(QStringLiteral("select jfje from Rebate_Card where id='01'")), QStringLiteral("10"));

    // Zero is a value like any other; "退出" stores nothing.
    WhenShown<TFdjjf_set>([](TFdjjf_set &d) {
        d.dxCurrencyEdit1()->setValue(0);
        d.Button1()->click();
    });
    levels.Button1()->click();
    EXPECT_EQ(value(QStringLiteral("select jfje from Rebate_Card where id='03'")), QStringLiteral("0"));
    // Rejecting the dialog after typing 9 leaves the stored 0.
    WhenShown<TFdjjf_set>([](TFdjjf_set &d) {
        d.dxCurrencyEdit1()->setValue(9);
        d.reject();
    });
    levels.Button1()->click();
    EXPECT_EQ(value(QStringLiteral("select jfje from Rebate_Card where id='03'")), QStringLiteral("0"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(PointsSettingsTest, ALevelSaveTheServerRefusesKeepsTheDialogOpenAndTheListAsItWas)
{
    TFdjjf levels;
    TClientDataSet &cds = levels.levels();
    ASSERT_TRUE(cds.Locate(QStringLiteral("C_R_Name"), {QStringLiteral("金卡")}));
    // The jfje column goes after the list has loaded, so only the level's save fails.
    changeFile(QStringLiteral("ALTER TABLE Rebate_Card DROP COLUMN jfje"));
    bool stayedOpen = false;
    // Whether the dialog stayed open is recorded before reject closes it, because the outer click
    // returns only once the dialog is gone.
    WhenShown<TFdjjf_set>([&stayedOpen](TFdjjf_set &d) {
        d.dxCurrencyEdit1()->setValue(7);
        d.Button1()->click();
        stayedOpen = d.isVisible() && d.result() != QDialog::Accepted;
        d.reject();
    });
    levels.Button1()->click();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("服务器返回提示！"))) << messages.texts()[0].toStdString();
    // The list's row for 金卡 still shows 10, the value it had before the refused save.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("jfje")).AsCurrency(), Currency::fromInt(10));
}

} // namespace
