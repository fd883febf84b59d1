// Operators and permissions: the tree <-> strings mapping, the editor's checks, and the
// list, the editor and the password change on the offscreen platform against the real server.

#include "GridClicks.h"
#include "ModalDialogs.h"
#include "ServerProcess.h"
#include "TillSessionTest.h"

#include "core/logic/admin/Operators.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/login/U_Login.h"
#include "core/logic/session/U_Public.h"
#include "core/ui/TF_C_Chain.h"
#include "core/ui/TF_U_User.h"
#include "core/ui/TF_User.h"
#include "core/ui/TFxgmm.h"
#include "platform/rpc/Rpc.h"
#include "platform/widgets/HouseGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWriteLocker>

namespace {

using UserPopedomTree::NodeState;

// --- the tree and the strings ---

TEST(UserPopedomTree, EveryFlagMapsToItsOwnLeafAndBack)
{
    // The area list gives each area's flag count, which sizes the leaves checked below.
    const QList<PopedomAreaInfo> &areas = PopedomAreas();
    // The five areas hold 14, 17, 9, 8 and 10 flags, as the noRights test below shows, which sums
    // to 58.
    ASSERT_EQ(PopedomFlags().size(), 58);
    for (const PopedomFlag &f : PopedomFlags()) {
        SCOPED_TRACE(f.caption.toStdString());
        QStringList strings = UserPopedomTree::noRights();
        // Area and pos are 1-based. A flag with area 2 and pos 3 sets character 2 of strings[1],
        // and every other character stays '0'.
        strings[f.area - 1][f.pos - 1] = QLatin1Char('1');

        // fromStrings gives one AreaStates per area: a leaf per flag and a tri-state for the area
        // node.
        const QList<UserPopedomTree::AreaStates> states = UserPopedomTree::fromStrings(strings);
        ASSERT_EQ(states.size(), 5);
        QList<QList<bool>> leaves;
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(states[k].leaves.size(), areas[k].flagCount);
            for (int j = 0; j < areas[k].flagCount; ++j)
                EXPECT_EQ(states[k].leaves[j], k == f.area - 1 && j == f.pos - 1);
            // A single set leaf makes only its own area PartlyChecked, because every area has more
            // than one flag. The other four areas stay Unchecked.
            EXPECT_EQ(states[k].area, k == f.area - 1 ? NodeState::PartlyChecked : NodeState::Unchecked);
            leaves << states[k].leaves;
        }
        // Joining every area's leaves and writing them back must give the exact input strings, so
        // the mapping loses nothing in either direction.
        EXPECT_EQ(UserPopedomTree::toStrings(leaves), strings);
    }
}

// Each case feeds one stored string as the fifth area, Sys_Setup with 10 flags. It then checks
// both the area node and the string the tree would save.
TEST(UserPopedomTree, StoredStringsOfAnyLength)
{
    struct Case
    {
        QString stored;
        QString saved;          // the Sys_Setup area (10 flags) as the tree saves it again
        NodeState area;
    };
    // Only '1' reads as a set flag, so "1x1-" gives leaves 1,0,1,0. A string is cut or padded to
    // the area's flag count: "111" saves as "1110000000", and 65 ones save as ten.
    const Case cases[] = {
        {QString(), QStringLiteral("0000000000"), NodeState::Unchecked},
        {QStringLiteral("1111111111"), QStringLiteral("1111111111"), NodeState::Checked},
        {QStringLiteral("0000000000"), QStringLiteral("0000000000"), NodeState::Unchecked},
        // Flags past a short string stay unchecked: the permission test refuses them.
        {QStringLiteral("111"), QStringLiteral("1110000000"), NodeState::PartlyChecked},
        {QStringLiteral("0001"), QStringLiteral("0001000000"), NodeState::PartlyChecked},
        // Characters past the area's flags are ignored (admin's 65 "1").
        {QString(65, QLatin1Char('1')), QStringLiteral("1111111111"), NodeState::Checked},
        {QStringLiteral("1x1-"), QStringLiteral("1010000000"), NodeState::PartlyChecked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // The first four areas get empty strings, so their leaves are all false.
        const auto states = UserPopedomTree::fromStrings({QString(), QString(), QString(), QString(), c.stored});
        EXPECT_EQ(states[4].area, c.area);
        QList<QList<bool>> leaves;
        for (const auto &a : states)
            leaves << a.leaves;
        const QStringList saved = UserPopedomTree::toStrings(leaves);
        EXPECT_EQ(saved[4], c.saved);
        // An empty stored M_Consume still saves at its full 14 characters. A save always writes
        // every area at full length, whatever was read.
        EXPECT_EQ(saved[0], QString(14, QLatin1Char('0')));
    }
    // Fewer than five strings: the missing areas have no rights.
    EXPECT_EQ(UserPopedomTree::toStrings({{true}}),
              QStringList({QStringLiteral("10000000000000"), QString(17, u'0'), QString(9, u'0'), QString(8, u'0'),
                           QString(10, u'0')}));
    // noRights is the all-zero set at each area's full length: 14, 17, 9, 8 and 10 characters.
    EXPECT_EQ(UserPopedomTree::noRights(),
              QStringList({QString(14, u'0'), QString(17, u'0'), QString(9, u'0'), QString(8, u'0'), QString(10, u'0')}));
}

// Checks run in a fixed order. A password mismatch is reported before an empty name, and an empty
// name before a missing branch, each with its own focus field.
TEST(OperatorEntryCheck, PasswordsThenNameThenBranch)
{
    using Field = OperatorCheck::Field;
    struct Case
    {
        const char *name, *password, *confirmation, *branch;
        Field focus;
        QString message;
    };
    // The first case has an empty name and branch too, yet the password mismatch wins. In the
    // second, " a" and "a " match once trimmed, so the blank name is the first fault. In the
    // third, a branch of one space counts as missing.
    const Case cases[] = {
        {"", "a", "b", "", Field::Password, OperatorText::PasswordsDiffer},
        {" ", " a", "a ", "总店", Field::Name, OperatorText::EmptyName},   // compared trimmed
        {"张三", "", "", " ", Field::Branch, OperatorText::NoBranch},
        {"张三", "", "", "总店", Field::None, QString()},                    // an empty password is allowed
    };
    for (const Case &c : cases) {
        OperatorEntry e;
        e.name = QString::fromUtf8(c.name);
        e.password = QString::fromUtf8(c.password);
        e.confirmation = QString::fromUtf8(c.confirmation);
        e.chainName = QString::fromUtf8(c.branch);
        // Field::None with an empty message means the entry passes.
        const OperatorCheck check = CheckOperatorEntry(e);
        EXPECT_EQ(check.focus, c.focus) << c.name << c.password;
        EXPECT_EQ(check.message, c.message) << c.name << c.password;
    }
    // The name is trimmed and a quote is doubled: " O'Neil " becomes 'O''Neil'. With an id given,
    // that operator is left out of the count, so an edit does not clash with its own name.
    EXPECT_EQ(OperatorNameCountQuery(QStringLiteral(" O'Neil "), QString()),
              QStringLiteral("select count(*) as sl from Users where U_Name='O''Neil'"));
    EXPECT_EQ(OperatorNameCountQuery(QStringLiteral("a"), QStringLiteral("101500")),
              QStringLiteral("select count(*) as sl from Users where U_Name='a' and id<>'101500'"));
}

// --- the windows against the server ---

template <typename W>
W *child(QWidget &w, const char *name)
{
    // A missing child is a non-fatal failure named after the widget, and the pointer is returned
    // as found.
    W *c = w.findChild<W *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void clearSignOn()
{
    // Czy, CzyID and every entry of Qx are cleared under the write lock from StateLock(), so no
    // sign-on carries over into the next test.
    QWriteLocker lock(&StateLock());
    Czy.clear();
    CzyID.clear();
    for (QString &s : Qx)
        s.clear();
}

// Each test runs against a server for a session opened with "secret", signed on as admin. It has a
// second branch '02' named 东门店 beside 总店.
class Operators : public TillSessionTest
{
protected:
    Operators() : TillSessionTest(QStringLiteral("secret")) {}

    void SetUp() override
    {
        TillSessionTest::SetUp();
        // When the base setup failed fatally, signing on and inserting are skipped.
        if (HasFatalFailure())
            return;
        signOn(QStringLiteral("admin"), QStringLiteral("secret"));
        // This branch is why the editor's branch list holds two entries.
        ASSERT_TRUE(Exec_SQL(QStringLiteral("insert into ChainSet (id,Chain_Name) values ('02','东门店')")));
        // Messages from the sign-on are dropped, so each test sees only its own.
        messages.clear();
    }
    void TearDown() override
    {
        TillSessionTest::TearDown();
        // The shared sign-on state is cleared after the base teardown has run.
        clearSignOn();
    }

    void signOn(const QString &name, const QString &password)
    {
        // Operators are loaded before LogIn. When the sign-on fails, the recorded messages are
        // printed with the failure.
        LoadOperators();
        ASSERT_EQ(LogIn(name, password), LoginStep::SignedOn) << messages.texts().join('|').toStdString();
    }
    // The stored password, checked by a sign-on on a connection of its own.
    bool passwordIs(const QString &name, const QString &password)
    {
        // The check opens its own client as "probe", so the test's session is left alone. It then
        // calls "czydl" with the name and password.
        Rpc::Client c;
        c.open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("probe"), ServerProcess::password());
        QCborArray p{QString(), name, QStringLiteral("probe"), 0, password};
        const qint64 r = c.call(QStringLiteral("czydl"), p).toInteger(-1);
        // Replies 0 and 5 both count as a match. Any other reply, including one that is not an
        // integer (read as -1), counts as no match.
        return r == 0 || r == 5;
    }
    // Each row becomes its fields joined by '|' in select order. A failed select is reported and
    // yields an empty list.
    QStringList column(const QString &sql)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(sql, cds)) << sql.toStdString();
        QStringList out;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            QStringList cells;
            for (int i = 0; i < cds.FieldCount(); ++i)
                cells << cds.Fields(i).AsString();
            out << cells.join(u'|');
        }
        return out;
    }
    QStringList powersOf(const QString &id)
    {
        // Without a UserPopedom row, value(0) is empty and splits into one empty string, so
        // joining the result gives an empty string.
        return column(QStringLiteral("select M_Consume,Member,Report,Goods,Sys_Setup from UserPopedom where u_id='%1'").arg(id))
            .value(0).split(u'|');
    }
    QString idOf(const QString &name)
    {
        // Yields an empty string when no operator has that name.
        return column(QStringLiteral("select id from Users where U_Name='%1'").arg(name)).value(0);
    }
    void addOperator(const QString &name, const QString &password, const QStringList &powers)
    {
        // The operator is saved straight through SaveOperator, without the editor, on branch 02
        // 东门店. The password doubles as its confirmation, and the empty id marks a new operator.
        OperatorEntry e{QString(), name, password, password, QStringLiteral("02"), QStringLiteral("东门店"), powers};
        ASSERT_TRUE(SaveOperator(e)) << messages.texts().join('|').toStdString();
    }
    static void fill(TF_U_User &d, const QString &name, const QString &password, const QString &confirmation)
    {
        // Edit1 holds the name, Edit2 the password and Edit3 its confirmation.
        child<QLineEdit>(d, "Edit1")->setText(name);
        child<QLineEdit>(d, "Edit2")->setText(password);
        child<QLineEdit>(d, "Edit3")->setText(confirmation);
    }
    // Button1 is the editor's save button.
    static void save(QDialog &d) { child<QPushButton>(d, "Button1")->click(); }
};

TEST_F(Operators, ANewOperatorSavedWithoutTheTreeHasNoRights)
{
    TF_U_User d;
    EXPECT_EQ(d.windowTitle(), OperatorText::AddCaption);
    // A new operator's dialog starts with the permission tree hidden, at the shorter height.
    EXPECT_TRUE(child<QGroupBox>(d, "GroupBox1")->isHidden());
    EXPECT_EQ(d.height(), TF_U_User::HeightWithoutTree);
    auto *branch = child<QComboBox>(d, "ComboBox1");
    // Index 0 is 总店, the default, and index 1 is the branch added in SetUp.
    ASSERT_EQ(branch->count(), 2);
    EXPECT_EQ(branch->currentText(), QStringLiteral("总店"));
    branch->setCurrentIndex(1);
    // The padded name must be stored trimmed, as the query on '张三' below shows.
    fill(d, QStringLiteral(" 张三 "), QString(), QString());
    save(d);

    EXPECT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts().isEmpty());
    const QStringList row = column(QStringLiteral("select id,U_Name,U_Pass,C_ID,C_Name from Users where U_Name='张三'"));
    ASSERT_EQ(row.size(), 1);
    const QStringList cells = row[0].split(u'|');
    EXPECT_EQ(cells[0].size(), 6) << "an hhmmss id";
    EXPECT_EQ(cells.mid(1), QStringList({QStringLiteral("张三"), QString(), QStringLiteral("02"), QStringLiteral("东门店")}))
        << "the till never reads a password";
    // Saved without opening the tree, the operator gets the full-length all-zero strings.
    EXPECT_EQ(powersOf(cells[0]), UserPopedomTree::noRights());
    // The work log records the added name and the operator who added it, here admin.
    EXPECT_EQ(column(QStringLiteral("select Content,U_Name from Log_Work where Content like '增加操作员%'")),
              QStringList(QStringLiteral("增加操作员：张三|admin")));
    // The empty password is checked by the server itself.
    EXPECT_TRUE(passwordIs(QStringLiteral("张三"), QString()));
}

TEST_F(Operators, TheEditorChecksBeforeSaving)
{
    // An existing operator lets the duplicate-name case fail on the editor's name check.
    addOperator(QStringLiteral("李四"), QStringLiteral("p"), UserPopedomTree::noRights());
    messages.clear();
    struct Case
    {
        QString name, password, confirmation, message;
        const char *focus;
    };
    // Each case leaves the dialog open with one message and focus on the field at fault. Admin's
    // own name also counts as taken.
    const Case cases[] = {
        {QStringLiteral("王五"), QStringLiteral("a"), QStringLiteral("b"), OperatorText::PasswordsDiffer, "Edit2"},
        {QStringLiteral("  "), QStringLiteral("a"), QStringLiteral("a"), OperatorText::EmptyName, "Edit1"},
        {QStringLiteral("李四"), QString(), QString(), OperatorText::NameUsed, "Edit1"},
        {QStringLiteral("admin"), QString(), QString(), OperatorText::NameUsed, "Edit1"},
    };
    for (const Case &c : cases) {
        TF_U_User d;
        d.show();
        // The dialog is shown and made active, so focusWidget reports where the editor put the
        // focus.
        QApplication::setActiveWindow(&d);
        fill(d, c.name, c.password, c.confirmation);
        save(d);
        EXPECT_EQ(messages.texts(), QStringList(c.message)) << c.name.toStdString();
        EXPECT_EQ(d.result(), QDialog::Rejected) << "stays open";
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(d, c.focus)) << c.name.toStdString();
        messages.clear();
    }
    // Only admin and the operator from the start remain, so no refused case wrote a row.
    EXPECT_EQ(column(QStringLiteral("select U_Name from Users order by U_Name")),
              QStringList({QStringLiteral("admin"), QStringLiteral("李四")}));
}

TEST_F(Operators, EnterWalksTheEditorToSaveAndPressesIt)
{
    TF_U_User d;
    d.show();
    QApplication::setActiveWindow(&d);
    // Key clicks and focus checks need the window to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // name -> password -> confirmation -> 保存
    const std::pair<const char *, QString> fields[] = {
        {"Edit1", QStringLiteral("赵六")}, {"Edit2", QStringLiteral("pw")}, {"Edit3", QStringLiteral("pw")}};
    child<QLineEdit>(d, "Edit1")->setFocus();
    for (const auto &[field, text] : fields) {
        auto *edit = child<QLineEdit>(d, field);
        ASSERT_EQ(QApplication::focusWidget(), edit) << field;
        edit->setText(text);
        // Return in each field moves the focus on to the next one.
        QTest::keyClick(edit, Qt::Key_Return);
    }
    auto *saveButton = child<QPushButton>(d, "Button1");
    ASSERT_EQ(QApplication::focusWidget(), saveButton);
    // Reaching the save button by Return must not press it.
    EXPECT_TRUE(d.isVisible()) << "moving to 保存 saves nothing";
    EXPECT_TRUE(column(QStringLiteral("select id from Users where U_Name='赵六'")).isEmpty());
    // Only Return on the focused save button saves the operator.
    QTest::keyClick(saveButton, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(passwordIs(QStringLiteral("赵六"), QStringLiteral("pw")));
}

TEST_F(Operators, EditingShowsNoPasswordAndKeepsItWhenLeftEmpty)
{
    // A short stored string, as an older version wrote it.
    addOperator(QStringLiteral("李四"), QStringLiteral("p4"), {QStringLiteral("101"), QString(), QString(), QString(), QStringLiteral("0001")});
    // The M_Consume column is written straight on the server. The row then holds the
    // three-character "101", however SaveOperator stored it.
    ASSERT_TRUE(server.changeFile(QStringLiteral("update UserPopedom set M_Consume='101' where u_id='%1'").arg(idOf(QStringLiteral("李四")))));
    const QString id = idOf(QStringLiteral("李四"));
    messages.clear();

    TF_User list;
    // Two rows: admin and 李四.
    ASSERT_EQ(list.users().RecordCount(), 2);
    ASSERT_TRUE(list.users().Locate(QStringLiteral("id"), {id}));
    // RecNo is 1-based and grid rows 0-based, so the current grid row is set to the located
    // record.
    list.DBGridEh1()->setCurrentIndex(list.DBGridEh1()->model()->index(list.users().RecNo() - 1, 0));

    QString seen;
    // The lambda runs once Button2Click shows the editor. It records what the editor shows,
    // changes the tree and saves, which closes the dialog.
    WhenShown<TF_U_User>([&](TF_U_User &d) {
        QStringList s{d.windowTitle(), d.UserID, child<QLineEdit>(d, "Edit1")->text(),
                      child<QLineEdit>(d, "Edit2")->text(), child<QLineEdit>(d, "Edit3")->text(),
                      child<QLineEdit>(d, "Edit2")->placeholderText(), child<QComboBox>(d, "ComboBox1")->currentText()};
        QTreeWidget *tree = d.RzCheckTree1();
        QTreeWidgetItem *consume = tree->topLevelItem(0);
        // Check states read as numbers: 0 unchecked, 1 partly, 2 checked. From "101", leaves 0 and
        // 2 are checked, leaf 1 is not, and leaf 13 lies past the string, so the area is partly
        // checked.
        s << QString::number(consume->checkState(0)) << QString::number(consume->child(0)->checkState(0))
          << QString::number(consume->child(1)->checkState(0)) << QString::number(consume->child(2)->checkState(0))
          << QString::number(consume->child(13)->checkState(0));
        seen = s.join(u'|');
        // Checking the settings area checks all its flags.
        child<QCheckBox>(d, "CheckBox1")->setChecked(true);
        EXPECT_EQ(d.height(), TF_U_User::HeightWithTree);
        // Top-level item 4 is the Sys_Setup area, so checking it sets all ten of its flags. The
        // stored "0001" is replaced.
        tree->topLevelItem(4)->setCheckState(0, Qt::Checked);
        save(d);
    });
    list.Button2Click();

    // Both password fields open empty, and the name, id and branch come from the selected row.
    EXPECT_EQ(seen, QStringList({OperatorText::EditCaption, id, QStringLiteral("李四"), QString(), QString(),
                                 QStringLiteral("不修改请留空"), QStringLiteral("东门店"), QStringLiteral("1"),
                                 QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("0")})
                        .join(u'|'));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // The short "101" saves padded to 14 characters, and Sys_Setup saves as ten ones.
    EXPECT_EQ(powersOf(id), QStringList({QStringLiteral("10100000000000"), QString(17, u'0'), QString(9, u'0'),
                                         QString(8, u'0'), QString(10, u'1')}))
        << "saved at full length";
    // Both password fields were left empty, so the stored password is kept.
    EXPECT_TRUE(passwordIs(QStringLiteral("李四"), QStringLiteral("p4")));
    EXPECT_EQ(list.users().FieldByName(QStringLiteral("id")).AsString(), id) << "back on the edited row";
}

TEST_F(Operators, AdminsNameIsFixedInTheEditor)
{
    TF_U_User d;
    // setEditing opens the editor on admin's row without going through the list.
    d.setEditing(QStringLiteral("01"), QStringLiteral("admin"), QStringLiteral("总店"), {});
    // Admin's name cannot be edited, and there is no tree to change admin's rights.
    EXPECT_FALSE(child<QLineEdit>(d, "Edit1")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(d, "CheckBox1")->isHidden());
    fill(d, QStringLiteral("admin"), QStringLiteral("new"), QStringLiteral("new"));
    save(d);
    EXPECT_EQ(d.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    // Admin's password can still be changed through the editor.
    EXPECT_TRUE(passwordIs(QStringLiteral("admin"), QStringLiteral("new")));
}

TEST_F(Operators, ANewBranchFromTheEditorIsTheOperatorsBranch)
{
    TF_U_User d;
    // Button3 opens the branch dialog. The lambda fills a padded code and name, then saves.
    WhenShown<TF_C_Chain>([](TF_C_Chain &c) {
        c.Edit1->setText(QStringLiteral(" 03 "));
        c.Edit2->setText(QStringLiteral(" 西门店 "));
        child<QPushButton>(c, "Button1")->click();
    });
    child<QPushButton>(d, "Button3")->click();
    // The new branch is added to the list and selected.
    EXPECT_EQ(child<QComboBox>(d, "ComboBox1")->currentText(), QStringLiteral("西门店"));
    fill(d, QStringLiteral("赵六"), QString(), QString());
    save(d);
    // The branch code and name are stored trimmed.
    EXPECT_EQ(column(QStringLiteral("select C_ID,C_Name from Users where U_Name='赵六'")),
              QStringList(QStringLiteral("03|西门店")));
}

TEST_F(Operators, ABranchTheServerRefusedIsNotOffered)
{
    // Dropping a column on the server makes the branch insert fail.
    ASSERT_TRUE(server.changeFile(QStringLiteral("ALTER TABLE ChainSet DROP COLUMN Chain_Address")));
    TF_U_User d;
    auto *branches = child<QComboBox>(d, "ComboBox1");
    const int listed = branches->count();
    const QString before = branches->currentText();
    WhenShown<TF_C_Chain>([](TF_C_Chain &c) {
        c.Edit1->setText(QStringLiteral("03"));
        c.Edit2->setText(QStringLiteral("西门店"));
        child<QPushButton>(c, "Button1")->click();
    });
    child<QPushButton>(d, "Button3")->click();
    // The single message carries the server's refusal with its prefix.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().at(0).startsWith(QStringLiteral("服务器返回提示！")));
    // A refused branch is not added to the list, and the selection does not move.
    EXPECT_EQ(branches->count(), listed);
    EXPECT_EQ(branches->findText(QStringLiteral("西门店")), -1);
    EXPECT_EQ(branches->currentText(), before);
}

// The list reloaded after an add or an edit may fail to read: it is left empty, and going
// to the new or edited row is skipped.
TEST_F(Operators, AFailedReloadAfterSavingLeavesTheListEmpty)
{
    TF_User list;
    // At first only admin is listed.
    ASSERT_EQ(list.users().RecordCount(), 1);
    // After the dialog saves, the Users table is renamed away, so the list's reload right after
    // the save fails.
    const auto saveThenHideTheTable = [this](const QString &name) {
        WhenShown<TF_U_User>([this, name](TF_U_User &d) {
            fill(d, name, QString(), QString());
            save(d);
            ASSERT_TRUE(server.changeFile(QStringLiteral("ALTER TABLE Users RENAME TO Users_away")));
        });
    };
    saveThenHideTheTable(QStringLiteral("赵六"));
    // The failed reload raises nothing out of Button1Click and leaves the dataset closed.
    EXPECT_NO_THROW(list.Button1Click());
    EXPECT_FALSE(list.users().Active());
    // The table is renamed back, so the fixture and the next steps see it.
    ASSERT_TRUE(server.changeFile(QStringLiteral("ALTER TABLE Users_away RENAME TO Users")));

    // Back with the rows: edit one and lose the table again.
    TF_User again;
    // The new window lists admin and the operator added above.
    ASSERT_EQ(again.users().RecordCount(), 2);
    ASSERT_TRUE(again.users().Locate(QStringLiteral("U_Name"), {QStringLiteral("赵六")}));
    again.DBGridEh1()->setCurrentIndex(again.DBGridEh1()->model()->index(again.users().RecNo() - 1, 0));
    // This time the editor renames 赵六 to 赵七 before the table is hidden.
    saveThenHideTheTable(QStringLiteral("赵七"));
    EXPECT_NO_THROW(again.Button2Click());
    EXPECT_FALSE(again.users().Active());
    ASSERT_TRUE(server.changeFile(QStringLiteral("ALTER TABLE Users_away RENAME TO Users")));
    // The edit reached the server even though the list could not reload.
    EXPECT_EQ(idOf(QStringLiteral("赵七")).isEmpty(), false) << "the edit was saved";
}

TEST_F(Operators, DeletingAsksAndNeverDeletesAdmin)
{
    addOperator(QStringLiteral("李四"), QString(), UserPopedomTree::noRights());
    const QString id = idOf(QStringLiteral("李四"));
    TF_User list;
    messages.clear();

    // With admin current, deleting is refused with a message before any question is asked.
    ASSERT_TRUE(list.users().Locate(QStringLiteral("U_Name"), {QStringLiteral("admin")}));
    list.Button3Click();
    EXPECT_EQ(messages.texts(), QStringList(OperatorText::AdminNotDeleted)) << "refused before the question";
    messages.clear();

    ASSERT_TRUE(list.users().Locate(QStringLiteral("id"), {id}));
    // The next question is answered No. It must be the single confirm box, with No as its default
    // button, and nothing is deleted.
    messages.answer(Msg::Button::No);
    list.Button3Click();
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].text, OperatorText::ConfirmDelete);
    EXPECT_EQ(messages.boxes()[0].defaultButton, Msg::Button::No);
    EXPECT_EQ(list.users().RecordCount(), 2);
    messages.clear();

    // Answered Yes, the operator is deleted.
    messages.answer(Msg::Button::Yes);
    list.Button3Click();
    // The confirm question is the only recorded text.
    EXPECT_EQ(messages.texts(), QStringList(OperatorText::ConfirmDelete));
    EXPECT_EQ(list.users().RecordCount(), 1);
    EXPECT_TRUE(idOf(QStringLiteral("李四")).isEmpty());
    // The operator's permission row goes with it, so powersOf comes back empty.
    EXPECT_TRUE(powersOf(id).join(QString()).isEmpty());
}

// The operator the user clicks is the one edited or deleted, not the one current before.
TEST_F(Operators, EditAndDeleteActOnTheClickedRow)
{
    addOperator(QStringLiteral("李四"), QString(), UserPopedomTree::noRights());
    addOperator(QStringLiteral("王五"), QString(), UserPopedomTree::noRights());
    TF_User list;
    TClientDataSet &users = list.users();
    // TextAt reads each row's U_Name without moving the current record.
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < users.RecordCount(); ++r)
            out << users.TextAt(r, users.FieldIndex(QStringLiteral("U_Name")));
        return out;
    };
    const int row = int(names().indexOf(QStringLiteral("李四")));
    ASSERT_GE(row, 0);
    // The current row before the click is another one, and the chosen one is not the last.
    ASSERT_TRUE(users.Locate(QStringLiteral("U_Name"), {row == users.RecordCount() - 1 ? QStringLiteral("admin")
                                                                                      : QStringLiteral("王五")}));
    // clickRow clicks 李四's row in the grid, so the edit must follow the click, not the earlier
    // current record.
    clickRow(list.DBGridEh1(), row);
    QString opened;
    WhenShown<TF_U_User>([&](TF_U_User &d) {
        opened = child<QLineEdit>(d, "Edit1")->text();
        child<QLineEdit>(d, "Edit1")->setText(QStringLiteral("李四改"));
        save(d);
    });
    list.Button2Click();
    EXPECT_EQ(opened, QStringLiteral("李四"));
    // The clicked operator was renamed, and the other one was left alone.
    EXPECT_FALSE(idOf(QStringLiteral("李四改")).isEmpty());
    EXPECT_FALSE(idOf(QStringLiteral("王五")).isEmpty());

    // The rename may move the row, so its index is looked up again. Admin is made current before
    // the click.
    const int renamed = int(names().indexOf(QStringLiteral("李四改")));
    users.Locate(QStringLiteral("U_Name"), {QStringLiteral("admin")});
    clickRow(list.DBGridEh1(), renamed);
    messages.answer(Msg::Button::Yes);
    list.Button3Click();
    EXPECT_TRUE(idOf(QStringLiteral("李四改")).isEmpty());
    QStringList left = names();
    left.sort();
    // Only the clicked operator was deleted.
    EXPECT_EQ(left, (QStringList{QStringLiteral("admin"), QStringLiteral("王五")}));
}

TEST_F(Operators, TheServerRefusesAnOperatorWithoutTheRight)
{
    // The clerk gets the all-zero permission strings.
    QStringList clerk = UserPopedomTree::noRights();
    addOperator(QStringLiteral("clerk"), QStringLiteral("c"), clerk);
    addOperator(QStringLiteral("李四"), QString(), clerk);
    // Signing on as clerk makes every later server call run without any rights.
    signOn(QStringLiteral("clerk"), QStringLiteral("c"));
    messages.clear();

    // The list opens whoever asks; the server decides.
    TF_User list;
    ASSERT_TRUE(list.users().Locate(QStringLiteral("U_Name"), {QStringLiteral("李四")}));
    list.Button3Click();
    // The client still asks the question. The server then refuses, and its message is shown with
    // the prefix.
    EXPECT_EQ(messages.texts(), QStringList({OperatorText::ConfirmDelete, QStringLiteral("服务器返回提示！您没有权限操作该功能！")}));
    EXPECT_EQ(list.users().RecordCount(), 3) << "the list is not changed";
    messages.clear();

    TF_U_User d;
    // The clerk tries to change admin's password through the editor.
    d.setEditing(QStringLiteral("01"), QStringLiteral("admin"), QStringLiteral("总店"), {});
    fill(d, QStringLiteral("admin"), QStringLiteral("mine"), QStringLiteral("mine"));
    save(d);
    EXPECT_EQ(messages.texts(), QStringList(QStringLiteral("服务器返回提示！您没有权限操作该功能！")));
    EXPECT_EQ(d.result(), QDialog::Rejected) << "stays open";
    // After the refusal, admin's password is still the fixture's "secret".
    EXPECT_TRUE(passwordIs(QStringLiteral("admin"), QStringLiteral("secret")));
}

TEST_F(Operators, ThePasswordDialogAsksTheServer)
{
    // The operator signs on himself, so the password dialog changes his own password.
    addOperator(QStringLiteral("李四"), QStringLiteral("old"), UserPopedomTree::noRights());
    signOn(QStringLiteral("李四"), QStringLiteral("old"));
    messages.clear();

    struct Case
    {
        QString oldPassword, newPassword, confirmation, message;
        const char *focus;
    };
    // A wrong old password is checked on the server. The new passwords are compared untrimmed, so
    // "n" and "n " differ.
    const Case cases[] = {
        {QStringLiteral("wrong"), QStringLiteral("n"), QStringLiteral("n"), OperatorText::OldPasswordWrong, "Edit1"},
        // A wrong old password is named first, even when the new ones disagree too.
        {QStringLiteral("wrong"), QStringLiteral("n"), QStringLiteral("m"), OperatorText::OldPasswordWrong, "Edit1"},
        {QStringLiteral("old"), QStringLiteral("n"), QStringLiteral("n "), OperatorText::NewPasswordsDiffer, "Edit2"},
    };
    for (const Case &c : cases) {
        TFxgmm d;
        d.show();
        QApplication::setActiveWindow(&d);
        child<QLineEdit>(d, "Edit1")->setText(c.oldPassword);
        child<QLineEdit>(d, "Edit2")->setText(c.newPassword);
        child<QLineEdit>(d, "Edit3")->setText(c.confirmation);
        // Return in the confirmation field submits the dialog.
        QTest::keyClick(child<QLineEdit>(d, "Edit3"), Qt::Key_Return);
        EXPECT_EQ(messages.texts(), QStringList(c.message)) << c.oldPassword.toStdString();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_TRUE(passwordIs(QStringLiteral("李四"), QStringLiteral("old")));
        auto *focus = child<QLineEdit>(d, c.focus);
        EXPECT_EQ(QApplication::focusWidget(), focus);
        // The field at fault gets the focus with all its text selected, so typing replaces it.
        EXPECT_EQ(focus->selectedText(), focus->text());
        messages.clear();
    }

    TFxgmm d;
    // Label5 is given the signed-on name Czy before the dialog is shown.
    d.Label5->setText(Czy);
    d.show();
    QApplication::setActiveWindow(&d);
    // The old password " old " is trimmed, but the new " new" keeps its leading space, as the
    // check on " new" below shows.
    child<QLineEdit>(d, "Edit1")->setText(QStringLiteral(" old "));   // the old one is trimmed
    child<QLineEdit>(d, "Edit2")->setText(QStringLiteral(" new"));
    child<QLineEdit>(d, "Edit3")->setText(QStringLiteral(" new"));
    // F5 submits the dialog.
    QTest::keyClick(&d, Qt::Key_F5);
    EXPECT_EQ(messages.texts(), QStringList(OperatorText::PasswordChanged));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(passwordIs(QStringLiteral("李四"), QStringLiteral(" new")));
    // The old password no longer matches.
    EXPECT_FALSE(passwordIs(QStringLiteral("李四"), QStringLiteral("old")));
}

TEST_F(Operators, AFailedPasswordChangeNeverSaysItSucceeded)
{
    TFxgmm d;
    child<QLineEdit>(d, "Edit1")->setText(QStringLiteral("secret"));
    // The server is stopped before submitting, so the change cannot reach it.
    server.kill();
    child<QPushButton>(d, "Button1")->click();
    ASSERT_FALSE(messages.texts().isEmpty());
    // Earlier messages may come from the failed call, but the last one must say the change failed.
    EXPECT_EQ(messages.texts().last(), OperatorText::PasswordFailed);
    EXPECT_FALSE(messages.texts().contains(OperatorText::PasswordChanged));
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

} // namespace
