// The shop's WeChat followers against the real server: imported from the member list as a
// text file (UTF-8 or GBK) or a workbook, all rows or none, and searched page by page in the
// member editor to bind a member; an OpenID typed by hand still binds.

#include "member_fixture.h"

#include "WorkbookFixture.h"

#include "core/logic/login/Popedom.h"
#include "members/logic/WxFollowers.h"
#include "members/ui/TFhygl.h"
#include "members/ui/TFhyxx.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/HouseGrid.h"
#include "server/store/Store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese text in this file's literals keeps its
// meaning.
QString S(const char *t) { return QString::fromUtf8(t); }

// Extends MemberServer with a temporary folder for import files and a Store on the server's
// database file, so that tests read Wx_User and Member directly rather than through the UI.
class WeChatFollowers : public MemberServer
{
protected:
    void SetUp() override
    {
        MemberServer::SetUp();
        // After a fatal failure in the base setup the database file is not opened.
        if (HasFatalFailure())
            return;
        db = std::make_unique<Store>(server.databaseFile());
    }
    void TearDown() override
    {
        // The Store is released before the base teardown runs.
        db.reset();
        MemberServer::TearDown();
    }
    // Writes bytes to a fresh file in the temporary folder. A failed open only fails an
    // expectation, and the path is still returned.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // Each Wx_User row as "OpenID|NickName|Address", sorted by OpenID so whole lists compare. An
    // empty address leaves a trailing bar, as in "oA|甲|".
    QStringList followers()
    {
        QStringList out;
        for (const QVariantList &r : db->rows(S("SELECT OpenID, NickName, Address FROM Wx_User ORDER BY OpenID")))
            out << r[0].toString() + u'|' + r[1].toString() + u'|' + r[2].toString();
        return out;
    }
    // 22 followers called 小明01..小明22 and one 阿强, as a GBK text file with headings.
    QString shopFile()
    {
        // A heading row, with CRLF line ends.
        QString text = S("OpenID\t昵称\t地区\r\n");
        // The arg call pads to two digits: i = 7 gives oXM_07 and 小明07, so 22 rows in all.
        for (int i = 1; i <= 22; ++i)
            text += S("oXM_%1\t小明%1\t广东 深圳\r\n").arg(i, 2, 10, QChar(u'0'));
        // This row has no region column, and a blank line follows it. The import still counts 23
        // followers.
        text += S("oAQ-1\t阿强\r\n\r\n");
        return file(S("followers.txt"), Gbk::encode(text));
    }
    // Rows in grid 2's model, which is the page the last search put up.
    static int rowsShown(TFhyxx &e) { return e.DBGridEh(2)->model()->rowCount(); }
    // Button 18 both starts a search and asks for the next page.
    static void searchFor(TFhyxx &e, const QString &text)
    {
        e.Edit(14)->setText(text);
        e.Button(18)->click();
    }

    QTemporaryDir folder;
    std::unique_ptr<Store> db;
};

} // namespace

TEST_F(WeChatFollowers, TheEditorFindsImportedFollowersPageByPageAndBindsOne)
{
    TFhygl list;
    list.importWeChatFile(shopFile());
    // 22 小明 rows plus 阿强 make 23.
    EXPECT_EQ(messages.texts(), QStringList{WxFollowerText::done(23)});
    messages.clear();
    ASSERT_EQ(followers().size(), 23);
    // "oAQ-1" sorts before every "oXM_…" because 'A' < 'X'.
    EXPECT_EQ(followers().first(), S("oAQ-1|阿强|"));
    EXPECT_EQ(followers().last(), S("oXM_22|小明22|广东 深圳"));

    // Each press asks for the next page of 20; only opening the panel starts again.
    TFhyxx e;
    e.show();
    // Checkbox 4 must be set before button 10 opens the search panel.
    e.CheckBox(4)->setChecked(true);
    e.Button(10)->click();
    searchFor(e, S("小明"));
    EXPECT_EQ(rowsShown(e), 20);
    // 22 matches minus the first page of 20 leaves 2.
    e.Button(18)->click();
    EXPECT_EQ(rowsShown(e), 2);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    e.Button(18)->click();
    // A third press finds nothing, and the server's refusal reaches the user as a message.
    EXPECT_EQ(messages.texts(), QStringList{GatewayText::ServerRefused + S("没有更多符合条件的微信好友了")});
    EXPECT_EQ(rowsShown(e), 2) << "the last page stays";
    messages.clear();
    // Reopening the panel resets the paging, so the same search shows 20 rows again.
    e.Button(10)->click();
    searchFor(e, S("小明"));
    EXPECT_EQ(rowsShown(e), 20);
    e.Button(10)->click();
    searchFor(e, S("小明%"));   // a wildcard is text
    EXPECT_EQ(rowsShown(e), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();

    // Found by its exact OpenID, chosen, saved with the member.
    e.Button(10)->click();
    searchFor(e, S("oXM_07"));
    ASSERT_EQ(rowsShown(e), 1);
    // Choosing the single row hides panel 4 and fills edits 12 (nickname) and 13 (OpenID).
    e.wxChoose();
    EXPECT_FALSE(e.Panel(4)->isVisible());
    EXPECT_EQ(e.Edit(12)->text(), S("小明07"));
    EXPECT_EQ(e.Edit(13)->text(), S("oXM_07"));
    e.Edit(2)->setText(S("微信会员"));
    e.ComboBox(1)->setCurrentIndex(e.ComboBox(1)->findText(S("金卡")));
    // The card number is taken before saving so that the Member row can be found by M_id.
    const QString card = e.cardNo();
    e.Button(1)->click();
    ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(db->scalar(S("SELECT OpenID || '|' || NickName FROM Member WHERE M_id = ?"), {card}).toString(), S("oXM_07|小明07"));
}

TEST_F(WeChatFollowers, AnOpenIdTypedByHandStillBindsTheMember)
{
    exec(S("insert into Bank_Card (id,C_B_Name) values ('b1','储值卡')"));
    TFhyxx e;
    // Loads member 1001 for editing; the test stops if that fails.
    ASSERT_TRUE(e.prepareEdit(S("1001")));
    e.CheckBox(4)->setChecked(true);
    e.Edit(12)->setText(S("手填"));
    e.Edit(13)->setText(S("oHand_1"));
    e.Button(1)->click();
    ASSERT_EQ(e.result(), QDialog::Accepted) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(db->scalar(S("SELECT OpenID || '|' || NickName FROM Member WHERE M_id = '1001'")).toString(), S("oHand_1|手填"));
}

TEST_F(WeChatFollowers, AFileIsTakenWholeOrNotAtAll)
{
    TFhygl list;
    // A workbook, UTF-8 text with a byte-order mark and commas: a second import replaces
    // nicknames and keeps the followers it does not name.
    const QString book = folder.filePath(S("followers.xlsx"));
    // Lower-case headings. oA has no address and oB has 北京.
    WriteXlsx(book, {{S("Sheet1"), {{S("openid"), S("nickname")}, {S("oA"), S("甲")}, {S("oB"), S("乙"), S("北京")}}}});
    list.importWeChatFile(book);
    // Starts with a UTF-8 byte-order mark. " oC , 丙 " is stored trimmed, and oB's nickname and
    // address are overwritten.
    list.importWeChatFile(file(S("again.csv"), QByteArray("\xEF\xBB\xBF") + S("oB,乙二,上海\n oC , 丙 \n").toUtf8()));
    EXPECT_EQ(messages.texts(), (QStringList{WxFollowerText::done(2), WxFollowerText::done(2)}));
    EXPECT_EQ(followers(), (QStringList{S("oA|甲|"), S("oB|乙二|上海"), S("oC|丙|")}));
    // Each successful import writes one log line.
    EXPECT_EQ(count(S("Log_Work"), S("Content = '导入微信关注者：2人'")), 2);

    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *said;
    } bad[] = {
        {"nickname-first.txt", S("oD\t丁\n小明\toE\n").toUtf8(), "第2行的OpenID“小明”不正确（只能是50个以内的字母、数字、-和_）"},
        {"twice.txt", S("oD\t丁\noE\t戊\noD\t丁丁\n").toUtf8(), "第3行的OpenID“oD”与第1行重复"},
        {"long-name.txt", (S("oD\t") + QString(26, QChar(u'长'))).toUtf8(), "第1行的微信昵称超过50个字节（一个汉字占两个字节）"},
        {"headings-only.txt", S("OpenID\t昵称\n").toUtf8(), "文件中没有微信关注者"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        messages.clear();
        list.importWeChatFile(file(S(c.name), c.bytes));
        EXPECT_EQ(messages.texts(), QStringList{S(c.said)});
    }
    messages.clear();
    // Importing a missing file gives one message that names the file.
    list.importWeChatFile(folder.filePath(S("missing.txt")));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(S("missing.txt"))) << messages.texts()[0].toStdString();
    // Only the three followers from the earlier good imports remain.
    EXPECT_EQ(followers().size(), 3) << "nothing of a bad file is taken";

    // The server refuses what a till should not have sent, whole.
    TClientDataSet ds;
    // The packet is built by hand, bypassing the till's checks. "o F" contains a space, so the
    // server must refuse it.
    ds.SetData(WxFollowersPacket({{S("oF"), S("己"), {}}, {S("o F"), S("庚"), {}}}));
    const QByteArray packet = ds.Data();
    QString failure;
    EXPECT_FALSE(TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &r) { return s.Import_WxUser(r, packet); }, failure));
    EXPECT_EQ(failure, GatewayText::ServerRefused + S("第2个关注者的OpenID“o F”不正确（只能是50个以内的字母、数字、-和_）"));
    // Nothing of the refused packet is stored, not even the valid oF.
    EXPECT_EQ(followers().size(), 3);
}

TEST_F(WeChatFollowers, TheImportNeedsTheMemberImportRight)
{
    TFhygl list;
    int notices = 0;
    // Counts refusal notices, and keeps the previous hook so it can be put back.
    const PopedomNoticeHook previous = SetPopedomNoticeHook([&] { ++notices; });
    {
        // The operator and rights are changed under the state lock.
        QWriteLocker lock(&StateLock());
        Czy = S("小王");
        QString rights(20, QLatin1Char('1'));
        // Every right is granted except position 6, so a refusal shows that this position governs
        // the import.
        rights[6] = QLatin1Char('0');
        Qx[2] = rights;
    }
    list.ImportWeChat();   // refused before any file dialog
    // Restored before the checks so that the hook does not outlive this test.
    SetPopedomNoticeHook(previous);
    EXPECT_EQ(notices, 1);
    // No follower was stored because the refusal came first.
    EXPECT_TRUE(followers().isEmpty());
}
