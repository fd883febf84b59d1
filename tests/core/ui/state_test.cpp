// The start-up load of the system parameters against the real server, and the permission
// test with its notice.

#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/login/U_Login.h"
#include "core/logic/session/U_Public.h"
#include "core/ui/TF_Popedom.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextFormat.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// Builds a date column value relative to the day the test runs, so the fixtures never go stale;
// day(-1) is yesterday and day(1) is tomorrow.
QString day(int offset) { return TextFormat::dateText(QDate::currentDate().addDays(offset)); }

// Every field back to its value before the first load and sign-on.
void ResetState()
{
    // All fields are cleared under one write lock, so a reader holding the read lock sees either
    // the old set or the cleared set, never a mix.
    QWriteLocker lock(&StateLock());
    Czy.clear();
    for (QString &q : Qx)
        q.clear();
    Use_ID = Everyday = BlurQuery = Only_Brush = Int_Consume = ModMoney = AddConsume = Clear_Member = Telephone =
        MinusStock = SMS_TX = Diploid = Djq_jf = false;
    Birthday = Decimal_Digits = Integral = jckxz = M_Integral = Integral_Mod = 0;
    // A default Currency is the zero amount that the switched-off test compares against.
    IntegralMoney = Currency();
    SelectTJ.clear();
    SQL_Member.clear();
    CashierSearchPrompt.clear();
    ICStatusText.clear();
}

// Each test gets a fresh temporary folder, a started server and an open till session, and the
// globals are reset on both sides so no test sees another's loaded values.
class StateLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The program and data folders are both the temporary folder, so the files and the Picture
        // folder that Load_Xtcs creates land where the tests and ExpectNothingLoaded look for
        // them.
        SetProgramFolder(folder.path());
        SetDataFolder(folder.path());
        ResetState();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(OpenTillSession(server));
    }
    void TearDown() override
    {
        // The session is closed before the folders are cleared. SetFaceStartup({}) drops the
        // counting hook that the face-unit test installs.
        CloseTillSession();
        SetFaceStartup({});
        SetProgramFolder(QString());
        SetDataFolder(QString());
        ResetState();
    }

    // The start-up runs before any operator signs on: the rows it reads are written, and what
    // it did is read, on the file.
    void exec(const QString &sql)
    {
        // Writes go straight to the server's file rather than through the session, because the
        // start-up runs before any operator signs on; why receives the server's reason when a
        // write fails.
        QString why;
        ASSERT_TRUE(server.changeFile(sql, &why)) << sql.toStdString() << ": " << why.toStdString();
    }
    // Reads a single value from the file, so the test sees what Load_Xtcs wrote rather than what
    // the state holds.
    QString cell(const QString &sql) { return server.fileValue(sql); }
    void setSearchSwitches(bool blur, bool useId, bool onlyBrush)
    {
        // The switch columns store -1 for on and 0 for off; for example, blur only gives
        // BlurQuery=-1,Use_ID=0,Only_Brush=0. When read back through cell, an on column reads as
        // "1".
        exec(QStringLiteral("update Sys_Setup set BlurQuery=%1,Use_ID=%2,Only_Brush=%3")
                 .arg(blur ? -1 : 0).arg(useId ? -1 : 0).arg(onlyBrush ? -1 : 0));
    }
    // The IC card settings that Load_Xtcs mirrors from Sys_Setup, kept in the data folder.
    QString icIni() const { return folder.filePath(QStringLiteral("Sys_Setup.ini")); }

    // Members are destroyed in reverse order, so the server goes before its folder is removed.
    QTemporaryDir folder;
    ServerProcess server;
    MessageRecorder messages;
};

// The exact text, including its leading and trailing spaces, that Load_Xtcs must leave in
// SQL_Member. The threading test also uses it to spot partly written reads.
const QString MemberQuery = QStringLiteral(
    " select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,M_Money,M_Consume,"
    "M_Degree,M_Pass,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,M_Tel,M_Credentials,M_Address,M_Bz,"
    "Remain_Money,OpenID,NickName from Member ");

TEST_F(StateLoad, CopiesTheSettingsRowsIntoTheState)
{
    exec(QStringLiteral("update Sys_Setup set Use_ID=0,Birthday=-1,UpDay=5,Everyday=-1,BlurQuery=-1,Only_Brush=0,"
                        "Int_Consume=-1,ModMoney=-1,Decimal_Digits=1,AddConsume=-1,Clear_Member=-1,Telephone=-1,"
                        "Integral=50,MinusStock=0,SelectTJ='10010001',SMS_TX=-1,IC=-1,IC_LX=1,IC_DK=3,"
                        "IC_MM='Q1w2=',jckxz=2"));
    // The period runs from yesterday to tomorrow, so today falls inside it and Diploid is expected
    // to be on.
    exec(QStringLiteral("update Integral set Formula=2,UseIntegral=-1,Integral=2.5,Diploid=-1,DateTime1='%1',"
                         "DateTime2='%2',Integral_Mod=2,Djq_jf=-1").arg(day(-1), day(1)));

    ASSERT_TRUE(Load_Xtcs());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // One read lock spans every check, so all values come from a single completed load.
    QReadLocker lock(&StateLock());
    EXPECT_FALSE(Use_ID);
    // Birthday=-1 in the row only switches the feature on; the state takes UpDay's 5 as its value.
    EXPECT_EQ(Birthday, 5);
    EXPECT_TRUE(Everyday);
    EXPECT_TRUE(BlurQuery);
    EXPECT_FALSE(Only_Brush);
    EXPECT_TRUE(Int_Consume);
    EXPECT_TRUE(ModMoney);
    EXPECT_EQ(Decimal_Digits, 1);
    EXPECT_TRUE(AddConsume);
    EXPECT_TRUE(Clear_Member);
    EXPECT_TRUE(Telephone);
    EXPECT_EQ(Integral, 50);
    EXPECT_FALSE(MinusStock);
    EXPECT_EQ(SelectTJ, QStringLiteral("10010001"));
    EXPECT_TRUE(SMS_TX);
    EXPECT_EQ(jckxz, 2);

    // M_Integral is taken from the Integral table's Formula column, which was set to 2.
    EXPECT_EQ(M_Integral, 2);
    EXPECT_EQ(IntegralMoney, Currency::fromDouble(2.5));
    EXPECT_TRUE(Diploid);
    EXPECT_EQ(Integral_Mod, 2);
    EXPECT_TRUE(Djq_jf);

    // With BlurQuery on and Use_ID off, the prompt offers a search by card number or name.
    EXPECT_EQ(CashierSearchPrompt, QStringLiteral("请输入会员卡号或姓名(F12)："));
    EXPECT_EQ(SQL_Member, MemberQuery);
    EXPECT_EQ(ICStatusText, QStringLiteral("按F12读IC卡"));
    // The load creates the Picture folder in the data folder.
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("Picture"))).exists());

    // IC=-1, IC_LX=1 and IC_DK=3 appear as ICzt, IClx and ICdk. IC_MM is not written at start-up;
    // the next test shows the key arriving with the log-in.
    IniFile ini(icIni());
    EXPECT_EQ(ini.readString(QStringLiteral("IC"), QStringLiteral("ICzt")), QStringLiteral("1"));
    EXPECT_EQ(ini.readString(QStringLiteral("IC"), QStringLiteral("IClx")), QStringLiteral("1"));
    EXPECT_EQ(ini.readString(QStringLiteral("IC"), QStringLiteral("ICdk")), QStringLiteral("3"));
}

// The card key is shown by the server only to a signed-on operator: the start-up leaves the
// file's key as it was, and the log-in brings the table's.
TEST_F(StateLoad, TheCardKeyComesWithTheLogIn)
{
    // A key is seeded in the file, so the test can tell whether the start-up overwrote it.
    IniFile(icIni()).writeString(QStringLiteral("IC"), QStringLiteral("ICPWD"), QStringLiteral("old="));
    exec(QStringLiteral("update Sys_Setup set IC=-1,IC_MM='Q1w2='"));
    ASSERT_TRUE(Load_Xtcs());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(IniFile(icIni()).readString(QStringLiteral("IC"), QStringLiteral("ICPWD")), QStringLiteral("old="));

    LoadOperators();
    // An empty password signs admin on, and the sign-on writes the table's IC_MM into ICPWD.
    ASSERT_EQ(LogIn(QStringLiteral("admin"), QString()), LoginStep::SignedOn) << messages.texts().join('|').toStdString();
    EXPECT_EQ(IniFile(icIni()).readString(QStringLiteral("IC"), QStringLiteral("ICPWD")), QStringLiteral("Q1w2="));
}

TEST_F(StateLoad, SwitchedOffColumnsGiveZeroWhateverTheRowHolds)
{
    // An earlier start left the reader on in the file: the table is the master copy.
    IniFile(icIni()).writeBool(QStringLiteral("IC"), QStringLiteral("ICzt"), true);
    // Birthday=0 switches the feature off, so UpDay's 7 is ignored. IC=0 overrides the file's true
    // and leaves the status text empty.
    exec(QStringLiteral("update Sys_Setup set Birthday=0,UpDay=7,IC=0"));
    // With UseIntegral off, IntegralMoney stays zero even though Integral holds 3.
    exec(QStringLiteral("update Integral set UseIntegral=0,Integral=3"));

    ASSERT_TRUE(Load_Xtcs());
    EXPECT_EQ(ReadState(Birthday), 0);
    EXPECT_EQ(ReadState(IntegralMoney), Currency());
    EXPECT_EQ(ReadState(ICStatusText), QString());
    EXPECT_EQ(IniFile(icIni()).readString(QStringLiteral("IC"), QStringLiteral("ICzt")), QStringLiteral("0"));
}

TEST_F(StateLoad, EndsExpiredSpecialPricesOnly)
{
    // special sets Price_State; endDay is the offset of Date_Time2 from today; specialAfter is the
    // expected Price_State after the load.
    struct Row { const char *id; bool special; int endDay; bool specialAfter; };
    const Row rows[] = {
        {"G1", true, -1, false},   // ended yesterday
        {"G2", true, 0, true},     // last day today
        {"G3", true, 1, true},
        {"G4", false, -1, false},  // no special: its price stays as stored
    };
    for (const Row &r : rows)
        exec(QStringLiteral("insert into Goods (G_id,G_Name,Price_State,Special_offer,Date_Time2) values ('%1','x',%2,8.5,'%3')")
                 .arg(QLatin1String(r.id)).arg(r.special ? -1 : 0).arg(day(r.endDay)));

    ASSERT_TRUE(Load_Xtcs());
    for (const Row &r : rows) {
        const QString where = QStringLiteral(" from Goods where G_id='%1'").arg(QLatin1String(r.id));
        // Only an offer whose last day is already past is ended. G2, which ends today, keeps its
        // special price.
        EXPECT_EQ(cell(QStringLiteral("select Price_State") + where) == QStringLiteral("1"), r.specialAfter) << r.id;
        // The expected offer is 8.5 unless the row was special and has expired; only G1 drops to
        // 0.
        EXPECT_EQ(cell(QStringLiteral("select Special_offer") + where).toDouble(), r.specialAfter || !r.special ? 8.5 : 0) << r.id;
    }
}

TEST_F(StateLoad, DoublePointsFollowTheirPeriod)
{
    struct Case { int from, to; bool rowAfter, activeToday; };
    const Case cases[] = {
        {-3, -1, false, false},   // the period is over: the row itself is switched off
        {1, 7, true, false},      // not begun yet: on in the row, not active today
        {-1, 0, true, true},      // last day today
    };
    // The same Integral row is rewritten and reloaded for each case.
    for (const Case &c : cases) {
        exec(QStringLiteral("update Integral set Diploid=-1,DateTime1='%1',DateTime2='%2'").arg(day(c.from), day(c.to)));
        ASSERT_TRUE(Load_Xtcs());
        // An expired period switches the row off in the file. A period not yet begun leaves the
        // row on, while the state reports it as inactive today.
        EXPECT_EQ(cell(QStringLiteral("select Diploid from Integral")) == QStringLiteral("1"), c.rowAfter) << c.from;
        EXPECT_EQ(ReadState(Diploid), c.activeToday) << c.from;
    }
}

TEST_F(StateLoad, SearchPromptFollowsTheSearchSwitches)
{
    struct Case { bool blur, useId, onlyBrush; const char16_t *prompt; };
    // Only_Brush wins over both other switches. Use_ID on narrows the prompt to card number even
    // when BlurQuery is on. BlurQuery alone adds the name.
    const Case cases[] = {
        {false, false, false, u"请输入会员卡号(F12)："},
        {true, false, false, u"请输入会员卡号或姓名(F12)："},
        {true, true, false, u"请输入会员卡号(F12)："},
        {true, true, true, u"请刷卡(F12)："},
        {false, false, true, u"请刷卡(F12)："},
    };
    for (const Case &c : cases) {
        setSearchSwitches(c.blur, c.useId, c.onlyBrush);
        ASSERT_TRUE(Load_Xtcs());
        EXPECT_EQ(ReadState(CashierSearchPrompt), QString::fromUtf16(c.prompt)) << c.blur << c.useId << c.onlyBrush;
        EXPECT_EQ(ReadState(Only_Brush), c.onlyBrush);
    }
}

// After a stopped load the state still matches ResetState, and neither Sys_Setup.ini nor Picture
// exists, which shows the load stopped before writing them.
void ExpectNothingLoaded(const QTemporaryDir &folder)
{
    QReadLocker lock(&StateLock());
    EXPECT_EQ(SQL_Member, QString());
    EXPECT_EQ(CashierSearchPrompt, QString());
    EXPECT_EQ(Decimal_Digits, 0);
    EXPECT_FALSE(BlurQuery);
    EXPECT_EQ(M_Integral, 0);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Sys_Setup.ini"))));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Picture"))));
}

TEST_F(StateLoad, RefusedDailyUpdateLoadsNothingFurther)
{
    exec(QStringLiteral("insert into Goods (G_id,G_Name,Price_State,Special_offer,Date_Time2) values ('G1','x',-1,8.5,'%1')").arg(day(-1)));
    // Without the Member table the daily update fails on the server.
    ASSERT_TRUE(server.changeFile(QStringLiteral("drop table Member")));   // the daily update cannot run now
    // Messages from SetUp are dropped, so only the load's own messages are counted.
    messages.clear();

    EXPECT_FALSE(Load_Xtcs());
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::ServerRefused));
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("Member"))) << messages.texts()[0].toStdString();
    ExpectNothingLoaded(folder);
    // The offer survives because ending expired offers belongs to the daily update's transaction,
    // which the server refused.
    EXPECT_EQ(cell(QStringLiteral("select Special_offer from Goods where G_id='G1'")).toDouble(), 8.5)
        << "the offers end with the daily update, in its one transaction";
}

TEST_F(StateLoad, UnreachableServerLoadsNothing)
{
    server.kill();
    EXPECT_FALSE(Load_Xtcs());
    // The daily update says so; then the load stops.
    EXPECT_EQ(messages.texts(), QStringList(1, QStringLiteral("本地提示：\r连接服务器失败！")));
    ExpectNothingLoaded(folder);
}

TEST_F(StateLoad, FaceUnitStartsOnlyWhenSwitchedOn)
{
    int started = 0;
    SetFaceStartup([&started] { ++started; });
    // The face-unit switch lives in SysSetup.ini, not in the Sys_Setup table.
    IniFile face(folder.filePath(QStringLiteral("SysSetup.ini")));
    // The unit is loaded once with the switch off and once with it on, so exactly one start is
    // expected.
    for (bool on : {false, true}) {
        face.writeBool(QStringLiteral("Pt_Face"), QStringLiteral("CheckBox_Pt_Face"), on);
        ASSERT_TRUE(Load_Xtcs());
    }
    EXPECT_EQ(started, 1);
}

TEST_F(StateLoad, AWorkerSeesWholeValuesWhileTheLoadReplacesThem)
{
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The worker reads SQL_Member through ReadState in a loop. Empty is allowed, since ResetState
    // clears it; any other value that differs from MemberQuery counts as a torn read.
    std::thread worker([&] {
        while (!done) {
            const QString s = ReadState(SQL_Member);
            if (!s.isEmpty() && s != MemberQuery)
                ++torn;
        }
    });
    // Three reset-and-load rounds give the worker several changes from empty to full to race
    // against.
    for (int i = 0; i < 3; ++i) {
        ResetState();
        ASSERT_TRUE(Load_Xtcs());
    }
    // The worker is joined before torn is checked, so no increment can land after the assertion.
    done = true;
    worker.join();
    EXPECT_EQ(torn, 0);
}

// --- the permission test ---

class Popedom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetState();
        // Refusals raise this counting hook instead of the modal dialog. The previous hook is kept
        // and restored in TearDown.
        m_previous = SetPopedomNoticeHook([this] { ++notices; });
    }
    void TearDown() override
    {
        SetPopedomNoticeHook(m_previous);
        ResetState();
    }
    static void signOn(const QString &name, int area, const QString &flags)
    {
        // Sets the operator and the flag string of one area under the write lock, as a sign-on
        // would.
        QWriteLocker lock(&StateLock());
        Czy = name;
        Qx[area] = flags;
    }

    int notices = 0;

private:
    PopedomNoticeHook m_previous;
};

TEST_F(Popedom, TableHoldsTheFiftyEightFlagsInTreeOrder)
{
    // 14+17+9+8+10 = 58, so the flag list is exactly the areas' counts added together.
    ASSERT_EQ(PopedomFlags().size(), 58);
    const int counts[] = {14, 17, 9, 8, 10};
    const char *columns[] = {"M_Consume", "Member", "Report", "Goods", "Sys_Setup"};
    ASSERT_EQ(PopedomAreas().size(), 5);
    for (int a = 0; a < 5; ++a) {
        EXPECT_EQ(PopedomAreas()[a].area, a + 1);
        EXPECT_EQ(PopedomAreas()[a].flagCount, counts[a]);
        EXPECT_EQ(PopedomAreas()[a].column, QLatin1String(columns[a]));
    }
    int area = 0, pos = 0;
    for (const PopedomFlag &f : PopedomFlags()) {
        // The position restarts at 1 whenever the area changes, so flags must be grouped by area
        // and numbered 1..n without gaps.
        pos = f.area == area ? pos + 1 : 1;
        area = f.area;
        EXPECT_EQ(f.pos, pos) << f.caption.toStdString();
        EXPECT_FALSE(f.caption.isEmpty());
    }
    EXPECT_EQ(PopedomCaption(PopedomArea::M_Consume, 13), QStringLiteral("消费时修改单价及折扣"));
    EXPECT_EQ(PopedomCaption(PopedomArea::Member, 17), QStringLiteral("计次交费时修改可用次数"));
    EXPECT_EQ(PopedomCaption(PopedomArea::Report, 8), QStringLiteral("统计时显示成本和利润"));
    EXPECT_EQ(PopedomCaption(PopedomArea::Goods, 7), QStringLiteral("查看进价或成本价"));
    EXPECT_EQ(PopedomCaption(PopedomArea::Sys_Setup, 10), QStringLiteral("设置表格显示列"));
    // Position 11 lies beyond Sys_Setup's 10 flags, so its caption is empty.
    EXPECT_EQ(PopedomCaption(PopedomArea::Sys_Setup, 11), QString());
}

TEST_F(Popedom, OnlyAGrantedFlagOrAdminAllows)
{
    struct Case { const char *who; int area; const char *flags; int pos; bool allowed; };
    // Position p reads the p-th character of the area's flag string. For example, in "1111111110"
    // position 9 is '1' and is allowed, while position 10 is '0' and is refused. Admin matches in
    // any case, but still only for positions that are in the table.
    const Case cases[] = {
        {"admin", PopedomArea::Sys_Setup, "", 10, true},            // admin holds every flag
        {"ADMIN", PopedomArea::M_Consume, "", 1, true},
        {"admin", PopedomArea::Sys_Setup, "1111111111", 11, false},  // not a flag of the table
        {"张三", PopedomArea::Sys_Setup, "1111111110", 10, false},
        {"张三", PopedomArea::Sys_Setup, "1111111110", 9, true},
        {"张三", PopedomArea::Sys_Setup, "111111111", 10, false},    // string too short
        {"张三", PopedomArea::Member, "", 1, false},                 // no UserPopedom row
        {"张三", PopedomArea::Goods, "01111111", 1, false},
        {"张三", PopedomArea::Goods, "x1111111", 1, false},          // only '1' grants
        {"张三", PopedomArea::Report, "111111111", 9, true},
        {"张三", PopedomArea::Report, "111111111", 0, false},
        {"张三", 0, "11111111111111", 1, false},
        {"张三", 6, "11111111111111", 1, false},
    };
    for (const Case &c : cases) {
        ResetState();
        // Areas 0 and 6 pass this bound, so their flags are stored, yet HasPopedom refuses them as
        // outside the five areas.
        signOn(QString::fromUtf8(c.who), c.area >= 0 && c.area < 7 ? c.area : 1, QLatin1String(c.flags));
        const std::string what = std::string(c.who) + " area " + std::to_string(c.area) + " pos " + std::to_string(c.pos);

        notices = 0;
        // A silent check never raises the notice. The default check raises it once for each
        // refusal and never for a grant.
        EXPECT_EQ(HasPopedom(c.area, c.pos, PopedomNotice::Silent), c.allowed) << what;
        EXPECT_EQ(notices, 0) << what;
        EXPECT_EQ(HasPopedom(c.area, c.pos), c.allowed) << what;
        EXPECT_EQ(notices, c.allowed ? 0 : 1) << what;
    }
}

TEST_F(Popedom, NoticeDialogClosesWithItsButtonOrEsc)
{
    TF_Popedom dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("提示"));
    const auto labels = dialog.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == QStringLiteral("您没有权限操作该功能！"); }));
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return !l->pixmap().isNull(); })) << "the icon";
    const auto buttons = dialog.findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("确定"));

    dialog.show();
    // Both the button and Esc must hide the dialog.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Popedom, RefusalShowsTheDialogModally)
{
    // With the hook cleared, a refusal shows the real TF_Popedom modally.
    SetPopedomNoticeHook({});
    signOn(QStringLiteral("张三"), PopedomArea::Sys_Setup, QStringLiteral("0"));
    QString seen;
    QTimer closer;
    // Every 10 ms the timer looks for a modal TF_Popedom, records its title and closes it with
    // Esc. HasPopedom returns only after that close, so seen is already set when it is checked.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *w = qobject_cast<TF_Popedom *>(QApplication::activeModalWidget())) {
            seen = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    closer.start(10);
    EXPECT_FALSE(HasPopedom(PopedomArea::Sys_Setup, 1));
    EXPECT_EQ(seen, QStringLiteral("提示"));
}

} // namespace
