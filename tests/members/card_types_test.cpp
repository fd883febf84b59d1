// The card-type window and its three editors on the offscreen platform against the real
// server: the editors' checks and generated descriptions, what the server stores, and the
// deletes the window refuses while a member uses the type.

#include "member_fixture.h"

#include "GridClicks.h"

#include "members/logic/CardTypes.h"
#include "members/ui/TFhyksz.h"
#include "members/ui/TFhyksz_hydj.h"
#include "members/ui/TFhyksz_jck.h"
#include "members/ui/TFhyksz_yhfs.h"
#include "platform/widgets/HouseGrid.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

class CardTypes : public MemberServer
{
protected:
    // Finds a spin box by its object name and sets it; the editors name their fields
    // dxCurrencyEdit1 to 3.
    static void set(QDialog &d, const char *name, double v) { d.findChild<QDoubleSpinBox *>(QString::fromLatin1(name))->setValue(v); }
    static void setName(QDialog &d, const QString &name) { d.findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(name); }
    static void save(QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("Button1"))->click(); }
    QString value(const QString &sql)
    {
        TClientDataSet cds;
        if (!Select_SQL(sql, cds) || cds.IsEmpty())
            return QStringLiteral("<none>");
        QStringList out;
        for (int i = 0; i < cds.FieldCount(); ++i)
            out << cds.Fields(i).AsString();
        return out.join(QLatin1Char('|'));
    }
};

TEST_F(CardTypes, LevelEditorChecksRateAndRangeBeforeTheServer)
{
    const struct
    {
        const char *name;
        double rate, start, end;
        QString refusal;   // empty: saved
    } cases[] = {
        {"默认", 1.00, 1.00, 1.00, {}},
        {"  ", 0.9, 0, 1, CardTypeText::RebateNameEmpty},
        {"高", 1.01, 0, 1, CardTypeText::RateOutOfRange},
        {"低", -0.01, 0, 1, CardTypeText::RateOutOfRange},
        {"反", 0.9, 500, 499.99, CardTypeText::RangeReversed},
        {"齐", 0.9, 500, 500, {}},
        {"金卡", 0.9, 0, 1, QStringLiteral("该名称已经存在！")},   // the server refuses a second 金卡
    };
    // Each case uses a new editor with a new id. The rate must lie within 0 to 1, so 1.00 is
    // accepted and 1.01 and -0.01 are refused. The range may be empty (500 to 500) but not
    // reversed.
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        messages.clear();
        TFhyksz_hydj editor(NewCardTypeId(CardKind::Rebate));
        setName(editor, name);
        set(editor, "dxCurrencyEdit1", c.rate);
        set(editor, "dxCurrencyEdit2", c.start);
        set(editor, "dxCurrencyEdit3", c.end);
        save(editor);
        // The editor is accepted exactly when the case expects no refusal.
        EXPECT_EQ(editor.result() == QDialog::Accepted, c.refusal.isEmpty()) << c.name;
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(messages.texts().join('|').contains(c.refusal)) << c.name << messages.texts().join('|').toStdString();
        }
        // The count uses the trimmed name: 1 for each saved level, and also for 金卡 because the
        // existing one stays; a blank name trims to nothing, which is counted 0.
        EXPECT_EQ(value(QStringLiteral("select count(*) from Rebate_Card where C_R_Name='%1'").arg(name.trimmed())),
                  c.refusal.isEmpty() || name == QStringLiteral("金卡") ? QStringLiteral("1") : QStringLiteral("0")) << c.name;
    }
}

TEST_F(CardTypes, StoredValueAndCountEditorsWriteTheirDescriptions)
{
    TFhyksz_yhfs deposit(NewCardTypeId(CardKind::Bank));
    setName(deposit, QStringLiteral("存款卡"));
    set(deposit, "dxCurrencyEdit1", 0);   // a factor of 0 is stored as 1
    save(deposit);
    EXPECT_EQ(deposit.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    // The description is generated from the factor with two decimals.
    EXPECT_EQ(value(QStringLiteral("select C_Class, C_Percent, C_Bz from Bank_Card where C_B_Name='存款卡'")),
              QStringLiteral("1|1|实际存入卡内金额=交费金额*1.00"));

    TFhyksz_yhfs cashBack(NewCardTypeId(CardKind::Bank));
    setName(cashBack, QStringLiteral("返现卡"));
    // RadioButton2 makes the type class 2. Threshold 200 and reward 15.5 go to C_Add and
    // C_Encouragement, and are written into the description with two decimals.
    cashBack.findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->setChecked(true);
    set(cashBack, "dxCurrencyEdit2", 200);
    set(cashBack, "dxCurrencyEdit3", 15.5);
    save(cashBack);
    EXPECT_EQ(value(QStringLiteral("select C_Class, C_Percent, C_Add, C_Encouragement, C_Bz from Bank_Card where C_B_Name='返现卡'")),
              QStringLiteral("2|1|200|15.5|单次消费满200.00元,向卡内存入15.50元"));

    // Enter on the last field saves (once).
    TFhyksz_jck count(NewCardTypeId(CardKind::Degree));
    setName(count, QStringLiteral("洗车卡"));
    set(count, "dxCurrencyEdit1", 100);
    set(count, "dxCurrencyEdit2", 10);
    // The editor is shown and activated so the key click reaches the focused field.
    count.show();
    QApplication::setActiveWindow(&count);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&count));
    auto *uses = count.findChild<QDoubleSpinBox *>(QStringLiteral("dxCurrencyEdit2"));
    uses->setFocus();
    // Return in the last field saves and accepts the editor.
    QTest::keyClick(uses, Qt::Key_Return);
    EXPECT_EQ(count.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(value(QStringLiteral("select C_Expenditure, C_Degree, C_Bz from Degree_Card where C_D_Name='洗车卡'")),
              QStringLiteral("100|10|交费100.00元，可使用10次"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();   // no second save
}

TEST_F(CardTypes, WindowAddsModifiesAndDeletesOnlyUnusedTypes)
{
    TFhyksz window;
    TClientDataSet &levels = window.dataSet(CardKind::Rebate);
    // Two levels are seeded; footer column 1 counts the rows.
    ASSERT_EQ(levels.RecordCount(), 2);
    EXPECT_EQ(window.grid(CardKind::Rebate)->footerValue(1), QStringLiteral("2"));

    WhenShown<TFhyksz_hydj>([](TFhyksz_hydj &d) {
        setName(d, QStringLiteral("铜卡"));
        set(d, "dxCurrencyEdit1", 0.98);
        save(d);
    });
    // Add opens the level editor. After the save the list holds three rows, with the cursor on the
    // new one.
    window.add(CardKind::Rebate);
    ASSERT_EQ(levels.RecordCount(), 3);
    EXPECT_EQ(levels.FieldByName(QStringLiteral("C_R_Name")).AsString(), QStringLiteral("铜卡"));

    // Modify fills the editor from the row and keeps the id; the member on it moves along.
    WhenShown<TFhyksz_hydj>([](TFhyksz_hydj &d) {
        EXPECT_EQ(d.windowTitle(), CardTypeText::RebateEdit);
        EXPECT_EQ(d.findChild<QLineEdit *>(QStringLiteral("Edit2"))->text(), QStringLiteral("铜卡"));
        setName(d, QStringLiteral("青铜卡"));
        save(d);
    });
    // Modify renames the current row. Member 2002, who holds that level, now carries the new name.
    window.modify(CardKind::Rebate);
    EXPECT_EQ(levels.FieldByName(QStringLiteral("C_R_Name")).AsString(), QStringLiteral("青铜卡"));
    EXPECT_EQ(value(QStringLiteral("select C_R_Name from Member where M_id='2002'")), QStringLiteral("青铜卡"));

    // In use by a member: refused, the row stays.
    messages.clear();
    // While a member holds the level, remove refuses before asking and keeps the row.
    window.remove(CardKind::Rebate);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("该会员等级已经有会员在使用，不能删除！")});
    EXPECT_EQ(levels.RecordCount(), 3);

    // Unused: No keeps it, Yes deletes it and only then it leaves the list.
    exec(QStringLiteral("update Member set C_R_Name='' where M_id='2002'"));
    // The confirmation answered No keeps the row; Yes deletes it from the server and then from the
    // list.
    messages.answer(Msg::Button::No);
    window.remove(CardKind::Rebate);
    EXPECT_EQ(levels.RecordCount(), 3);
    messages.answer(Msg::Button::Yes);
    window.remove(CardKind::Rebate);
    EXPECT_EQ(levels.RecordCount(), 2);
    EXPECT_EQ(value(QStringLiteral("select count(*) from Rebate_Card where C_R_Name='青铜卡'")), QStringLiteral("0"));
}

// In each of the three lists the row the user clicks is the type changed or deleted.
TEST_F(CardTypes, ModifyAndDeleteActOnTheClickedRow)
{
    // Extra types are written through changeFile so that each list has at least three rows before
    // the window loads them.
    for (const char *sql : {"insert into Rebate_Card (id,C_R_Name,C_Rebate) values ('00','铁卡',1)",
                            "insert into Bank_Card (id,C_B_Name) values ('b1','甲卡'),('b2','乙卡'),('b3','丙卡')",
                            "insert into Degree_Card (id,C_D_Name,C_Expenditure,C_Degree) values ('d1','甲次卡',10,1),('d2','乙次卡',10,1),"
                            "('d3','丙次卡',10,1)"})
        changeFile(QString::fromUtf8(sql));
    TFhyksz window;
    // Every confirmation from here on is answered Yes.
    messages.answer(Msg::Button::Yes);
    struct Case { CardKind kind; QStringList after; };
    const Case cases[] = {
        {CardKind::Rebate, {"金卡改", "银卡"}},
        {CardKind::Bank, {"乙卡改", "丙卡"}},
        {CardKind::Degree, {"乙次卡改", "丙次卡"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(CardTypeTable(c.kind).toStdString());
        TClientDataSet &ds = window.dataSet(c.kind);
        const int name = ds.FieldIndex(CardTypeNameColumn(c.kind));
        // The name of row 1 is read before anything moves, so the editor can append 改 to it.
        const QString second = ds.TextAt(1, name);
        // The cursor is put on the last row so the clicks alone choose the rows acted on: row 1 is
        // renamed, then row 0 is deleted.
        ds.Last();
        clickRow(window.grid(c.kind), 1);
        // Any dialog shown next gets the new name and is saved, whichever kind of editor the list
        // opens.
        WhenShown<QDialog>([&](QDialog &d) {
            setName(d, second + QStringLiteral("改"));
            save(d);
        });
        window.modify(c.kind);
        clickRow(window.grid(c.kind), 0);
        window.remove(c.kind);
        TClientDataSet stored;
        // The types are reloaded from the server, so the expectation checks what was stored and
        // not just the grid.
        ASSERT_TRUE(LoadCardTypes(c.kind, stored));
        QStringList names;
        for (int r = 0; r < stored.RecordCount(); ++r)
            names << stored.TextAt(r, stored.FieldIndex(CardTypeNameColumn(c.kind)));
        EXPECT_EQ(names, c.after);
    }
    // Member 1001 held the renamed level and carries its new name.
    EXPECT_EQ(value(QStringLiteral("select C_R_Name from Member where M_id='1001'")), QStringLiteral("金卡改"));
}
