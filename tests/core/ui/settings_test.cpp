// The other-settings window: the decisions as plain functions, then the window on the
// offscreen platform against the real server.

#include "admin_session.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/util/DES.h"
#include "core/ui/TFqtsz.h"
#include "core/ui/TFxgmm.h"
#include "platform/ini/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

// Gives gtest a printer for QString, so a failed comparison shows the text in quotes, converted
// through toStdString.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// --- the decisions ---

TEST(SearchPrompt, FollowsFuzzySearchThenIdReaderThenSwipeOnly)
{
    // The three prompts the cashier search can show: card number only, card number or name, and
    // swipe only.
    const QString byNumber = QStringLiteral("请输入会员卡号(F12)：");
    const QString byName = QStringLiteral("请输入会员卡号或姓名(F12)：");
    const QString swipe = QStringLiteral("请刷卡(F12)：");
    // Each row gives the three switches in the order SearchPrompt takes them (fuzzy search, ID
    // reader, swipe only) and the prompt they must give.
    struct Case { bool blur, useId, onlyBrush; QString prompt; };
    // Traced from the rows: fuzzy search alone gives the name prompt, the ID reader brings it back
    // to the number prompt, and swipe only wins over both.
    const Case cases[] = {
        {false, false, false, byNumber}, {true, false, false, byName}, {true, true, false, byNumber},
        {false, true, false, byNumber},  {true, true, true, swipe},    {false, false, true, swipe},
    };
    // The three flags are streamed into the failure so the failing row can be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(SearchPrompt(c.blur, c.useId, c.onlyBrush), c.prompt) << c.blur << c.useId << c.onlyBrush;
}

TEST(SearchFields, FuzzySearchNeedsAtLeastOneField)
{
    // One character per field in box order, so eight false flags give eight zeros.
    const QString none = BuildSelectTJ(QList<bool>(8, false));
    EXPECT_EQ(none, QStringLiteral("00000000"));
    // Fields 1, 4 and 8 set give a 1 at just those positions.
    EXPECT_EQ(BuildSelectTJ({true, false, false, true, false, false, false, true}), QStringLiteral("10010001"));
    // Only the mix of fuzzy search on and no field set is refused; with fuzzy search off an empty
    // set passes, and any single field is enough to pass.
    EXPECT_EQ(CheckSelectTJ(true, none), QStringLiteral("请选择查询条件！"));
    EXPECT_EQ(CheckSelectTJ(false, none), QString());
    EXPECT_EQ(CheckSelectTJ(true, QStringLiteral("00000001")), QString());
}

TEST(ICPassword, LengthDependsOnTheCardTypeWhileTheReaderIsOn)
{
    // Each row gives the reader switch, the card type, the typed password and the refusal
    // expected, where an empty refusal means accepted.
    struct Case { bool on; ICCardType type; const char *password; QString refusal; };
    // With the reader off any password passes. With it on, a blank or all-space password gets the
    // empty refusal, and after trimming a Sle4442 password must be exactly 6 characters and an M1
    // password exactly 12, so 12 F's fail on a Sle4442 card.
    const Case cases[] = {
        {false, ICCardType::M1, "", QString()},
        {false, ICCardType::M1, "12345678901", QString()},
        {false, ICCardType::Sle4442, "x", QString()},
        {true, ICCardType::Sle4442, "", QtszText::ICEmpty},
        {true, ICCardType::M1, "   ", QtszText::ICEmpty},
        {true, ICCardType::Sle4442, "12345", QtszText::IC6},
        {true, ICCardType::Sle4442, "1234567", QtszText::IC6},
        {true, ICCardType::Sle4442, "123456", QString()},
        {true, ICCardType::Sle4442, " 123456 ", QString()},   // trimmed first
        {true, ICCardType::Sle4442, "FFFFFFFFFFFF", QtszText::IC6},
        {true, ICCardType::M1, "12345678901", QtszText::IC12},
        {true, ICCardType::M1, "FFFFFFFFFFFF", QString()},
    };
    // Printing the password on failure points at the row, since several rows share a refusal.
    for (const Case &c : cases)
        EXPECT_EQ(CheckICPassword(c.on, c.type, QString::fromLatin1(c.password)), c.refusal) << c.password;
}

TEST(ICPassword, NotesGiveTheFactoryPasswordAndItsLength)
{
    // Each card type gives two note lines: the factory password with its required length, then the
    // reader model and the read shortcut.
    const QStringList n4442 = ICNotes(ICCardType::Sle4442);
    const QStringList m1 = ICNotes(ICCardType::M1);
    EXPECT_EQ(n4442.value(0), QStringLiteral("原始密码为：FFFFFF，长度必须是6位。"));
    EXPECT_EQ(n4442.value(1), QStringLiteral("4442读卡器的型号是：明华RD-EB。读卡快捷键为：F12"));
    EXPECT_EQ(m1.value(0), QStringLiteral("原始密码为：FFFFFFFFFFFF，长度必须是12位。"));
    EXPECT_EQ(m1.value(1), QStringLiteral("M1读卡器的型号是KRF-35或RF-EYE-U010。读卡快捷键为：F12"));
    // The factory passwords pass their own length checks.
    EXPECT_EQ(CheckICPassword(true, ICCardType::Sle4442, QtszText::Default4442), QString());
    EXPECT_EQ(CheckICPassword(true, ICCardType::M1, QtszText::DefaultM1), QString());
}

// A group's row as the server gets it: column=value, in the order set.
QString rowText(const SettingsRow &row)
{
    // The row's packet is loaded into a client dataset and its first record is read.
    TClientDataSet ds;
    ds.SetData(row.packet());
    ds.First();
    QStringList cells;
    // Fields are read in dataset order, so each expected string checks both the columns written
    // and their order.
    for (int i = 0; i < ds.FieldCount(); ++i)
        cells << ds.Fields(i).FieldName() + u'=' + ds.Fields(i).AsString();
    return cells.join(u',');
}

TEST(SettingsRows, EachGroupSetsItsColumnsAndTheDaysOnlyWithTheSwitch)
{
    // With the birthday reminder off, UpDay is written as 0 even though 7 days were passed.
    EXPECT_EQ(rowText(RemindRow({false, 7, true, false, true})),
              QStringLiteral("Birthday=False,UpDay=0,Everyday=True,Telephone=False,SMS_TX=True"));
    // With the reminder on, the 7 days go through as given.
    EXPECT_EQ(rowText(RemindRow({true, 7, false, true, false})),
              QStringLiteral("Birthday=True,UpDay=7,Everyday=False,Telephone=True,SMS_TX=False"));
    EXPECT_EQ(rowText(QueryRow(QStringLiteral("11000000"), true)), QStringLiteral("SelectTJ=11000000,BlurQuery=True"));
    // M1 is written as IC_LX=1, the same number the ini uses for it in the window tests below.
    EXPECT_EQ(rowText(ICRow(false, ICCardType::M1, 3, QString())), QStringLiteral("IC=False,IC_LX=1,IC_DK=3,IC_MM="));
    // The name is compared case by case, so "Admin" is refused.
    EXPECT_EQ(ClearRefusal(QStringLiteral("admin")), QString());
    EXPECT_EQ(ClearRefusal(QStringLiteral("Admin")), QStringLiteral("只有\"admin\"用户才能使用该功能！"));
}

// --- the window against the server ---

template <typename W>
W *child(QWidget &parent, const char *name)
{
    // Widgets are found by object name. A missing one is reported with its name as a non-fatal
    // failure, and the null pointer is still returned.
    W *w = parent.findChild<W *>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// Fixture for the window tests. Its helpers read back what a save wrote to the Sys_Setup row and
// to the two ini files.
class OtherSettings : public AdminSession
{
protected:
    // Reads a single column of the Sys_Setup table through the session's value().
    QString sysSetup(const char *column) { return value(QStringLiteral("select %1 from Sys_Setup").arg(QLatin1String(column))); }
    // The card reader keys sit in the IC section of Sys_Setup.ini, a different file from the
    // SysSetup.ini read just below.
    QString icIni(const char *key) { return IniFile(ProgramFile(QStringLiteral("Sys_Setup.ini"))).readString(QStringLiteral("IC"), QLatin1String(key)); }
    QString smsSend() { return IniFile(ProgramFile(QStringLiteral("SysSetup.ini"))).readString(QStringLiteral("SMS"), QStringLiteral("SMS_Send")); }
    // click() runs the button's slot before it returns, so checks can follow straight after.
    static void press(TFqtsz &d, const char *button) { child<QPushButton>(d, button)->click(); }
    // setChecked sends the box's change signals, so widgets tied to the box update as if a user
    // had ticked it.
    static void tick(TFqtsz &d, const char *box, bool on) { child<QCheckBox>(d, box)->setChecked(on); }
};

TEST_F(OtherSettings, OpeningLoadsTheTableTheCardReaderAndTheSmsSwitch)
{
    // Birthday is off while UpDay is 9, to show the days are dropped, and Int_Consume is 0, to
    // show the points box starts disabled.
    changeFile(QStringLiteral("update Sys_Setup set Birthday=0,UpDay=9,Telephone=-1,Decimal_Digits=1,Int_Consume=0,Integral=50,jckxz=3"));
    {
        // The search fields come from the shared state under its write lock, and the window shows
        // fields 2 and 8 from this value.
        QWriteLocker lock(&StateLock());
        SelectTJ = QStringLiteral("01000001");
    }
    IniFile ic(ProgramFile(QStringLiteral("Sys_Setup.ini")));
    ic.writeBool(QStringLiteral("IC"), QStringLiteral("ICzt"), true);
    ic.writeInteger(QStringLiteral("IC"), QStringLiteral("IClx"), 1);
    ic.writeInteger(QStringLiteral("IC"), QStringLiteral("ICdk"), 3);
    // The password is stored enciphered in the ini, while the window must show the plain text.
    ic.writeString(QStringLiteral("IC"), QStringLiteral("ICPWD"), EncrypStr(QStringLiteral("A1B2C3D4E5F6")));
    // SMS_Send on must show the SMS_TX box unticked, because the two are inverses.
    IniFile(ProgramFile(QStringLiteral("SysSetup.ini"))).writeBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), true);

    TFqtsz d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("其它设置"));
    EXPECT_FALSE(child<QCheckBox>(d, "CheckBox_Birthday")->isChecked());
    // The stored 9 days are shown as 0 because the reminder is off.
    EXPECT_EQ(child<QSpinBox>(d, "SpinEdit_UpDay")->value(), 0) << "the days only while the reminder is on";
    EXPECT_TRUE(child<QCheckBox>(d, "CheckBox_Telephone")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(d, "CheckBox_SMS_TX")->isChecked()) << "the inverse of SMS_Send";
    EXPECT_EQ(child<QSpinBox>(d, "SpinEdit_Decimal_Digits")->value(), 1);
    EXPECT_FALSE(child<QSpinBox>(d, "SpinEdit_Integral")->isEnabled());
    EXPECT_EQ(child<QSpinBox>(d, "SpinEdit_jckxz")->value(), 3);
    EXPECT_FALSE(child<QCheckBox>(d, "CheckBox_TJ1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "CheckBox_TJ2")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "CheckBox_TJ8")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "CheckBox_IC")->isChecked());
    // IClx 1 selects the M1 entry, and ICdk 3 selects USB on the next line.
    EXPECT_EQ(child<QComboBox>(d, "ComboBox_IC_LX")->currentText(), QStringLiteral("M1卡"));
    EXPECT_EQ(child<QComboBox>(d, "ComboBox_IC_DK")->currentText(), QStringLiteral("USB"));
    EXPECT_EQ(child<QLineEdit>(d, "Edit_IC_MM")->text(), QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_EQ(child<QLabel>(d, "Label_ICNote1")->text(), ICNotes(ICCardType::M1)[0]);
    EXPECT_TRUE(child<QRadioButton>(d, "RadioButton_Init")->isChecked());
    // The Init choice is the default. The date pickers stay disabled until the records choice is
    // made, and From starts one month back.
    EXPECT_FALSE(child<QDateEdit>(d, "DateTimePicker_From")->isEnabled());
    EXPECT_EQ(child<QDateEdit>(d, "DateTimePicker_From")->date(), QDate::currentDate().addMonths(-1));
    child<QRadioButton>(d, "RadioButton_Records")->setChecked(true);
    EXPECT_TRUE(child<QDateEdit>(d, "DateTimePicker_To")->isEnabled());
    // Loading must show no message box at all; any that were shown are joined into the failure
    // text.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(OtherSettings, TheBoxesThatDriveOthers)
{
    TFqtsz d;
    // The ID reader box ticks search field 8 and unticking it clears the field again.
    tick(d, "CheckBox_Use_ID", true);
    EXPECT_TRUE(child<QCheckBox>(d, "CheckBox_TJ8")->isChecked());
    tick(d, "CheckBox_Use_ID", false);
    EXPECT_FALSE(child<QCheckBox>(d, "CheckBox_TJ8")->isChecked());

    auto *points = child<QCheckBox>(d, "CheckBox_Int_Consume");
    auto *integral = child<QSpinBox>(d, "SpinEdit_Integral");
    // Starting from unchecked makes the click below turn the box on, whatever the load set. click,
    // unlike setChecked, goes the way a user would.
    points->setChecked(false);
    points->click();
    EXPECT_TRUE(integral->isEnabled());
    integral->setValue(80);
    // Turning points off disables the amount and resets it from 80 to 0.
    points->click();
    EXPECT_FALSE(integral->isEnabled());
    EXPECT_EQ(integral->value(), 0);
}

TEST_F(OtherSettings, ConsumeSaveWritesTheRowTheStateAndThePrompt)
{
    {
        QWriteLocker lock(&StateLock());
        // Clear_Member is set false first, so the check below shows the save does not change it
        // live.
        Clear_Member = false;
    }
    TFqtsz d;
    tick(d, "CheckBox_BlurQuery", false);
    tick(d, "CheckBox_Use_ID", false);
    tick(d, "CheckBox_Only_Brush", false);
    tick(d, "CheckBox_Clear_Member", true);
    tick(d, "CheckBox_ModMoney", true);
    child<QSpinBox>(d, "SpinEdit_Decimal_Digits")->setValue(0);
    child<QSpinBox>(d, "SpinEdit_jckxz")->setValue(2);
    press(d, "Button_Consume");

    // ASSERT stops the test before boxes()[0] is read if the message count is wrong.
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("BlurQuery=0")), 1);
    // The save writes true as -1, and the table holds it as 1.
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("Clear_Member=1")), 1) << "a true written as -1 is stored as 1";
    EXPECT_EQ(sysSetup("Decimal_Digits"), QStringLiteral("0"));
    EXPECT_EQ(sysSetup("jckxz"), QStringLiteral("2"));
    // The prompt is worked out again on save. With all three search switches off it is the card
    // number prompt.
    EXPECT_EQ(ReadState(CashierSearchPrompt), QStringLiteral("请输入会员卡号(F12)："));
    EXPECT_FALSE(ReadState(BlurQuery));
    EXPECT_TRUE(ReadState(ModMoney));
    EXPECT_EQ(ReadState(Decimal_Digits), 0);
    EXPECT_EQ(ReadState(jckxz), 2);
    EXPECT_FALSE(ReadState(Clear_Member)) << "takes effect at the next start";

    // A second save with swipe only ticked switches the prompt to the swipe text.
    tick(d, "CheckBox_Only_Brush", true);
    press(d, "Button_Consume");
    EXPECT_EQ(ReadState(CashierSearchPrompt), QStringLiteral("请刷卡(F12)："));
}

TEST_F(OtherSettings, RemindSaveWritesTheSmsSwitchInverted)
{
    {
        QWriteLocker lock(&StateLock());
        // Everyday starts false so the check below shows the save does not apply it live.
        Everyday = false;
    }
    TFqtsz d;
    tick(d, "CheckBox_Birthday", true);
    child<QSpinBox>(d, "SpinEdit_UpDay")->setValue(5);
    tick(d, "CheckBox_Everyday", true);
    tick(d, "CheckBox_SMS_TX", true);
    press(d, "Button_Remind");
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("保存成功！")});
    // SMS_TX ticked writes SMS_Send as 0, the inverse.
    EXPECT_EQ(smsSend(), QStringLiteral("0"));
    EXPECT_EQ(sysSetup("UpDay"), QStringLiteral("5"));
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("SMS_TX=1")), 1);
    // The Birthday state holds the reminder days (5), not a flag.
    EXPECT_EQ(ReadState(Birthday), 5);
    EXPECT_TRUE(ReadState(SMS_TX));
    EXPECT_FALSE(ReadState(Everyday)) << "takes effect at the next start";

    // Turning the reminder off writes 0 days to both table and state, and SMS_TX off writes
    // SMS_Send back to 1.
    tick(d, "CheckBox_Birthday", false);
    tick(d, "CheckBox_SMS_TX", false);
    press(d, "Button_Remind");
    EXPECT_EQ(sysSetup("UpDay"), QStringLiteral("0"));
    EXPECT_EQ(ReadState(Birthday), 0);
    EXPECT_EQ(smsSend(), QStringLiteral("1"));
}

TEST_F(OtherSettings, ASaveTheServerRefusesChangesNeitherStateNorIni)
{
    TFqtsz d;
    // SMS_Send and the state are seeded so any write by a refused save would show.
    IniFile(ProgramFile(QStringLiteral("SysSetup.ini"))).writeBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), true);
    {
        QWriteLocker lock(&StateLock());
        Birthday = 0;
        SMS_TX = false;
        Use_ID = false;
        CashierSearchPrompt = QStringLiteral("before");
    }
    // An older table without the columns the saves write.
    changeFile(QStringLiteral("DROP TRIGGER trg_Sys_Setup_bool_upd"));
    // The triggers are dropped before the columns they sit on, then the two columns go.
    changeFile(QStringLiteral("DROP TRIGGER trg_Sys_Setup_bool_ins"));
    changeFile(QStringLiteral("ALTER TABLE Sys_Setup DROP COLUMN Show_Date"));
    changeFile(QStringLiteral("ALTER TABLE Sys_Setup DROP COLUMN SMS_TX"));

    tick(d, "CheckBox_Birthday", true);
    child<QSpinBox>(d, "SpinEdit_UpDay")->setValue(4);
    tick(d, "CheckBox_SMS_TX", true);
    tick(d, "CheckBox_Use_ID", true);
    // Both saves now fail on the server, one for each group.
    press(d, "Button_Remind");
    press(d, "Button_Consume");

    const QStringList shown = messages.texts();
    // Exactly one message per save, and each must begin with the server-returned prefix.
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    for (const QString &text : shown)
        EXPECT_TRUE(text.startsWith(QStringLiteral("服务器返回提示！"))) << text.toStdString();
    // State and ini keep their seeded values, so both are written only after the server accepts
    // the row.
    EXPECT_EQ(ReadState(Birthday), 0);
    EXPECT_FALSE(ReadState(SMS_TX));
    EXPECT_FALSE(ReadState(Use_ID));
    EXPECT_EQ(ReadState(CashierSearchPrompt), QStringLiteral("before"));
    EXPECT_EQ(smsSend(), QStringLiteral("1"));
}

TEST_F(OtherSettings, SearchFieldsWithFuzzySearchNeedOneField)
{
    // SelectTJ is seeded so a refused save can be seen to leave it unchanged.
    changeFile(QStringLiteral("update Sys_Setup set SelectTJ='11100000'"));
    TFqtsz d;
    for (const char *box : {"CheckBox_TJ1", "CheckBox_TJ2", "CheckBox_TJ3", "CheckBox_TJ4", "CheckBox_TJ5",
                            "CheckBox_TJ6", "CheckBox_TJ7", "CheckBox_TJ8"})
        tick(d, box, false);
    tick(d, "CheckBox_BlurQuery", true);
    // Fuzzy search with no field is refused before the server, so the table still holds the seed.
    press(d, "Button_Query");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请选择查询条件！")});
    EXPECT_EQ(sysSetup("SelectTJ"), QStringLiteral("11100000"));

    // Messages are cleared between presses so each check sees only the boxes of its own press.
    messages.clear();
    tick(d, "CheckBox_BlurQuery", false);
    press(d, "Button_Query");
    // This group confirms with a different text from the remind and consume saves.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("保存完成！")});
    // With fuzzy search off the empty set is saved as eight zeros to table and state alike.
    EXPECT_EQ(sysSetup("SelectTJ"), QStringLiteral("00000000"));
    EXPECT_EQ(ReadState(SelectTJ), QStringLiteral("00000000"));
    EXPECT_FALSE(ReadState(BlurQuery));
}

TEST_F(OtherSettings, CardReaderPasswordIsCheckedThenStoredEnciphered)
{
    TFqtsz d;
    auto *password = child<QLineEdit>(d, "Edit_IC_MM");
    tick(d, "CheckBox_IC", true);
    // Index 1 is M1, and the second note label follows the combo.
    child<QComboBox>(d, "ComboBox_IC_LX")->setCurrentIndex(1);
    EXPECT_EQ(child<QLabel>(d, "Label_ICNote2")->text(), ICNotes(ICCardType::M1)[1]);
    // Eleven characters fail M1's 12-character rule.
    password->setText(QStringLiteral("12345678901"));
    press(d, "Button_IC");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("IC卡密码必须是12位，请重新输入！")});
    // After a refusal the table keeps IC=0, and the three ini keys stay unwritten, so joined they
    // give an empty string.
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("IC=0")), 1);
    EXPECT_EQ(icIni("ICzt") + icIni("IClx") + icIni("ICdk"), QString()) << "nothing written";

    messages.clear();
    // Index 0 is Sle4442, and port index 2 is written as 2.
    child<QComboBox>(d, "ComboBox_IC_LX")->setCurrentIndex(0);
    child<QComboBox>(d, "ComboBox_IC_DK")->setCurrentIndex(2);
    // The spaces are trimmed, leaving 6 characters for the Sle4442 rule.
    password->setText(QStringLiteral(" 654321 "));
    press(d, "Button_IC");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("保存完成！")});
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("IC=1")), 1);
    EXPECT_EQ(sysSetup("IC_DK"), QStringLiteral("2"));
    // The password is stored enciphered in both the table and the ini, and UncrypStr gets the
    // typed digits back.
    EXPECT_EQ(UncrypStr(sysSetup("IC_MM")), QStringLiteral("654321"));
    EXPECT_EQ(icIni("ICzt"), QStringLiteral("1"));
    EXPECT_EQ(icIni("IClx"), QStringLiteral("0"));
    EXPECT_EQ(icIni("ICdk"), QStringLiteral("2"));
    EXPECT_EQ(UncrypStr(icIni("ICPWD")), QStringLiteral("654321"));

    // With the reader off any password goes, an empty one as an empty column.
    messages.clear();
    tick(d, "CheckBox_IC", false);
    password->clear();
    press(d, "Button_IC");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("保存完成！")});
    EXPECT_EQ(sysSetup("IC_MM"), QString());
    EXPECT_EQ(icIni("ICPWD"), QString());
    EXPECT_EQ(icIni("ICzt"), QStringLiteral("0"));
}

TEST_F(OtherSettings, OnlyAdminClearsAndOnlyAfterYes)
{
    // A member with nonzero points and consumption, so the clear can be seen.
    exec(QStringLiteral("insert into Member (M_id,M_Name,M_Integral,M_Consume) values ('M1','x',30,40)"));
    TFqtsz d;
    // The points choice clears M_Integral and M_Consume, as the last check shows.
    child<QRadioButton>(d, "RadioButton_Points")->setChecked(true);

    // A non-admin user is refused before any call. The Log_Work count of the clear entry stays 0.
    actAs(QStringLiteral("Cashier"), QStringLiteral("1111111111"));
    press(d, "Button_Clear");
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages.texts()[0], QStringLiteral("只有\"admin\"用户才能使用该功能！"));
    EXPECT_EQ(count(QStringLiteral("Log_Work"), QStringLiteral("Content LIKE '清除数据库%'")), 0) << "the server is not called";

    actAs(QStringLiteral("admin"), QString());
    messages.clear();
    // The answer is scripted before the press, and No leaves the member untouched.
    messages.answer(Msg::Button::No);
    press(d, "Button_Clear");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("是否要清除数据库?")});
    // The confirmation defaults to No.
    EXPECT_EQ(messages.boxes()[0].defaultButton, Msg::Button::No);
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='M1' AND M_Integral=30")), 1);

    messages.clear();
    messages.answer(Msg::Button::Yes);
    press(d, "Button_Clear");
    // Yes gives the confirmation, then the completion text, then the member's two counts at 0.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("是否要清除数据库?"), QStringLiteral("删除完成！")}));
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='M1' AND M_Integral=0 AND M_Consume=0")), 1);
}

} // namespace
