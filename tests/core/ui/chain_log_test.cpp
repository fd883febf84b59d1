// Branches, the operation log and the database upgrade window: the decisions as plain
// functions, then the windows on the offscreen platform against the real server.

#include "admin_session.h"

#include "core/logic/login/Popedom.h"
#include "core/ui/TF_C_Chain.h"
#include "core/ui/TF_Chain.h"
#include "core/ui/TF_SET_UpdateDB.h"
#include "core/ui/TFckrz.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// --- the decisions ---

TEST(ChainEntryChecks, NumberFirstThenName)
{
    EXPECT_EQ(CheckChainEntry({QStringLiteral("  "), QStringLiteral("x")}).focus, ChainCheck::Field::Number);
    EXPECT_EQ(CheckChainEntry({QStringLiteral("  "), QString()}).message, QStringLiteral("分店编号不能为空，请重新输入！"));
    const ChainCheck name = CheckChainEntry({QStringLiteral("02"), QStringLiteral(" ")});
    EXPECT_EQ(name.focus, ChainCheck::Field::Name);
    EXPECT_EQ(name.message, QStringLiteral("分店名称不能为空，请重新输入！"));
    EXPECT_EQ(CheckChainEntry({QStringLiteral("02"), QStringLiteral("东店")}).focus, ChainCheck::Field::None);
}

TEST(LogRange, AMidnightToBoundMeansTheWholeDay)
{
    const QDate day(2026, 3, 20);
    struct Case { QTime time; QString from, to; };
    const Case cases[] = {
        {QTime(0, 0), QStringLiteral("2026-03-20"), QStringLiteral("2026-03-20 23:59:59")},
        {QTime(9, 5, 7), QStringLiteral("2026-03-20 09:05:07"), QStringLiteral("2026-03-20 09:05:07")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LogFromText(QDateTime(day, c.time)), c.from);
        EXPECT_EQ(LogToText(QDateTime(day, c.time)), c.to);
    }
    EXPECT_EQ(LogQuery(QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(0, 0)), QStringLiteral(" it's ")),
              QStringLiteral("select id,Log_Time,Content,U_Name from Log_Work where Log_Time between '2026-03-20' and "
                             "'2026-03-20 23:59:59' and Content like '%it''s%' order by Log_Time desc"));
}

// --- the windows against the server ---

template <typename W>
W *child(QWidget &parent, const char *name)
{
    W *w = parent.findChild<W *>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

class Branches : public AdminSession
{
protected:
    static void fill(TF_C_Chain &d, const ChainEntry &e)
    {
        if (d.Edit1->isEnabled())
            d.Edit1->setText(e.id);
        d.Edit2->setText(e.name);
        d.Edit3->setText(e.tel);
        d.Edit4->setText(e.address);
    }
    static void save(TF_C_Chain &d) { child<QPushButton>(d, "Button1")->click(); }
    static QString current(TF_Chain &list) { return list.chains().FieldByName(QStringLiteral("id")).AsString(); }
};

TEST_F(Branches, ANumberInUseIsRefusedBeforeAnythingIsWritten)
{
    TF_C_Chain d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("添加分店"));
    fill(d, {QStringLiteral(" 01 "), QStringLiteral("另一家"), QString(), QString()});
    save(d);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("分店编号已经存在，请重新输入！")});
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_FALSE(d.written());
    EXPECT_EQ(count(QStringLiteral("ChainSet")), 1);
    EXPECT_EQ(value(QStringLiteral("select Chain_Name from ChainSet where id='01'")), QStringLiteral("总店"));

    messages.clear();
    fill(d, {QStringLiteral(" 02 "), QStringLiteral(" 东店 "), QStringLiteral(" 555 "), QStringLiteral("东街'3号")});
    save(d);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_TRUE(d.written());
    EXPECT_EQ(count(QStringLiteral("ChainSet"),
                    QStringLiteral("id='02' and Chain_Name='东店' and Chain_TEL='555' and Chain_Address='东街''3号'")),
              1);
}

// A write the server refuses is reported; the editor closes all the same (the list reloads)
// but says that nothing was written.
TEST_F(Branches, ARefusedWriteClosesTheEditorUnwritten)
{
    server.changeFile(QStringLiteral("ALTER TABLE ChainSet DROP COLUMN Chain_Address"));
    TF_C_Chain d;
    fill(d, {QStringLiteral("02"), QStringLiteral("东店"), QString(), QString()});
    save(d);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().at(0).startsWith(QStringLiteral("服务器返回提示！"))) << messages.texts().at(0).toStdString();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_FALSE(d.written());
    EXPECT_EQ(count(QStringLiteral("ChainSet")), 1);
}

TEST_F(Branches, EditingKeepsTheNumber)
{
    exec(QStringLiteral("insert into ChainSet (id,Chain_Name) values ('02','东店')"));
    TF_Chain list;
    ASSERT_EQ(list.chains().RecordCount(), 2);
    list.chains().Locate(QStringLiteral("id"), {QStringLiteral("02")});
    bool numberLocked = false;
    list.setEditorRunner([&](TF_C_Chain &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("修改分店"));
        EXPECT_EQ(d.Edit2->text(), QStringLiteral("东店"));
        numberLocked = !d.Edit1->isEnabled();
        fill(d, {QString(), QStringLiteral("东门店"), QStringLiteral("888"), QStringLiteral("东街")});
        save(d);
        return d.result();
    });
    child<QPushButton>(list, "Button2")->click();
    EXPECT_TRUE(numberLocked);
    EXPECT_EQ(count(QStringLiteral("ChainSet")), 2);
    EXPECT_EQ(count(QStringLiteral("ChainSet"), QStringLiteral("id='02' and Chain_Name='东门店' and Chain_TEL='888'")), 1);
    EXPECT_EQ(current(list), QStringLiteral("02")) << "back on the edited branch after the reload";
    EXPECT_EQ(list.chains().FieldByName(QStringLiteral("Chain_Name")).AsString(), QStringLiteral("东门店"));
}

TEST_F(Branches, AddGoesToTheNewRowAndDeleteAsksFirst)
{
    exec(QStringLiteral("insert into Member (M_id,M_Name,C_Name) values ('M1','x','东店')"));
    TF_Chain list;
    EXPECT_EQ(list.DBGridEh1()->footerValue(0), QStringLiteral("记录数："));
    list.setEditorRunner([](TF_C_Chain &d) {
        fill(d, {QStringLiteral("09"), QStringLiteral("东店"), QString(), QString()});
        save(d);
        return d.result();
    });
    child<QPushButton>(list, "Button1")->click();
    ASSERT_EQ(list.chains().RecordCount(), 2);
    EXPECT_EQ(list.chains().RecNo(), 2);
    EXPECT_EQ(current(list), QStringLiteral("09"));

    messages.answer(Msg::Button::No);
    child<QPushButton>(list, "Button3")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("是否要删除该分店信息?")});
    EXPECT_EQ(messages.boxes()[0].defaultButton, Msg::Button::No);
    EXPECT_EQ(count(QStringLiteral("ChainSet")), 2);

    messages.answer(Msg::Button::Yes);
    child<QPushButton>(list, "Button3")->click();
    EXPECT_EQ(count(QStringLiteral("ChainSet"), QStringLiteral("id='09'")), 0);
    EXPECT_EQ(list.chains().RecordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='M1' and C_Name='东店'")), 1) << "members keep the name";
}

// The server keeps a branch that a bill names: the list shows why and keeps the row.
TEST_F(Branches, ABranchInUseStaysInTheList)
{
    exec(QStringLiteral("insert into ChainSet (id,Chain_Name) values ('02','东店')"));
    exec(QStringLiteral("insert into M_Consume (Consume_id,M_id,C_Name) values ('C1','88888888','东店')"));
    TF_Chain list;
    ASSERT_TRUE(list.chains().Locate(QStringLiteral("id"), {QStringLiteral("02")}));
    messages.answer(Msg::Button::Yes);
    child<QPushButton>(list, "Button3")->click();
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join('|').toStdString();
    EXPECT_EQ(messages.texts()[1], QStringLiteral("服务器返回提示！分店“东店”已经有操作员或单据在使用，不能被删除！"));
    EXPECT_EQ(list.chains().RecordCount(), 2);
    EXPECT_EQ(count(QStringLiteral("ChainSet"), QStringLiteral("id='02'")), 1);
}

class OperationLog : public AdminSession
{
protected:
    void SetUp() override
    {
        AdminSession::SetUp();
        m_notice = SetPopedomNoticeHook([this] { ++notices; });
        changeFile(QStringLiteral("delete from Log_Work"));
    }
    void TearDown() override
    {
        SetPopedomNoticeHook(m_notice);
        AdminSession::TearDown();
    }
    // The log is the server's: its rows are written on the file.
    void addLog(const QString &time, const QString &content)
    {
        changeFile(QStringLiteral("insert into Log_Work (Log_Time,Content,U_Name) values (%1,%2,'admin')")
                       .arg(QuotedStr(time), QuotedStr(content)));
    }
    static QStringList contents(TFckrz &d)
    {
        QStringList out;
        TClientDataSet &log = d.log();
        if (!log.Active())
            return out;
        for (log.First(); !log.Eof(); log.Next())
            out << log.FieldByName(QStringLiteral("Content")).AsString();
        return out;
    }
    int notices = 0;

private:
    PopedomNoticeHook m_notice;
};

TEST_F(OperationLog, TheQueryTakesTheWholeEndDayAndTheText)
{
    const QDate today = QDate::currentDate();
    auto at = [](const QDate &d, const char *time) { return TextFormat::dateText(d) + u' ' + QLatin1String(time); };
    addLog(at(today.addMonths(-1).addDays(-1), "23:59:59"), QStringLiteral("too early"));
    addLog(at(today.addMonths(-1), "00:00:00"), QStringLiteral("first day"));
    addLog(at(today, "15:30:00"), QStringLiteral("last day afternoon"));
    addLog(at(today, "23:59:59"), QStringLiteral("last day's end"));
    addLog(at(today.addDays(1), "00:00:00"), QStringLiteral("too late"));

    TFckrz d;
    EXPECT_TRUE(d.log().IsEmpty()) << "empty until 查询";
    EXPECT_GT(d.DBGridEh1()->model()->columnCount(), 0) << "titles before 查询";
    EXPECT_EQ(d.DateTimePicker1()->date(), today.addMonths(-1));
    EXPECT_EQ(d.DateTimePicker2()->date(), today);
    child<QPushButton>(d, "Button1")->click();
    EXPECT_EQ(contents(d), (QStringList{QStringLiteral("last day's end"), QStringLiteral("last day afternoon"),
                                        QStringLiteral("first day")}));

    d.Edit1()->setText(QStringLiteral(" day's "));
    child<QPushButton>(d, "Button1")->click();
    EXPECT_EQ(contents(d), QStringList{QStringLiteral("last day's end")});
    EXPECT_EQ(d.Edit1()->selectedText(), d.Edit1()->text());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(OperationLog, ClearingNeedsRowsThePermissionAndYes)
{
    addLog(TextFormat::dateText(QDate::currentDate()) + QStringLiteral(" 10:00:00"), QStringLiteral("row"));
    TFckrz d;
    actAs(QStringLiteral("Cashier"), QStringLiteral("1111101111"));
    child<QPushButton>(d, "Button2")->click();
    EXPECT_EQ(notices, 0) << "an empty list does nothing, not even the permission test";
    EXPECT_TRUE(messages.texts().isEmpty());

    child<QPushButton>(d, "Button1")->click();
    child<QPushButton>(d, "Button2")->click();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("Log_Work")), 1);

    actAs(QStringLiteral("Cashier"), QStringLiteral("1111111111"));
    messages.answer(Msg::Button::No);
    child<QPushButton>(d, "Button2")->click();
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));
    EXPECT_EQ(messages.boxes()[0].defaultButton, Msg::Button::No);
    EXPECT_EQ(count(QStringLiteral("Log_Work")), 1);

    messages.clear();
    messages.answer(Msg::Button::Yes);
    child<QPushButton>(d, "Button2")->click();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("将删除所有日志，删除后不可恢复，确认删除吗？"), QStringLiteral("日志删除成功！")}));
    EXPECT_EQ(count(QStringLiteral("Log_Work")), 1) << "only the row that says who emptied it";
    EXPECT_EQ(count(QStringLiteral("Log_Work"), QStringLiteral("Content='清空操作日志' and U_Name='admin'")), 1);
    EXPECT_FALSE(d.log().Active());
}

class DatabaseUpgrade : public AdminSession
{
};

TEST_F(DatabaseUpgrade, DoneOrTheServersMessage)
{
    TF_SET_UpdateDB d;
    d.show();
    child<QPushButton>(d, "Button1")->click();
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("升级数据库完成！"));
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统信息"));

    // A table whose rows cannot be kept by the upgrade: the server refuses.
    changeFile(QStringLiteral("drop table Child_Member"));
    changeFile(QStringLiteral("create table Child_Member (M_ID varchar(50))"));
    exec(QStringLiteral("insert into Child_Member (M_ID) values ('M1')"));
    messages.clear();
    child<QPushButton>(d, "Button1")->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("服务器返回提示！"))) << messages.texts()[0].toStdString();
    EXPECT_GT(messages.texts()[0].size(), QStringLiteral("服务器返回提示！").size()) << "with the server's reason";
    EXPECT_TRUE(d.isVisible()) << "the window stays open";
}

} // namespace
