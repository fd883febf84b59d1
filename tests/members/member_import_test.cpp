// The member import against the real server: workbooks written here, every row logged,
// refusals per row (duplicates in the file and in the database, unreadable cells, texts too
// wide) with the other rows going on, card numbers and sexes as the cells show them, the
// first step's and the workbook's refusals, a cancel between whole rows, and the template
// the window saves importing as it stands on a new shop and on the demo shop.

#include "member_fixture.h"

#include "WorkbookFixture.h"
#include "new_or_demo_shop.h"

#include "core/logic/session/Helpers.h"
#include "core/ui/ImportTemplate.h"

#include "members/logic/MemberImport.h"
#include "members/ui/TF_M_Input.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/excel/Workbook.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Turns a UTF-8 literal into a QString. All the Chinese texts below go through it.
QString S(const char *t) { return QString::fromUtf8(t); }

// The heading row every workbook here starts with. Its twelve columns are in the order the import
// reads cells, and the template's own wording differs from it.
const FixtureRow Headings{S("会员卡号"), S("会员姓名"), S("性别"), S("生日"), S("积分"), S("卡内金额"),
                          S("备用"), S("可用次数"), S("联系电话"), S("联系地址"), S("证件号码"), S("备注")};

class MemberImportTest : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        if (HasFatalFailure())
            return;
        // Gives the dialog's second and third lists the 储值卡 and 洗车卡 entries that the tests choose.
        exec(S("insert into Bank_Card (id,C_B_Name) values ('b1','储值卡')"));
        exec(S("insert into Degree_Card (id,C_D_Name) values ('d1','洗车卡')"));
        messages.clear();
    }
    QString book(const QList<FixtureRow> &rows, const QString &sheet = S("Member"))
    {
        // Every test writes to the same file name, so an earlier workbook is removed before the
        // new one is written.
        const QString file = folder.filePath(S("members.xlsx"));
        QFile::remove(file);
        // The heading row comes first, so data rows start on sheet row 2.
        QList<FixtureRow> all{Headings};
        all << rows;
        WriteXlsx(file, {{sheet, all}});
        return file;
    }
    template <typename T>
    static T *child(TF_M_Input &d, const char *name)
    {
        // A missing widget records a failure naming it and returns nullptr.
        T *w = d.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The dialog's step is told by the object name of the page PageControl1 shows.
    static QString page(TF_M_Input &d) { return child<QStackedWidget>(d, "PageControl1")->currentWidget()->objectName(); }
    // Chooses the card types ('' leaves "不使用") and goes on to the second step.
    static void types(TF_M_Input &d, const QString &rebate, const QString &bank, const QString &degree)
    {
        const char *lists[] = {"ComboBox1", "ComboBox2", "ComboBox3"};
        const QString chosen[] = {rebate, bank, degree};
        for (int i = 0; i < 3; ++i) {
            auto *combo = child<QComboBox>(d, lists[i]);
            EXPECT_EQ(combo->currentText(), S("不使用"));
            // Index 0 is the "不使用" entry checked just above, so an empty choice leaves that type
            // unused.
            combo->setCurrentIndex(chosen[i].isEmpty() ? 0 : combo->findText(chosen[i]));
        }
        child<QPushButton>(d, "Button1")->click();
    }
    // The log after an import of `file` through the dialog, line by line.
    QStringList importThrough(TF_M_Input &d, const QString &file)
    {
        // The caller must already have passed step one, or the file cannot be chosen.
        EXPECT_EQ(page(d), S("TabSheet2"));
        d.chooseFile(file);
        EXPECT_EQ(child<QLabel>(d, "Label4")->text(), MemberImportText::Opened);
        EXPECT_TRUE(child<QPushButton>(d, "Button4")->isEnabled());
        child<QPushButton>(d, "Button4")->click();
        EXPECT_EQ(page(d), S("TabSheet3"));
        // The log is read from Memo1 after the import button returns, one entry per line.
        return child<QPlainTextEdit>(d, "Memo1")->toPlainText().split(u'\n');
    }
    static QString row(const QString &sql)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(sql, cds)) << sql.toStdString();
        QStringList out;
        // A query with no rows gives an empty string. Otherwise the first row's fields are joined
        // with '|'.
        if (cds.Active() && !cds.IsEmpty()) {
            cds.First();
            for (int i = 0; i < cds.FieldCount(); ++i)
                out << cds.Fields(i).AsString();
        }
        return out.join(u'|');
    }
    QTemporaryDir folder;
};

TEST_F(MemberImportTest, EveryRowIsLoggedAndOnlySoundRowsAreStored)
{
    // A spreadsheet date is a day count from 1899-12-30, so this cell holds 1985-11-02 as a
    // number, and it is stored below as "11-02".
    const double birthdayCell = QDate(1899, 12, 30).daysTo(QDate(1985, 11, 2));
    const QString wideName = QString(26, QChar(u'长'));      // 52 bytes: two over the column
    const QString wideAddress = QString(101, QChar(u'路'));  // 202 bytes
    const int before = count(S("Member"));
    // Sheet rows are counted from the heading, so the first 00123 is row 2. The blank card number
    // ends the import, so 3008 is never read. Of the twelve rows logged, 00123, 00045, 3001, 3002
    // and 3007 succeed and the other seven fail.
    const QString file = book({
        {S("00123"), S("王五"), S("男"), S("1990-3-15"), 100.0, S("50.5"), S("不读"), Blank{}, S("13800001111"),
         S("北街2号"), S("ID-9001"), S("新会员")},
        {FormattedNumber{45, "00000"}, S("赵六"), S("女"), FormattedNumber{birthdayCell, "yyyy-mm-dd"}},
        {S(" 3001 "), S("无性别")},                                   // empty cells: no sex, birthday, 0 points and balance
        {S("1001"), S("卡号已有")},
        {S("00123"), S("文件重复")},
        {S("3002"), S("坏生日"), S("男"), S("1990-13-45")},
        {S("3003"), wideName},
        {S("3004"), S("坏积分"), S("男"), Blank{}, S("abc")},
        {S("3005"), S("长地址"), S("男"), Blank{}, Blank{}, Blank{}, Blank{}, Blank{}, Blank{}, wideAddress},
        {S("3006"), S("有次数"), S("男"), Blank{}, Blank{}, Blank{}, Blank{}, 5.0},   // no count type chosen
        {S("3007"), S("英文性别"), S("M")},                            // a sex is taken as the sheet writes it
        {S("3009"), S("宽性别"), QString(26, QChar(u'男'))},
        {Blank{}, S("卡号空，导入到此为止")},
        {S("3008"), S("不再导入")},
    });
    TF_M_Input d;
    types(d, S("金卡"), S("储值卡"), QString());
    const QStringList log = importThrough(d, file);
    const QStringList expected{
        "开始导入数据",
        "导入会员：王五成功",
        "导入会员：赵六成功",
        "导入会员：无性别成功",
        "导入会员：卡号已有失败，失败原因：服务器返回提示！会员卡号“1001”已经存在，请重新输入！",
        "导入会员：文件重复失败，失败原因：会员卡号“00123”与第2行重复",
        "导入会员：坏生日成功（会员生日“1990-13-45”不是正确的日期（年-月-日），没有导入生日）",
        "导入会员：" + wideName + "失败，失败原因：会员姓名不能超过50个字节（一个汉字占两个字节），请重新输入！",
        "导入会员：坏积分失败，失败原因：会员积分“abc”不是整数",
        "导入会员：长地址失败，失败原因：联系地址不能超过200个字节（一个汉字占两个字节），请重新输入！",
        "导入会员：有次数失败，失败原因：没有选择计次卡类型，不能导入可用次数",
        "导入会员：英文性别成功",
        "导入会员：宽性别失败，失败原因：会员性别不能超过50个字节（一个汉字占两个字节），请重新输入！",
        "导入会员完成；导入成功5人，导入失败7人",
    };
    // " 3001 " is stored trimmed, and the number 45 shown with format "00000" becomes card
    // "00045". Refused rows do not stop the rows after them.
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(count(S("Member")), before + 5);
    const QString columns = S("M_id,M_Name,M_Sex,M_Birthday,BirState,M_Integral,M_Money,M_Degree,M_Tel,M_Address,"
                              "M_Credentials,M_Bz,C_R_Name,C_B_Name,C_D_Name,AutoUp,M_State,End_Data,U_Name");
    auto member = [&](const char *id) { return row("select " + columns + " from Member where M_id='" + S(id) + "'").toStdString(); };
    // A text birthday "1990-3-15" is stored as "03-15". The points and balance land in M_Integral
    // (100) and M_Money (50.5). Every row takes the chosen 金卡 and 储值卡, AutoUp false, M_State 0 and
    // the signed-on user admin.
    EXPECT_EQ(member("00123"), S("00123|王五|男|03-15|0|100|50.5|0|13800001111|北街2号|ID-9001|新会员|金卡|储值卡||False|0||admin").toStdString());
    EXPECT_EQ(member("00045"), S("00045|赵六|女|11-02|0|0|0|0|||||金卡|储值卡||False|0||admin").toStdString());
    EXPECT_EQ(member("3001"), S("3001|无性别|||0|0|0|0|||||金卡|储值卡||False|0||admin").toStdString());
    // An unreadable birthday only loses the birthday. The member is still stored.
    EXPECT_EQ(member("3002"), S("3002|坏生日|男||0|0|0|0|||||金卡|储值卡||False|0||admin").toStdString());
    EXPECT_EQ(member("3007"), S("3007|英文性别|M||0|0|0|0|||||金卡|储值卡||False|0||admin").toStdString());
    // A balance on import also writes a money record noted 开卡存入.
    EXPECT_EQ(row(S("select M_Money,Money_Bz from M_Money where M_id='00123'")), S("50.5|开卡存入"));
    // No refused row and no row after the blank card number is stored.
    EXPECT_EQ(count(S("Member"), S("M_id in ('3003','3004','3005','3006','3008','3009')")), 0);
    // The existing member 1001 keeps its name despite the duplicate row.
    EXPECT_EQ(row(S("select M_Name from Member where M_id='1001'")), S("张三"));
    child<QPushButton>(d, "Button8")->click();   // 完成
    // 完成 closes the dialog as rejected.
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(MemberImportTest, TheImportPacketIsTheEditorsWithoutTheWeChatPair)
{
    MemberForm f;
    TClientDataSet editor, import;
    editor.SetData(MemberPacket(f, S("admin"), QString()));
    import.SetData(MemberPacket(f, S("admin"), QString(), MemberPacketKind::Import));
    // The import packet must match the editor's packet field by field in name, type and size. The
    // only difference is the last two fields, NickName preceded by OpenID.
    std::vector<FieldDef> expected = editor.FieldDefs();
    ASSERT_EQ(expected.back().name, S("NickName"));
    expected.pop_back();
    ASSERT_EQ(expected.back().name, S("OpenID"));
    expected.pop_back();
    ASSERT_EQ(import.FieldDefs().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(import.FieldDefs()[i].name, expected[i].name);
        EXPECT_EQ(import.FieldDefs()[i].type, expected[i].type);
        EXPECT_EQ(import.FieldDefs()[i].size, expected[i].size);
    }
}

TEST_F(MemberImportTest, TheFirstStepWantsACardTypeAndTheWorkbookMustBeTheTemplate)
{
    TF_M_Input d;
    // With no card type chosen, Button1 keeps the dialog on step one and shows exactly one box.
    types(d, QString(), QString(), QString());
    EXPECT_EQ(page(d), S("TabSheet1"));
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, S("系统信息"));
    EXPECT_EQ(messages.boxes()[0].text, S("折扣、储值卡、计次卡至少要选择一种！"));
    messages.clear();
    // Choosing only the count card type is enough to pass step one.
    child<QComboBox>(d, "ComboBox3")->setCurrentIndex(child<QComboBox>(d, "ComboBox3")->findText(S("洗车卡")));
    child<QPushButton>(d, "Button1")->click();
    EXPECT_EQ(page(d), S("TabSheet2"));

    // The first sheet decides, even when a later one is named Member.
    const QString other = folder.filePath(S("other.xlsx"));
    WriteXlsx(other, {{S("Sheet1"), {Headings}}, {S("Member"), {Headings, {S("1"), S("x")}}}});
    d.chooseFile(other);
    // A workbook that opens but is not the template shows NotOurs in the label and keeps the
    // import button off, without a message box.
    EXPECT_TRUE(child<QLabel>(d, "Label4")->isVisibleTo(&d));
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), MemberImportText::NotOurs);
    EXPECT_FALSE(child<QPushButton>(d, "Button4")->isEnabled());
    EXPECT_TRUE(messages.texts().isEmpty());

    QFile broken(folder.filePath(S("broken.xlsx")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The bytes begin like a zip archive but are not a workbook, so opening fails instead of the
    // template check.
    broken.write("PK\x03\x04 not really a workbook");
    broken.close();
    d.chooseFile(broken.fileName());
    EXPECT_EQ(child<QLineEdit>(d, "Edit1")->text(), broken.fileName());
    // The path still shows, but the label is hidden and a single system box carries the open
    // error.
    EXPECT_FALSE(child<QLabel>(d, "Label4")->isVisibleTo(&d));
    EXPECT_FALSE(child<QPushButton>(d, "Button4")->isEnabled());
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, S("系统提示"));
    EXPECT_TRUE(messages.boxes()[0].text.startsWith(S("打开EXCEL失败,错误信息:"))) << messages.texts()[0].toStdString();

    // 上一步 goes back to step one from step two.
    child<QPushButton>(d, "Button7")->click();   // 上一步
    EXPECT_EQ(page(d), S("TabSheet1"));
}

// The template the import window hands out is a workbook the import takes as it stands:
// sheet "Member", the twelve headings and an example row that imports.
TEST_F(MemberImportTest, TheTemplateItSavesImportsAsItStands)
{
    TF_M_Input d;
    types(d, S("金卡"), QString(), QString());
    EXPECT_EQ(child<QPushButton>(d, "Button9")->text(), ImportTemplateText::SaveTemplate);
    const QString path = folder.filePath(MemberImportText::TemplateName);
    // The save reports the path with native separators in one message.
    ASSERT_TRUE(d.saveTemplateTo(path));
    EXPECT_EQ(messages.texts(), QStringList{ImportTemplateText::TemplateSaved + QDir::toNativeSeparators(path)});
    messages.clear();

    QString error;
    const auto wb = Workbook::open(path, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    EXPECT_EQ(wb->sheetNames(), QStringList{S("Member")});
    // The only sheet holds the heading row and one example row.
    const auto rows = wb->rows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0), (QStringList{S("会员卡号"), S("会员姓名"), S("会员性别"), S("会员生日"), S("会员积分"), S("卡内金额"),
                                        S("备用（不导入）"), S("可用次数"), S("联系电话"), S("联系地址"), S("证件号码"), S("备注信息")}));

    EXPECT_EQ(importThrough(d, path), (QStringList{S("开始导入数据"), S("导入会员：示例会员成功"), S("导入会员完成；导入成功1人，导入失败0人")}));
    // The example row imports with the rebate type alone chosen and stores its birthday as month
    // and day.
    EXPECT_EQ(row(S("select M_id,M_Name,M_Sex,M_Birthday,M_Integral,M_Money,M_Tel from Member where M_Name='示例会员'")),
              S("A00001|示例会员|男|05-20|100|0|13800000000"));

    // A folder that is not there: said, and no file.
    const QString nowhere = folder.filePath(S("no/such/folder/t.xlsx"));
    // The save fails, gives one message starting with "不能保存 " and the path, and leaves no file.
    EXPECT_FALSE(d.saveTemplateTo(nowhere));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(S("不能保存 ") + nowhere)) << messages.texts()[0].toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
}

// The example row's card number is one the shop's own numbering never proposes, so the
// template imports as it stands on a shop just set up and on the demo shop, whose first
// member holds the first number a new shop gives.
class MemberTemplateOnShop : public NewOrDemoShop
{
};

TEST_P(MemberTemplateOnShop, ImportsAsItStands)
{
    // A new shop has no rebate type, so one is added to give ComboBox1 an entry after "不使用".
    if (!demo())
        exec(S("insert into Rebate_Card (id,C_R_Name,C_Rebate,jfje) values ('01','金卡',0.85,10)"));
    const QString proposed = Auto_Hyid();
    // The demo shop's next proposed number is 00004 and a new shop's is 00001, and neither is
    // A00001.
    EXPECT_EQ(proposed, demo() ? S("00004") : S("00001"));
    TF_M_Input d;
    auto *rebate = d.findChild<QComboBox *>(S("ComboBox1"));
    // Index 1 is the first real rebate type after "不使用".
    ASSERT_GT(rebate->count(), 1);
    rebate->setCurrentIndex(1);
    d.findChild<QPushButton *>(S("Button1"))->click();
    QTemporaryDir dir;
    const QString path = dir.filePath(MemberImportText::TemplateName);
    ASSERT_TRUE(d.saveTemplateTo(path));
    d.chooseFile(path);
    EXPECT_EQ(d.findChild<QLabel *>(S("Label4"))->text(), MemberImportText::Opened);
    d.findChild<QPushButton *>(S("Button4"))->click();
    const QStringList log = d.findChild<QPlainTextEdit *>(S("Memo1"))->toPlainText().split(u'\n');
    EXPECT_EQ(log.value(1), S("导入会员：示例会员成功")) << log.join(u'|').toStdString();
    EXPECT_EQ(count(S("Member"), S("M_id='A00001'")), 1);
    // Importing A00001 must not move the number the shop proposes next.
    EXPECT_EQ(Auto_Hyid(), proposed) << "the example leaves the shop's numbering where it was";
}

// The Bool parameter runs the test once on a new shop and once on the demo shop, named through
// shopName.
INSTANTIATE_TEST_SUITE_P(Shops, MemberTemplateOnShop, ::testing::Bool(), NewOrDemoShop::shopName);

TEST_F(MemberImportTest, ACancelStopsBetweenWholeRows)
{
    QList<FixtureRow> rows;
    // Pads the number to four digits, so i=7 gives card P0007. Each row has 10 points, 20 money
    // and 3 uses.
    for (int i = 1; i <= 120; ++i)
        rows << FixtureRow{QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("批量%1").arg(i), S("女"),
                           Blank{}, 10.0, 20.0, Blank{}, 3.0};
    const QString file = book(rows);
    TF_M_Input d;
    types(d, QString(), S("储值卡"), S("洗车卡"));
    auto *bar = child<QProgressBar>(d, "ProgressBar1");
    auto *cancel = child<QPushButton>(d, "Button5");
    // Runs at each progress step while the import is going. The cancel is clicked when the bar
    // reaches 40, so the import stops once row 40 is whole.
    QObject::connect(bar, &QProgressBar::valueChanged, cancel, [&](int v) {
        EXPECT_TRUE(d.importing());
        EXPECT_TRUE(cancel->isVisibleTo(&d));
        EXPECT_EQ(bar->maximum(), 120);
        if (v == 40)
            cancel->click();
    });
    const QStringList log = importThrough(d, file);
    // One start line, forty success lines, the cancel line and the summary make 43 lines. Index 40
    // is the fortieth success.
    ASSERT_EQ(log.size(), 1 + 40 + 2);
    EXPECT_EQ(log[40], S("导入会员：批量40成功"));
    EXPECT_EQ(log[41], MemberImportText::Cancelled);
    EXPECT_EQ(log[42], S("导入会员完成；导入成功40人，导入失败0人"));
    // Exactly the forty rows, each whole: the member with its opening balance and uses.
    EXPECT_EQ(row(S("select count(*), min(M_id), max(M_id) from Member where M_id like 'P%'")), S("40|P0001|P0040"));
    EXPECT_EQ(count(S("Member"), S("M_id like 'P%' and M_Integral=10 and M_Money=20 and M_Degree=3 and C_D_Name='洗车卡'")), 40);
    // Each of the forty members has two 开卡存入 records, giving 80, so no row was cut off partway.
    EXPECT_EQ(count(S("M_Money"), S("M_id like 'P%' and Money_Bz='开卡存入'")), 80);
    // After the cancel the dialog no longer reports an import in progress.
    EXPECT_FALSE(d.importing());
}

TEST_F(MemberImportTest, FiguresImportWhateverFormatTheSheetShowsThemIn)
{
    // The cells carry display formats with text around the numbers. Unlike the card number "00045"
    // earlier, figures are taken from the stored value, so 1200, 88.5 and 3 are stored.
    const QString file = book({
        {S("4001"), S("格式"), S("男"), Blank{}, FormattedNumber{1200, "#,##0\"分\""}, FormattedNumber{88.5, "\"¥\"#,##0.00"},
         Blank{}, FormattedNumber{3, "0\"次\""}},
    });
    TF_M_Input d;
    types(d, QString(), S("储值卡"), S("洗车卡"));
    const QStringList log = importThrough(d, file);
    EXPECT_EQ(log.value(1), S("导入会员：格式成功")) << log.join(u'|').toStdString();
    EXPECT_EQ(row(S("select M_Integral,M_Money,M_Degree from Member where M_id='4001'")), S("1200|88.5|3"));
}

} // namespace
