// The member editor on the offscreen platform against the real server: add and edit round
// trips with sub cards and a photo from a stand-in webcam, what an edit must leave alone,
// the opening balance and its top-up row, the refusals of the editor and of the server with
// nothing written, the introducer search, the WeChat search and the remembered defaults.

#include "member_fixture.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Folders.h"
#include "core/logic/session/State.h"
#include "members/logic/MemberRecord.h"
#include "members/ui/MemberDialogs.h"
#include "members/ui/TF_Picture.h"
#include "members/ui/TFhint.h"
#include "members/ui/TFhyxx.h"
#include "members/ui/Webcam.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/HouseGrid.h"
#include "server/store/Store.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace {

// Webcam used by the editor tests. start() hands back the static `failure` text, and capture()
// emits the static `frame` straight away. Tests set both statics to control what the photo dialog
// receives.
class FixedWebcam : public Webcam
{
public:
    QString start(QWidget *) override { return failure; }
    void capture() override { emit captured(frame); }
    static inline QImage frame;
    static inline QString failure;
};

// A 40×30 image of one colour. The tests compare the pixel at (1,1) to tell one capture from
// another.
QImage filled(Qt::GlobalColor c)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// Picks the combo item with the given text. A missing item fails the test here, but the ASSERT
// only returns from this helper, so the caller goes on with the combo unchanged.
void choose(QComboBox *combo, const QString &text)
{
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
}

} // namespace

class MemberEditor : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        if (HasFatalFailure())
            return;
        exec(QStringLiteral("insert into Bank_Card (id,C_B_Name,C_Class,C_Percent) values ('b1','储值卡',1,1)"));
        exec(QStringLiteral("insert into Degree_Card (id,C_D_Name,C_Expenditure,C_Degree) values ('d1','洗车卡',100,10)"));
        // The previous factory is kept so that TearDown can restore it for the tests that follow.
        previousCamera = SetWebcamFactory([] { return std::make_unique<FixedWebcam>(); });
        FixedWebcam::frame = filled(Qt::red);
        FixedWebcam::failure.clear();
        // Captures land in the test's own folder.
        previousTmp = qgetenv("TMPDIR");
        // TMPDIR points into the test's folder, so any snapshot left behind shows up in
        // captures().
        qputenv("TMPDIR", folder.path().toLocal8Bit());
        // A direct handle on the server's database file lets checks read committed rows without
        // going through a call.
        db = std::make_unique<Store>(server.databaseFile());
        messages.clear();
    }
    void TearDown() override
    {
        // The database handle is closed before the server fixture tears down its files, and TMPDIR
        // and the webcam factory are put back.
        db.reset();
        qputenv("TMPDIR", previousTmp);
        SetWebcamFactory(previousCamera);
        MemberServer::TearDown();
    }
    QString file(const QString &sql) { return db->scalar(sql).toString(); }
    int rows(const QString &table) { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
    // Row counts of the four tables a save can write to. A refused save must leave all four equal
    // before and after.
    QList<int> allRows() { return {rows(QStringLiteral("Member")), rows(QStringLiteral("Child_Member")), rows(QStringLiteral("M_Money")), rows(QStringLiteral("Log_Work"))}; }
    QStringList captures() { return QDir(folder.path()).entryList({QStringLiteral("Capture_*")}); }
    // A new member that passes every check: a name and a level.
    static void valid(TFhyxx &e)
    {
        e.Edit(2)->setText(QStringLiteral("王小明"));
        choose(e.ComboBox(1), QStringLiteral("金卡"));
    }
    static void takePhoto(TFhyxx &e)
    {
        WhenShown<TF_Picture>([](TF_Picture &d) { d.Button1()->click(); });
        e.Button(8)->click();
    }

    WebcamFactory previousCamera;
    QByteArray previousTmp;
    std::unique_ptr<Store> db;
};

// A new member with every optional part filled in. The card number is suggested as 00001. The
// balance field opens only once a stored-value type is chosen, while the uses field stays off
// because no count type is chosen. The 100 opening balance asks the payment question. On save, the
// shorthand is derived from the name, the birthday is stored as month-day (2, 29 → "02-29"), and
// the password is kept as a marker plus a hash.
TEST_F(MemberEditor, AddSavesTheMemberWithSubCardsPhotoAndOpeningBalance)
{
    TFhyxx e;
    EXPECT_EQ(e.windowTitle(), QStringLiteral("增加会员信息"));
    EXPECT_EQ(e.Edit(1)->text(), QStringLiteral("00001"));
    EXPECT_EQ(e.ComboBox(1)->itemText(0), QStringLiteral("不使用"));
    EXPECT_FALSE(e.dxCurrencyEdit1()->isEnabled());
    valid(e);
    choose(e.ComboBox(2), QStringLiteral("储值卡"));
    EXPECT_TRUE(e.dxCurrencyEdit1()->isEnabled());
    EXPECT_FALSE(e.SpinEdit(2)->isEnabled());
    e.dxCurrencyEdit1()->setValue(100);
    e.SpinEdit(1)->setValue(30);
    e.Edit(3)->setText(QStringLiteral("pw1"));
    e.Edit(4)->setText(QStringLiteral("pw1"));
    e.SpinEdit(3)->setValue(2);
    e.SpinEdit(4)->setValue(29);
    e.Edit(6)->setText(QStringLiteral("ID-9"));
    e.CheckBox(3)->setChecked(true);
    // Spaces around each line are trimmed and the empty line is dropped, so the stored sub cards
    // are exactly S-1 and S-2.
    e.Memo(2)->setPlainText(QStringLiteral(" S-1 \n\nS-2\n"));
    takePhoto(e);
    EXPECT_EQ(e.photo().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_TRUE(captures().isEmpty()) << "the snapshot is removed once loaded";

    QString question;
    WhenShown<TFhint>([&](TFhint &h) {
        question = h.Label1()->text();
        // The print tick is cleared so that confirming prints nothing. The tick is remembered for
        // later hints.
        h.CheckBox1()->setChecked(false);
        h.Button1()->click();
    });
    e.Button(1)->click();
    ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(question, QStringLiteral("交费金额为：100.00元。是否确定本次收费？"));

    const QString m = QStringLiteral(" FROM Member WHERE M_id='00001'");
    EXPECT_EQ(file(QStringLiteral("SELECT M_Name||'|'||M_Shorthand||'|'||C_R_Name||'|'||C_B_Name||'|'||M_Birthday||'|'||Add_Data||'|'||U_Name") + m),
              QStringLiteral("王小明|WXM|金卡|储值卡|02-29|%1|admin").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT M_Money") + m).toDouble(), 100.0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT M_Integral") + m).toInt(), 30);
    EXPECT_EQ(file(QStringLiteral("SELECT M_Pass") + m), MemberPass::marker());
    EXPECT_NE(file(QStringLiteral("SELECT M_PassHash") + m), QString());
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT M_Picture IS NOT NULL") + m).toBool());
    EXPECT_EQ(file(QStringLiteral("SELECT group_concat(C_M_ID) FROM (SELECT C_M_ID FROM Child_Member WHERE M_ID='00001' ORDER BY C_M_ID)")),
              QStringLiteral("S-1,S-2"));
    // The opening balance is a top-up row of the same save.
    EXPECT_EQ(file(QStringLiteral("SELECT Money_State||'|'||M_Money||'|'||U_Name FROM M_Money WHERE M_id='00001'")), QStringLiteral("1|100|admin"));
    EXPECT_EQ(rows(QStringLiteral("Log_Work WHERE Content LIKE '增加会员：00001%'")), 1);
}

// Editing 2001 fills the form from the server and disables the card number and the three opening
// figures. Another till then changes the balance, uses and points. The save writes the new name,
// with its shorthand, and two sub cards, but leaves the server's 5, 1 and 7 in place. It keeps the
// password hash and writes no top-up row.
TEST_F(MemberEditor, EditShowsTheMemberAndLeavesBalancesPointsAndUsesAlone)
{
    const QString hash = file(QStringLiteral("SELECT M_PassHash FROM Member WHERE M_id='2001'"));
    TFhyxx e;
    ASSERT_TRUE(e.prepareEdit(QStringLiteral("2001")));
    EXPECT_EQ(e.windowTitle(), QStringLiteral("修改会员信息"));
    EXPECT_FALSE(e.Edit(1)->isEnabled());
    EXPECT_EQ(e.ComboBox(1)->currentText(), QStringLiteral("银卡"));
    EXPECT_EQ(e.ComboBox(3)->currentText(), QStringLiteral("洗车卡"));
    for (QWidget *w : std::initializer_list<QWidget *>{e.SpinEdit(1), e.dxCurrencyEdit1(), e.SpinEdit(2)})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(e.SpinEdit(2)->value(), 3);
    EXPECT_EQ(e.SpinEdit(3)->value(), 11);
    EXPECT_EQ(e.SpinEdit(4)->value(), 2);
    EXPECT_TRUE(e.CheckBox(3)->isChecked());
    EXPECT_EQ(e.Memo(2)->toPlainText(), QStringLiteral("S-2001"));
    EXPECT_TRUE(e.CheckBox(6)->isHidden());

    // Sales go on while the editor is open: what it read is stale.
    exec(QStringLiteral("update Member set M_Money=5, M_Degree=1, M_Integral=7 where M_id='2001'"));
    e.Edit(2)->setText(QStringLiteral("李思"));
    // Windows line ends are split the same way as "\n", which gives two sub-card rows.
    e.Memo(2)->setPlainText(QStringLiteral("S-2001\r\nS-2002"));
    e.Button(1)->click();
    ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();

    EXPECT_EQ(file(QStringLiteral("SELECT M_Money||'|'||M_Degree||'|'||M_Integral||'|'||M_Name||'|'||M_Shorthand FROM Member WHERE M_id='2001'")),
              QStringLiteral("5|1|7|李思|LS"));
    EXPECT_EQ(file(QStringLiteral("SELECT M_PassHash FROM Member WHERE M_id='2001'")), hash) << "the marker keeps the password";
    EXPECT_EQ(rows(QStringLiteral("Child_Member WHERE M_ID='2001'")), 2);
    EXPECT_EQ(rows(QStringLiteral("M_Money")), 0);
    EXPECT_EQ(rows(QStringLiteral("Log_Work WHERE Content LIKE '修改会员：2001%'")), 1);
}

// The balance typed for a stored-value type is dropped once the type goes back to none. The save
// then asks no question, stores a balance of 0 with no card type, and writes only the count top-up
// (state 2, 4 uses).
TEST_F(MemberEditor, BalanceOfATypeSetBackToNoneIsNotSentNorConfirmed)
{
    TFhyxx e;
    valid(e);
    choose(e.ComboBox(2), QStringLiteral("储值卡"));
    e.dxCurrencyEdit1()->setValue(50);
    choose(e.ComboBox(3), QStringLiteral("洗车卡"));
    e.SpinEdit(2)->setValue(4);
    e.ComboBox(2)->setCurrentIndex(0);
    ModalCloser closer;   // a confirmation would be refused here and stop the save
    e.Button(1)->click();
    ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(closer.opened.isEmpty());
    EXPECT_EQ(file(QStringLiteral("SELECT M_Money||'|'||C_B_Name||'|'||M_Degree FROM Member WHERE M_id='00001'")), QStringLiteral("0||4"));
    // The opening uses are a count top-up row; no stored-value row.
    EXPECT_EQ(file(QStringLiteral("SELECT group_concat(Money_State||':'||M_Degree) FROM M_Money")), QStringLiteral("2:4"));
}

// With "continue adding" ticked, a save keeps the editor open with the next suggested number,
// 00002. The level and the Edit(9) text carry over, while the name, the sub-card list and
// CheckBox(3) are cleared, so the second member is saved without X-1. The tick is stored as
// membernext in Sys_Setup.ini.
TEST_F(MemberEditor, ContinueAddingStartsTheNextMemberWithoutTheSubCards)
{
    TFhyxx e;
    e.CheckBox(6)->setChecked(true);
    valid(e);
    e.CheckBox(3)->setChecked(true);
    e.Memo(2)->setPlainText(QStringLiteral("X-1"));
    e.Edit(9)->setText(QStringLiteral("小李"));
    e.Button(1)->click();
    EXPECT_EQ(e.result(), 0) << "stays open";
    EXPECT_EQ(e.Edit(1)->text(), QStringLiteral("00002"));
    EXPECT_EQ(e.Edit(2)->text(), QString());
    EXPECT_EQ(e.ComboBox(1)->currentText(), QStringLiteral("金卡"));
    EXPECT_EQ(e.Edit(9)->text(), QStringLiteral("小李"));
    EXPECT_EQ(e.Memo(2)->toPlainText(), QString());
    EXPECT_FALSE(e.CheckBox(3)->isChecked());

    e.Edit(2)->setText(QStringLiteral("赵六"));
    e.Button(1)->click();
    EXPECT_EQ(rows(QStringLiteral("Child_Member WHERE M_ID='00002'")), 0);
    EXPECT_EQ(rows(QStringLiteral("Child_Member WHERE M_ID='00001' AND C_M_ID='X-1'")), 1);
    EXPECT_EQ(IniFile(DataFile(QStringLiteral("Sys_Setup.ini"))).readBool(QStringLiteral("member"), QStringLiteral("membernext")), true);
}

// Each case starts from a fresh valid form, changes one thing and saves. Every refusal shows one
// box with the expected caption and text and writes nothing. The sub-card case holds 20 bytes × 60
// = 1200 bytes, above the 1000-byte limit. The wide name holds 26 characters at 2 bytes each,
// which is 52, above 50. The last case has a quote in the document number and is saved as typed.
TEST_F(MemberEditor, RefusedSavesShowWhyAndWriteNothing)
{
    const struct
    {
        const char *what;
        std::function<void(TFhyxx &)> change;
        QString caption, message;
    } cases[] = {
        {"card", [](TFhyxx &e) { e.Edit(1)->setText(QStringLiteral("  ")); }, QStringLiteral("系统信息"), MemberEditorText::CardNoEmpty},
        {"name", [](TFhyxx &e) { e.Edit(2)->setText(QStringLiteral(" ")); }, QStringLiteral("系统信息"), MemberEditorText::NameEmpty},
        {"kind", [](TFhyxx &e) { e.ComboBox(1)->setCurrentIndex(0); }, QStringLiteral("系统信息"), MemberEditorText::NoCardKind},
        {"password", [](TFhyxx &e) { e.Edit(3)->setText(QStringLiteral("a")); }, QStringLiteral("错误"), MemberEditorText::PasswordsDiffer},
        {"birthday", [](TFhyxx &e) { e.SpinEdit(3)->setValue(2); e.SpinEdit(4)->setValue(30); }, QStringLiteral("错误"), MemberEditorText::BadBirthday},
        {"day only", [](TFhyxx &e) { e.SpinEdit(4)->setValue(5); }, QStringLiteral("错误"), MemberEditorText::BadBirthday},
        {"document", [](TFhyxx &e) { e.Edit(6)->setText(QStringLiteral("ID-4401")); }, QStringLiteral("错误"), MemberEditorText::CredentialsTaken},
        {"sub cards", [](TFhyxx &e) { e.Memo(2)->setPlainText(QStringLiteral("ABCDEFGHIJKLMNOPQRS\n").repeated(60)); },
         QStringLiteral("错误"), QStringLiteral("子卡号太多：全部子卡号不能超过1000个字节，请减少子卡号！")},
        {"wide name", [](TFhyxx &e) { e.Edit(2)->setText(QString(26, u'张')); }, QStringLiteral("错误"),
         QStringLiteral("会员姓名不能超过50个字节（一个汉字占两个字节），请重新输入！")},
        {"quote", [](TFhyxx &e) { e.Edit(6)->setText(QStringLiteral("x' or '1'='1")); }, QString(), QString()},
    };
    for (const auto &c : cases) {
        const QList<int> before = allRows();
        messages.clear();
        TFhyxx e;
        valid(e);
        c.change(e);
        e.Button(1)->click();
        // An empty expected message marks the case that must save. Its stored document number is
        // matched with the quotes doubled, as SQL needs.
        if (c.message.isEmpty()) {   // saved as typed
            EXPECT_EQ(e.result(), QDialog::Accepted) << c.what;
            EXPECT_EQ(rows(QStringLiteral("Member WHERE M_Credentials='x'' or ''1''=''1'")), 1) << c.what;
            continue;
        }
        EXPECT_EQ(e.result(), 0) << c.what;
        ASSERT_EQ(messages.boxes().size(), 1) << c.what;
        EXPECT_EQ(messages.boxes()[0].caption, c.caption) << c.what;
        EXPECT_EQ(messages.boxes()[0].text, c.message) << c.what;
        EXPECT_EQ(allRows(), before) << c.what;
    }
}

// Three opening figures are refused before any call. A balance above the 1000000.00 bound gets a
// message. Points and uses entered by an operator who lacks the right get a rights notice, counted
// through the hook, instead of a message. In each case focus goes to the offending field and no
// table changes.
TEST_F(MemberEditor, OpeningFiguresHaveTheTopUpsBoundAndRights)
{
    const QString admin = ReadState(Czy), memberRights = ReadState(Qx[2]);
    int notices = 0;
    const PopedomNoticeHook previous = SetPopedomNoticeHook([&] { ++notices; });
    const struct
    {
        const char *what;
        QString rights;   // of the member area; empty: admin
        std::function<void(TFhyxx &)> change;
        QString message;
        int notices;
        const char *focus;
    } cases[] = {
        {"a balance of 9999999999999", {}, [](TFhyxx &e) {
             choose(e.ComboBox(2), QStringLiteral("储值卡"));
             e.dxCurrencyEdit1()->setValue(9999999999999.0);
         }, QStringLiteral("金额不能大于1000000.00，请重新输入！"), 0, "dxCurrencyEdit1"},
        {"points without 会员积分增加", QStringLiteral("1111111111111000"), [](TFhyxx &e) { e.SpinEdit(1)->setValue(2147483); },
         QString(), 1, "SpinEdit1"},
        {"uses that are no whole package without 计次交费时修改可用次数", QStringLiteral("1111111111111110"), [](TFhyxx &e) {
             choose(e.ComboBox(3), QStringLiteral("洗车卡"));
             e.SpinEdit(2)->setValue(7);
         }, QString(), 1, "SpinEdit2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QWriteLocker lock(&StateLock());
            // An empty rights string means the case runs as the signed-on admin. Otherwise a
            // second operator with the case's member-area rights is used, and both values are
            // written under the state lock.
            Czy = c.rights.isEmpty() ? admin : QStringLiteral("小王");
            Qx[2] = c.rights.isEmpty() ? memberRights : c.rights;
        }
        const QList<int> before = allRows();
        messages.clear();
        notices = 0;
        TFhyxx e;
        e.show();
        valid(e);
        c.change(e);
        e.Button(1)->click();
        EXPECT_NE(e.result(), QDialog::Accepted);
        EXPECT_EQ(messages.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(notices, c.notices);
        // Checked by object name, so each case names the field by its widget name.
        EXPECT_EQ(e.focusWidget() ? e.focusWidget()->objectName() : QString(), QString::fromLatin1(c.focus));
        EXPECT_EQ(allRows(), before);
    }
    {
        // The admin and the rights are put back so that later tests run as admin.
        QWriteLocker lock(&StateLock());
        Czy = admin;
        Qx[2] = memberRights;
    }
    SetPopedomNoticeHook(previous);
}

// Packets built directly with MemberPacket, or altered after building, are sent to the server,
// which must refuse each one with its reason behind the ServerRefused prefix and write nothing.
// Some cases go through the editor's own checks, such as a duplicate number, a document already
// used, or a sub card owned elsewhere. Others break the packet itself: a balance with no type,
// negative points, an unknown zt, or two rows.
TEST_F(MemberEditor, ServerRefusesBadPacketsWithNothingWritten)
{
    // 2001 now introduced 1001, so making 1001 the introducer of 2001 would form a loop.
    exec(QStringLiteral("update Member set M_Introducer='2001' where M_id='1001'"));
    auto form = [](const QString &id) {
        MemberForm f;
        f.cardNo = id;
        f.name = QStringLiteral("新会员");
        f.rebate = QStringLiteral("金卡");
        f.joinDate = QDate::currentDate();
        return f;
    };
    auto packet = [&](const MemberForm &f) { return MemberPacket(f, QStringLiteral("admin"), QString()); };
    // Loads a built packet into a dataset, lets the callback change one field of its row, and
    // returns the changed data.
    auto changed = [&](const MemberForm &f, const std::function<void(TClientDataSet &)> &change) {
        TClientDataSet cds;
        cds.SetData(packet(f));
        cds.First();
        change(cds);
        return cds.Data();
    };
    MemberForm subCardTaken = form(QStringLiteral("3001"));
    subCardTaken.subCards = QStringLiteral("S-2001");
    MemberForm subCardIsMember = form(QStringLiteral("3001"));
    subCardIsMember.subCards = QStringLiteral("1002");
    MemberForm document = form(QStringLiteral("3001"));
    document.credentials = QStringLiteral("ID-4401");
    MemberForm loop = form(QStringLiteral("2001"));
    loop.editMode = true;
    loop.introducer = QStringLiteral("1001");
    MemberForm missing = form(QStringLiteral("3999"));
    missing.editMode = true;
    MemberForm unknownType = form(QStringLiteral("3001"));
    unknownType.bank = QStringLiteral("金条卡");
    TClientDataSet two;
    two.SetData(packet(form(QStringLiteral("3001"))));
    // An appended empty row makes a second row in an otherwise valid packet.
    two.Append();
    two.Post();

    const struct
    {
        const char *what;
        QByteArray packet;
        QString reason;
    } cases[] = {
        {"sub card of another", packet(subCardTaken), QStringLiteral("子卡号“S-2001”已经是会员“2001”的子卡")},
        {"sub card is a card", packet(subCardIsMember), QStringLiteral("子卡号“1002”是会员卡号，不能作为子卡")},
        {"card number taken", packet(form(QStringLiteral("1001"))), QStringLiteral("会员卡号“1001”已经存在，请重新输入！")},
        {"card is a sub card", packet(form(QStringLiteral("S-2001"))), QStringLiteral("卡号“S-2001”已经是会员“2001”的子卡")},
        {"document", packet(document), MemberEditorText::CredentialsTaken},
        {"introducer loop", packet(loop), QStringLiteral("介绍人“1001”是由该会员介绍的，不能互为介绍人")},
        {"no such member", packet(missing), QStringLiteral("会员卡号“3999”不存在")},
        {"unknown type", packet(unknownType), QStringLiteral("储值卡“金条卡”不存在")},
        {"balance without type", changed(form(QStringLiteral("3001")), [](TClientDataSet &c) {
             c.Edit(); c.FieldByName(QStringLiteral("M_Money")).SetAsCurrency(Currency::fromInt(10)); c.Post(); }),
         QStringLiteral("没有选择储值卡，不能有卡内金额")},
        {"negative points", changed(form(QStringLiteral("3001")), [](TClientDataSet &c) {
             c.Edit(); c.FieldByName(QStringLiteral("M_Integral")).SetAsInteger(-5); c.Post(); }),
         QStringLiteral("会员积分、卡内金额和可用次数不能为负数")},
        {"zt", changed(form(QStringLiteral("3001")), [](TClientDataSet &c) {
             c.Edit(); c.FieldByName(QStringLiteral("zt")).SetAsInteger(2); c.Post(); }),
         QStringLiteral("会员资料不正确：zt 只能是0（增加）或1（修改）")},
        {"two rows", two.Data(), QStringLiteral("会员资料不正确：应当只有一行")},
        {"no packet", QByteArray("junk"), QString()},
    };
    for (const auto &c : cases) {
        const QList<int> before = allRows();
        messages.clear();
        EXPECT_FALSE(SaveMemberPacket(c.packet)) << c.what;
        ASSERT_EQ(messages.texts().size(), 1) << c.what;
        // The junk packet has no expected reason, so only the presence of one message is checked
        // for it.
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(messages.texts()[0], GatewayText::ServerRefused + c.reason) << c.what;
        }
        EXPECT_EQ(allRows(), before) << c.what;
    }
    // The refused loop left the introducer of 2001 unset.
    EXPECT_EQ(file(QStringLiteral("SELECT M_Introducer FROM Member WHERE M_id='2001'")), QString());
}

// A second capture replaces the first. Button2 and Esc leave the photo dialog without changing the
// photo, and no snapshot stays in the folder. With a start failure the take button is disabled and
// the failure is the one message shown. A file that is not a picture is not loaded. With Pt_Face
// on in SysSetup.ini, a new editor disables the photo button.
TEST_F(MemberEditor, PhotoCapturesReplaceCancelsKeepAndNoCameraIsSaid)
{
    TFhyxx e;
    takePhoto(e);
    FixedWebcam::frame = filled(Qt::blue);
    takePhoto(e);
    EXPECT_EQ(e.photo().pixelColor(1, 1), QColor(Qt::blue)) << "the second capture shows";
    WhenShown<TF_Picture>([](TF_Picture &d) { d.Button2()->click(); });
    e.Button(8)->click();
    WhenShown<TF_Picture>([](TF_Picture &d) { QTest::keyClick(&d, Qt::Key_Escape); });
    e.Button(8)->click();
    EXPECT_EQ(e.photo().pixelColor(1, 1), QColor(Qt::blue)) << "leaving writes nothing and keeps the photo";
    EXPECT_TRUE(captures().isEmpty());

    FixedWebcam::failure = QStringLiteral("没有找到摄像头，不能采集照片！");
    bool takeEnabled = true;
    WhenShown<TF_Picture>([&](TF_Picture &d) {
        takeEnabled = d.Button1()->isEnabled();
        d.Button2()->click();
    });
    e.Button(8)->click();
    EXPECT_FALSE(takeEnabled);
    EXPECT_EQ(messages.texts(), QStringList{FixedWebcam::failure});
    EXPECT_EQ(e.photo().pixelColor(1, 1), QColor(Qt::blue));

    const QString notAPicture = folder.filePath(QStringLiteral("notes.jpg"));
    QFile f(notAPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    EXPECT_FALSE(e.loadPhotoFile(notAPicture));
    EXPECT_EQ(e.photo().pixelColor(1, 1), QColor(Qt::blue));

    // [Pt_Face] on: no webcam capture.
    IniFile ini(DataFile(QStringLiteral("SysSetup.ini")));
    ini.writeBool(QStringLiteral("Pt_Face"), QStringLiteral("CheckBox_Pt_Face"), true);
    ini.save();
    TFhyxx off;
    EXPECT_FALSE(off.Button(8)->isEnabled());
}

// Button(9) clears the photo loaded for 1001, and the save sets M_Picture to NULL on the server.
TEST_F(MemberEditor, ClearedPhotoIsClearedOnTheServer)
{
    QImage photo = filled(Qt::green);
    Update_Image(photo, QStringLiteral("1001"));
    TFhyxx e;
    ASSERT_TRUE(e.prepareEdit(QStringLiteral("1001")));
    EXPECT_FALSE(e.photo().isNull());
    EXPECT_FALSE(e.Image1()->pixmap().isNull());
    e.Button(9)->click();
    e.Button(1)->click();
    ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT M_Picture IS NULL FROM Member WHERE M_id='1001'")).toBool());
}

// Saving an edit stores the photo only when it was captured, chosen or cleared there: an
// unchanged photo is neither re-encoded nor logged, an absent one not "deleted" again.
TEST_F(MemberEditor, OnlyAChangedPhotoIsStored)
{
    // 1001 gets a photo and 2001 has none. Each member is then edited twice, only the phone
    // changing, which gives four edit logs, no photo log and the same stored bytes. Clearing on
    // 2001 changes nothing. One capture on 2001 then adds exactly one photo log.
    QImage photo = filled(Qt::green);
    Update_Image(photo, QStringLiteral("1001"));
    const QByteArray stored = db->scalar(QStringLiteral("SELECT M_Picture FROM Member WHERE M_id='1001'")).toByteArray();
    ASSERT_FALSE(stored.isEmpty());
    const QString photoLog = QStringLiteral("Log_Work WHERE Content LIKE '%会员照片%'");
    const int photoLogsBefore = rows(photoLog);
    for (const char *member : {"2001", "2001", "1001", "1001"}) {
        SCOPED_TRACE(member);
        TFhyxx e;
        ASSERT_TRUE(e.prepareEdit(QString::fromLatin1(member)));
        if (e.photo().isNull())
            e.Button(9)->click();   // clearing where there is nothing to clear changes nothing
        e.Edit(5)->setText(QStringLiteral("13911112222"));
        e.Button(1)->click();
        ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    }
    EXPECT_EQ(rows(photoLog), photoLogsBefore);
    EXPECT_EQ(rows(QStringLiteral("Log_Work WHERE Content LIKE '修改会员：%'")), 4);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT M_Picture FROM Member WHERE M_id='1001'")).toByteArray(), stored);

    // A capture is stored, once.
    TFhyxx e;
    ASSERT_TRUE(e.prepareEdit(QStringLiteral("2001")));
    takePhoto(e);
    e.Button(1)->click();
    ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(rows(photoLog), photoLogsBefore + 1);
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT M_Picture IS NOT NULL FROM Member WHERE M_id='2001'")).toBool());
}

// The introducer panel and the ID panel close when focus moves to a field outside them, and the ID
// panel keeps what was typed in it. Focus moving inside a panel keeps it open. The sub-card panel
// opened through editSubCards stays open when focus leaves it.
TEST_F(MemberEditor, TheIdAndIntroducerPanelsCloseWhenTheFocusLeavesThem)
{
    {
        QWriteLocker lock(&StateLock());
        Use_ID = true;
    }
    TFhyxx e;
    e.show();
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    e.Button(6)->click();   // 查找介绍人
    ASSERT_TRUE(e.Panel(2)->isVisible());
    e.DBGridEh(1)->setFocus();   // moving inside the panel keeps it
    EXPECT_TRUE(e.Panel(2)->isVisible());
    e.Edit(5)->setFocus();
    EXPECT_FALSE(e.Panel(2)->isVisible());

    e.findChild<QPushButton *>(QStringLiteral("ButtonID"))->click();
    ASSERT_TRUE(e.Panel(1)->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), e.Edit(10));
    QTest::keyClicks(e.Edit(10), QStringLiteral("A77"));
    e.Edit(2)->setFocus();
    EXPECT_FALSE(e.Panel(1)->isVisible());
    EXPECT_EQ(e.Edit(10)->text(), QStringLiteral("A77")) << "what was typed stays";

    // The sub-card and WeChat panels have their own buttons and stay.
    e.CheckBox(3)->setChecked(true);
    e.editSubCards();
    e.Edit(2)->setFocus();
    EXPECT_TRUE(e.Panel(3)->isVisible());
}

// While 1001 is being edited, the introducer search offers the four other members and never 1001.
// A search for 张 leaves 1002, and O'B matches 2002 with the quote treated as text. Return takes
// the single row, shows its name in Edit(8), and the save stores 2002 as the introducer.
TEST_F(MemberEditor, IntroducerSearchNeverOffersTheMemberHimself)
{
    TFhyxx e;
    ASSERT_TRUE(e.prepareEdit(QStringLiteral("1001")));
    e.show();
    e.Button(6)->click();
    EXPECT_TRUE(e.Panel(2)->isVisible());
    EXPECT_FALSE(ids(e.introducers()).contains(QStringLiteral("1001")));
    EXPECT_EQ(ids(e.introducers()).size(), 4);
    e.Edit(11)->setText(QStringLiteral("张"));
    EXPECT_EQ(ids(e.introducers()), QStringList{QStringLiteral("1002")});
    e.Edit(11)->setText(QStringLiteral("O'B"));
    EXPECT_EQ(ids(e.introducers()), QStringList{QStringLiteral("2002")});
    QTest::keyClick(e.Edit(11), Qt::Key_Return);   // the only row is chosen
    EXPECT_FALSE(e.Panel(2)->isVisible());
    EXPECT_EQ(e.Edit(8)->text(), QStringLiteral("O'Brien"));
    e.Button(1)->click();
    ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join('|').toStdString();
    EXPECT_EQ(file(QStringLiteral("SELECT M_Introducer FROM Member WHERE M_id='1001'")), QStringLiteral("2002"));
}

// The WeChat search button opens only once CheckBox(4) is ticked. An empty search is refused
// locally with EmptyWeChatSearch. A search for a name reaches the server, which answers that no
// followers have been imported yet, so exactly two messages are shown.
TEST_F(MemberEditor, WeChatSearchSaysWhenNoFollowerWasImported)
{
    TFhyxx e;
    e.show();
    EXPECT_FALSE(e.Button(10)->isEnabled());
    e.CheckBox(4)->setChecked(true);
    e.Button(10)->click();
    EXPECT_TRUE(e.Panel(4)->isVisible());
    e.Button(18)->click();
    e.Edit(14)->setText(QStringLiteral("小明"));
    e.Button(18)->click();
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[0], MemberEditorText::EmptyWeChatSearch);
    EXPECT_EQ(messages.texts()[1], GatewayText::ServerRefused + QStringLiteral("服务器还没有微信公众号的关注者资料，请先在会员信息的“其它”菜单中导入微信关注者"));
}

// The radio choice and the ComboBox(4) index set in one editor come back in the next one. The
// activated signal is emitted by hand because setCurrentIndex does not emit it. Opened from the
// cashier, the editor hides "continue adding" and leaves it unticked even with membernext true in
// the ini file. Opened from the member list for an unknown member, no dialog opens, so the closer
// records one dialog in all.
TEST_F(MemberEditor, DefaultsAreRememberedAndTheOpenerDecides)
{
    {
        TFhyxx e;
        EXPECT_TRUE(e.findChild<QRadioButton *>(QStringLiteral("RadioButton3"))->isChecked());
        e.findChild<QRadioButton *>(QStringLiteral("RadioButton4"))->setChecked(true);
        e.ComboBox(4)->setCurrentIndex(1);
        emit e.ComboBox(4)->activated(1);
    }
    TFhyxx again;
    EXPECT_TRUE(again.findChild<QRadioButton *>(QStringLiteral("RadioButton4"))->isChecked());
    EXPECT_EQ(again.ComboBox(4)->currentIndex(), 1);

    // The cashier's editor neither offers nor keeps "保存后继续添加".
    IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    ini.writeBool(QStringLiteral("member"), QStringLiteral("membernext"), true);
    ini.save();
    bool hidden = false, ticked = true;
    // ModalCloser runs this callback on each modal dialog before closing it, so the tick is read
    // while the cashier's editor is up.
    ModalCloser closer([&](QDialog &d) {
        auto *e = qobject_cast<TFhyxx *>(&d);
        ASSERT_TRUE(e);
        hidden = e->CheckBox(6)->isHidden();
        ticked = e->CheckBox(6)->isChecked();
    });
    EXPECT_FALSE(OpenMemberEditor(nullptr, MemberEditorOpener::Cashier).saved);
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(ticked);
    EXPECT_FALSE(OpenMemberEditor(nullptr, MemberEditorOpener::MemberList, QStringLiteral("nobody")).saved);
    EXPECT_EQ(closer.opened.size(), 1);
}

// An empty factory makes the editor use the real webcam. On a machine with no camera, the photo
// dialog disables its take button, shows the no-camera message and leaves the photo null. On a
// machine with a camera no message appears, and the test is skipped.
TEST_F(MemberEditor, RealWebcamWithoutACameraSaysSoAndTakesNothing)
{
    SetWebcamFactory({});
    TFhyxx e;
    bool takeEnabled = true;
    WhenShown<TF_Picture>([&](TF_Picture &d) {
        takeEnabled = d.Button1()->isEnabled();
        d.Button1()->click();
        d.Button2()->click();
    });
    e.Button(8)->click();
    if (messages.texts().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("没有找到摄像头，不能采集照片！")});
    EXPECT_FALSE(takeEnabled);
    EXPECT_TRUE(e.photo().isNull());
}
