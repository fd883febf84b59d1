// The joint checkout and scan-to-pay: the checks of the joint parts, a bill split over the
// tenders and saved with its order ids against the real server, the scan dialogs with the
// payment simulator, a save that fails after the customer paid (the journal keeps the order
// and the next start lists it), and the payment settings with their scrambled values.

#include "sale_fixture.h"

#include "cashier/logic/JointTender.h"
#include "cashier/logic/PayJournal.h"
#include "cashier/logic/PaySettings.h"
#include "cashier/logic/ScanPay.h"
#include "cashier/ui/TF_C_Union.h"
#include "cashier/ui/TF_PayJournal.h"
#include "cashier/ui/TF_PaySetup.h"
#include "cashier/ui/TF_ScanPay.h"
#include "platform/ini/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <functional>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

UnionPay parts(const char *stored, const char *cash, const char *card = "0", const char *points = "0",
               const char *voucher = "0", const char *alipay = "0", const char *wechat = "0", const char *other = "0")
{
    UnionPay p;
    p.storedValue = Money(stored);
    p.tendered = Money(cash);
    p.card = Money(card);
    p.points = Money(points);
    p.voucher = Money(voucher);
    p.alipay = Money(alipay);
    p.wechat = Money(wechat);
    p.other = Money(other);
    return p;
}

void writeVqPay(const QString &key, const QString &value)
{
    ASSERT_TRUE(IniFile(DataFile(QStringLiteral("SysSetup.ini"))).writeString(QStringLiteral("VqPay"), key, value));
}

} // namespace

TEST(JointTender, TheChecksInTheirOrder)
{
    UnionRequest r;
    r.total = Money("100");
    r.knje = Money("80");
    r.hyjf = 380;
    r.integral = 10;
    struct Case
    {
        const char *name;
        UnionPay pay;
        bool returnMode;
        QString message;
        JointPart focus;
    };
    const QString ok;
    const Case cases[] = {
        {"stored 60 + cash 50: 10 change", parts("60", "50"), false, ok, JointPart::StoredValue},
        {"exact over all eight", parts("10", "10", "10", "10", "10", "20", "20", "10"), false, ok, JointPart::StoredValue},
        {"over the balance, also in a return", parts("90", "10"), true, JointText::NotEnoughMoney, JointPart::StoredValue},
        {"points worth more than held", parts("0", "61", "0", "39"), false, JointText::NotEnoughPoints, JointPart::Points},
        {"30 cash only", parts("0", "30"), false, JointText::TooLittle, JointPart::Cash},
        {"70 WeChat + 40 voucher", parts("0", "0", "0", "0", "40", "0", "70"), false, JointText::TooMuch, JointPart::Cash},
        {"the other parts exactly the total, no cash", parts("60", "0", "40"), false, ok, JointPart::StoredValue},
        {"the other parts a cent above it", parts("60", "0", "40.01"), false, JointText::TooMuch, JointPart::Cash},
        {"a negative voucher", parts("0", "110", "0", "0", "-10"), false, JointText::Negative, JointPart::Voucher},
        {"negative cash", parts("0", "-1", "101"), false, JointText::Negative, JointPart::Cash},
        {"scan-to-pay in a return", parts("0", "0", "0", "0", "0", "100"), true, JointText::ScanInReturn, JointPart::Alipay},
        {"a voucher above the bound on one tender", parts("0", "0", "0", "0", "150.01"), false,
         QStringLiteral("金额不能大于150.00，请重新输入！"), JointPart::Voucher},
        {"cash tendered above it", parts("0", "1000"), false, QStringLiteral("金额不能大于150.00，请重新输入！"),
         JointPart::Cash},
    };
    r.tenderLimit = Money("150");
    r.alipayScan = true;
    for (const Case &c : cases) {
        r.returnMode = c.returnMode;
        const JointCheck check = CheckJoint(r, c.pay);
        EXPECT_EQ(check.message, c.message) << c.name;
        if (!c.message.isEmpty() && check.hasFocus) {
            EXPECT_EQ(check.focus, c.focus) << c.name;
        }
    }
    // The sale's pay fields: cash is what the other parts leave, the rest is change.
    PayFields pay;
    ApplyUnion(pay, parts("60", "50"), Money("100"), 10);
    EXPECT_EQ(pay.xj, Money("40"));
    EXPECT_EQ(pay.zl, Money("10"));
    EXPECT_EQ(CashHint(parts("60", "50"), Money("100")), QStringLiteral("找零金额：10.00元"));
}

TEST(PayScramble, ValuesRoundTripOrAreRefused)
{
    for (const QString &v : {QStringLiteral("2021000123456789"), QStringLiteral("wx8888888888888888"),
                             QStringLiteral("商户 密钥 A1"), QString(60, u'k')})
        EXPECT_EQ(jm(jm(v)), v) << v.toStdString();
    EXPECT_NE(jm(QStringLiteral("abc")), QStringLiteral("abc"));
    // Would scramble to a NUL, to a line break, to a trailing space the routine drops; too long.
    const QString refused[] = {QStringLiteral("ab") + QChar(ScrambleKey) + QStringLiteral("c"),
                               QStringLiteral("a") + QChar(char16_t(u'\n' ^ ScrambleKey)),
                               QStringLiteral("abc") + QChar(char16_t(u' ' ^ ScrambleKey)), QString(61, u'k')};
    for (const QString &v : refused)
        EXPECT_FALSE(ScrambleProblem(QStringLiteral("密钥"), v).isEmpty()) << v.toStdString();
    EXPECT_EQ(ScrambleProblem(QStringLiteral("密钥"), QString(61, u'k')), QStringLiteral("密钥不能超过60个字符！"));
}

class ScanCheckout : public SaleServer
{
protected:
    void SetUp() override
    {
        SaleServer::SetUp();
        sim->setTimeoutMs(20);
        SetPayTerminal(sim);
        writeVqPay(QStringLiteral("Zfb"), QStringLiteral("1"));
        writeVqPay(QStringLiteral("Wx"), QStringLiteral("1"));
    }
    void TearDown() override
    {
        SetPayTerminal(nullptr);
        SaleServer::TearDown();
    }
    std::shared_ptr<PaySimulator> sim = std::make_shared<PaySimulator>();
};

namespace {

// The joint parts typed for each opening of the joint checkout, and scans that run the
// real collection with a code; a scan of a channel in `cancel` is left without paying.
class JointPrompts final : public CheckoutPrompts
{
public:
    QList<UnionPay> joints;
    QList<UnionRequest> requests;
    QList<ScanRequest> scans;
    QList<PayChannel> cancel;
    QStringList shown;
    std::function<void()> afterPaid;

    bool confirmHang() override { return false; }
    bool cash(Currency, Currency &) override { return false; }
    bool points(Currency) override { return false; }
    bool joint(const UnionRequest &request, UnionPay &p) override
    {
        requests << request;
        if (joints.isEmpty())
            return false;
        p = joints.takeFirst();
        return true;
    }
    bool scan(const ScanRequest &request, QString &orderId) override
    {
        scans << request;
        if (cancel.removeOne(request.channel))
            return false;
        const ScanOutcome out = CollectScan(request, QStringLiteral("280000000000000001"));
        shown << out.message;
        orderId = request.orderId;
        if (out.kind == ScanOutcome::Paid && afterPaid)
            afterPaid();
        return out.kind == ScanOutcome::Paid;
    }
};

} // namespace

TEST_F(ScanCheckout, ABillSplitOverTheTendersIsSavedWithItsOrderIds)
{
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1002")), 10).kind, AddOutcome::Added);   // 75.00
    bill.refreshTotal();
    bill.choose(PayChoice::Union);
    JointPrompts prompts;
    prompts.joints << parts("10", "20", "5", "3", "2", "20", "10", "5");
    const CheckoutOutcome out = bill.checkout(QStringLiteral("分开付"), prompts, false);
    ASSERT_EQ(out.kind, CheckoutOutcome::Saved) << messages.texts().join('|').toStdString();
    ASSERT_EQ(prompts.scans.size(), 2);
    const QString zfb = prompts.scans[0].orderId, wx = prompts.scans[1].orderId;
    EXPECT_TRUE(zfb.startsWith(QStringLiteral("ZFK")) && zfb.size() == OrderIdLength) << zfb.toStdString();
    EXPECT_TRUE(wx.startsWith(QStringLiteral("WFK")));
    EXPECT_EQ(sim->payments().size(), 2);
    EXPECT_DOUBLE_EQ(sim->payments()[0].yuan, 20);
    EXPECT_EQ(sim->payments()[0].operatorName, QStringLiteral("admin"));
    EXPECT_EQ(value(QStringLiteral("select Consume_BZ from M_Consume")),
              QStringLiteral("分开付 支付宝单号%1 微信单号%2").arg(zfb, wx));
    EXPECT_EQ(value(QStringLiteral("select FK_Zfb from M_Consume")), QStringLiteral("20"));
    EXPECT_EQ(value(QStringLiteral("select FK_Wx from M_Consume")), QStringLiteral("10"));
    EXPECT_EQ(value(QStringLiteral("select Cash from M_Consume")), QStringLiteral("20"));
    EXPECT_EQ(value(QStringLiteral("select M_Money from Member where M_id='2001'")), QStringLiteral("90"));
    // Settled: nothing left in the journal; both payments in the log, no payment code.
    EXPECT_TRUE(PayJournal::load().isEmpty());
    QFile log(DataFile(QStringLiteral("VqPay.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_EQ(logged.count(QStringLiteral("成功")), 2);
    EXPECT_FALSE(logged.contains(QStringLiteral("280000000000000001")));

    // With scan-to-pay off an Alipay part is recorded without a scan.
    writeVqPay(QStringLiteral("Zfb"), QStringLiteral("0"));
    SaleBill off(member(), CurrentSaleSettings(), nullptr);
    off.add(goodsRow(QStringLiteral("1002")), 1);
    off.refreshTotal();
    off.choose(PayChoice::Union);
    JointPrompts noScan;
    noScan.joints << parts("0", "0", "0", "0", "0", "7.5");
    ASSERT_EQ(off.checkout(QString(), noScan, false).kind, CheckoutOutcome::Saved);
    EXPECT_TRUE(noScan.scans.isEmpty());
}

TEST_F(ScanCheckout, ACollectedPartIsNotCollectedAgain)
{
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    bill.add(goodsRow(QStringLiteral("1002")), 4);   // 30.00
    bill.refreshTotal();
    bill.choose(PayChoice::Union);
    JointPrompts prompts;
    prompts.cancel << PayChannel::Wechat;
    // Alipay is paid, the WeChat scan is left: back in the joint checkout the cashier puts
    // the WeChat part into cash.
    prompts.joints << parts("0", "0", "0", "0", "0", "20", "10") << parts("0", "10", "0", "0", "0", "1", "0");
    ASSERT_EQ(bill.checkout(QString(), prompts, false).kind, CheckoutOutcome::Saved)
        << messages.texts().join('|').toStdString();
    ASSERT_EQ(prompts.requests.size(), 2);
    EXPECT_TRUE(prompts.requests[1].alipayCollected);
    EXPECT_EQ(prompts.requests[1].start.alipay, Money("20"));
    EXPECT_EQ(prompts.requests[1].start.wechat, Money("10"));   // the amounts are kept
    EXPECT_EQ(sim->payments().size(), 1);
    EXPECT_EQ(value(QStringLiteral("select FK_Zfb from M_Consume")), QStringLiteral("20"));   // as collected
    EXPECT_EQ(value(QStringLiteral("select Cash from M_Consume")), QStringLiteral("10"));
}

TEST_F(ScanCheckout, ASaveThatFailsAfterThePaymentKeepsThePaidOrder)
{
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    bill.add(goodsRow(QStringLiteral("1001")), 2);   // 6.30
    bill.refreshTotal();
    bill.choose(PayChoice::Union);
    JointPrompts prompts;
    prompts.joints << parts("0", "0", "0", "0", "0", "6.3");
    // The customer has paid when the server goes down: the bill cannot be saved.
    prompts.afterPaid = [this] { server.kill(); };
    const CheckoutOutcome failed = bill.checkout(QString(), prompts, false);
    EXPECT_EQ(failed.kind, CheckoutOutcome::Stopped);
    ASSERT_EQ(prompts.scans.size(), 1);
    const QString id = prompts.scans[0].orderId;
    EXPECT_FALSE(failed.failure.isEmpty());
    EXPECT_TRUE(failed.unsettled.contains(id)) << failed.unsettled.toStdString();
    EXPECT_TRUE(bill.hasCollected());

    // The journal survives the program: the next start lists the order.
    const QList<PaidOrder> left = PayJournal::load();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].orderId, id);
    EXPECT_EQ(left[0].state, PaidOrder::State::Paid);
    EXPECT_EQ(left[0].amount, Money("6.3"));
    EXPECT_EQ(left[0].cardNo, QStringLiteral("2001"));
    QStringList listed;
    WhenShown<TF_PayJournal>([&](TF_PayJournal &d) {
        for (int i = 0; i < d.ListBox1()->count(); ++i)
            listed << d.ListBox1()->item(i)->text();
        d.Button1()->click();   // settled by hand (the confirmation answers Yes)
    });
    messages.answer(Msg::Button::Yes);
    ShowUnsettledPayments(nullptr);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0].contains(id) && listed[0].contains(QStringLiteral("6.30元")));
    EXPECT_TRUE(PayJournal::load().isEmpty());

    // Paid but unsaved, the bill takes no other tender that would charge the customer again.
    bill.choose(PayChoice::Cash);
    messages.clear();
    EXPECT_EQ(bill.checkout(QString(), prompts, false).kind, CheckoutOutcome::Stopped);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("本单已扫码收款，请用联合结帐完成本单")});
}

TEST_F(ScanCheckout, TheScanDialogRetriesWithTheSameOrderIdAndSurvivesAMissingLibrary)
{
    ScanRequest r;
    r.channel = PayChannel::Wechat;
    r.orderId = NewOrderId(PayChannel::Wechat, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    r.amount = Money("12.5");
    r.operatorName = QStringLiteral("admin");
    EXPECT_EQ(r.orderId, QStringLiteral("WFK20240102030405"));
    sim->script({PaySimulator::Answer::Decline, PaySimulator::Answer::Timeout, PaySimulator::Answer::Fail,
                 PaySimulator::Answer::Accept});
    {
        TF_WxFk d(r);
        d.show();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("微信付款"));
        EXPECT_EQ(d.Label4()->text(), QStringLiteral("12.50"));
        d.Button1()->click();   // no code
        d.AdvEdit4()->setText(QStringLiteral(" 13579 "));
        for (int i = 0; i < 3; ++i)   // declined, timed out, the library broke off
            QTest::keyClick(d.AdvEdit4(), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        // The order whose outcome is unknown stays in the journal until an answer comes.
        ASSERT_EQ(PayJournal::load().size(), 1);
        EXPECT_EQ(PayJournal::load()[0].state, PaidOrder::State::Pending);
        d.Button1()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 5) << texts.join('|').toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("付款码不能为空！"));
    EXPECT_EQ(texts[1], QStringLiteral("支付失败！"));
    EXPECT_EQ(texts[2], QStringLiteral("支付失败！"));
    EXPECT_TRUE(texts[3].startsWith(QStringLiteral("本地提示：\r支付库出错，付款结果未知："))) << texts[3].toStdString();
    EXPECT_EQ(texts[4], QStringLiteral("支付成功！"));
    for (const PaySimulator::Payment &p : sim->payments()) {
        EXPECT_EQ(p.orderId, r.orderId);
        EXPECT_EQ(p.payCode, QStringLiteral("13579"));
    }
    EXPECT_EQ(sim->calls().count(QStringLiteral("initialization_Pay")), 4);
    EXPECT_EQ(sim->calls().count(QStringLiteral("FreeDll")), 4);
    ASSERT_EQ(PayJournal::load().size(), 1);
    EXPECT_EQ(PayJournal::load()[0].state, PaidOrder::State::Paid);

    // No library and no simulator: a clear message, the dialog stays, nothing is journalled.
    ASSERT_TRUE(PayJournal::remove({r.orderId}));
    SetPayTerminal(nullptr);
    messages.clear();
    TF_ZfbFk z(r);
    z.show();
    z.AdvEdit4()->setText(QStringLiteral("1"));
    z.Button1()->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("找不到支付库："))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(z.isVisible());
    EXPECT_TRUE(PayJournal::load().isEmpty());
    // A part of 0 closes at once without the library.
    r.amount = Currency();
    TF_ZfbFk zero(r);
    zero.AdvEdit4()->setText(QStringLiteral("1"));
    zero.Button1()->click();
    EXPECT_EQ(zero.result(), QDialog::Accepted);
}

TEST_F(ScanCheckout, TheJointDialogChecksAndKeepsACollectedPart)
{
    UnionRequest r;
    r.total = Money("100");
    r.knje = Money("80");
    r.hyjf = 380;
    r.integral = 10;
    r.pointsEnabled = false;
    r.alipayCollected = true;
    r.start.alipay = Money("30");
    TF_C_Union d(r);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("联合结帐"));
    EXPECT_EQ(d.Label2()->text(), QStringLiteral("￥100.00"));
    EXPECT_FALSE(d.edit(JointPart::Points)->isEnabled());
    EXPECT_FALSE(d.edit(JointPart::Alipay)->isEnabled());
    d.edit(JointPart::StoredValue)->setValue(60);
    d.edit(JointPart::Cash)->setValue(20);
    QTest::keyClick(d.edit(JointPart::StoredValue), Qt::Key_Return);   // on to cash
    EXPECT_TRUE(d.edit(JointPart::Cash)->hasFocus());
    EXPECT_EQ(d.Label4()->text(), QStringLiteral("找零金额：10.00元"));
    d.edit(JointPart::Voucher)->setValue(-5);
    QTest::keyClick(&d, Qt::Key_Equal);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("结帐金额不能为负数")});
    EXPECT_TRUE(d.isVisible());
    d.edit(JointPart::Voucher)->setValue(0);
    d.Button1()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.parts().alipay, Money("30"));
}

TEST_F(ScanCheckout, TheChangeFollowsEveryEditAndTheFieldsStayWhereTheyAre)
{
    UnionRequest r;
    r.total = Money("1.8");
    r.knje = Money("80");
    r.hyjf = 380;
    r.integral = 10;
    TF_C_Union d(r);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    const auto places = [&d] {
        QApplication::processEvents();   // the layout moves its widgets when it gets to it
        QList<QRect> at;
        for (int i = 0; i < JointPartCount; ++i)
            at << d.edit(JointPart(i))->geometry();
        return at << d.Button1()->geometry() << d.Button2()->geometry();
    };
    const QList<QRect> start = places();
    const auto type = [&d](JointPart part, const char *text) {
        d.edit(part)->selectAll();
        QTest::keyClicks(d.edit(part), QString::fromLatin1(text));
    };
    ASSERT_TRUE(d.edit(JointPart::StoredValue)->hasFocus());
    EXPECT_EQ(d.Label4()->text(), QStringLiteral("说明：卡内余额80.00元"));
    type(JointPart::StoredValue, "1");
    QTest::keyClick(d.edit(JointPart::StoredValue), Qt::Key_Return);
    ASSERT_TRUE(d.edit(JointPart::Cash)->hasFocus());
    EXPECT_EQ(d.Label4()->text(), QStringLiteral("找零金额：-0.80元")) << "what cash has still to pay";
    // Each keystroke in the cash, and a part changed elsewhere meanwhile, moves the change.
    const std::pair<const char *, const char *> typed[] = {{"0.8", "找零金额：0.00元"}, {"2", "找零金额：1.20元"}};
    for (const auto &[text, hint] : typed) {
        type(JointPart::Cash, text);
        EXPECT_EQ(d.Label4()->text(), QString::fromUtf8(hint)) << text;
    }
    d.edit(JointPart::StoredValue)->setValue(1.5);
    EXPECT_EQ(d.Label4()->text(), QStringLiteral("找零金额：1.70元"));
    EXPECT_EQ(places(), start);

    QTest::keyClick(d.edit(JointPart::Cash), Qt::Key_Return);   // on to the card: no hint
    ASSERT_TRUE(d.edit(JointPart::Card)->hasFocus());
    EXPECT_FALSE(d.Label4()->isVisible());
    EXPECT_EQ(places(), start) << "the hidden hint keeps its room";
    d.edit(JointPart::Voucher)->setValue(0.3);
    QTest::keyClick(d.edit(JointPart::Card), Qt::Key_F3);
    EXPECT_EQ(d.Label4()->text(), QStringLiteral("找零金额：2.00元"));
    QTest::keyClick(d.edit(JointPart::Cash), Qt::Key_F5);   // the points hint is the longest
    EXPECT_EQ(d.Label4()->text(), QStringLiteral("说明：10积分等价于1元；可用积分380分"));
    EXPECT_EQ(places(), start);
}

TEST_F(ScanCheckout, AReturnRefusesScanToPay)
{
    SaleBill bill(member(SaleOpening::Mode::Return), CurrentSaleSettings(), nullptr);
    bill.add(goodsRow(QStringLiteral("1002")), 1);
    bill.refreshTotal();
    bill.choose(PayChoice::Union);
    JointPrompts prompts;
    prompts.joints << parts("0", "0", "0", "0", "0", "7.5");
    EXPECT_EQ(bill.checkout(QString(), prompts, false).kind, CheckoutOutcome::Stopped);
    EXPECT_EQ(messages.texts(), QStringList{JointText::ScanInReturn});
    EXPECT_TRUE(prompts.scans.isEmpty());
    EXPECT_TRUE(sim->payments().isEmpty());
}

class PaySetupWindow : public SaleServer
{
};

TEST_F(PaySetupWindow, SettingsRoundTripWithTheKeyFileForItsOwnerOnly)
{
    const QString source = folder.filePath(QStringLiteral("merchant.pem"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("-----BEGIN PRIVATE KEY-----\nsecret\n");
    }
    {
        TF_PaySetup d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("支付设置"));
        EXPECT_EQ(d.Edit(2)->text(), QStringLiteral("会员消费"));
        d.CheckBox(1)->setChecked(true);
        d.Edit(1)->setText(QStringLiteral("  2021000123456789  "));
        d.Edit(3)->setText(folder.filePath(QStringLiteral("none.pem")));
        d.Button(1)->click();   // the key file cannot be copied: not saved
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("无法读取私钥文件"))) << messages.texts()[0].toStdString();
        EXPECT_FALSE(IniFile(DataFile(QStringLiteral("SysSetup.ini"))).valueExists(QStringLiteral("VqPay"), QStringLiteral("Zfb_Appid")));
        d.Edit(3)->setText(source);
        d.CheckBox(2)->setChecked(true);
        d.Edit(5)->setText(QStringLiteral("wx123"));
        d.Edit(7)->setText(QStringLiteral("1900000109"));
        d.Edit(8)->setText(QStringLiteral("k") + QChar(ScrambleKey));   // would scramble to NUL
        messages.clear();
        d.Button(1)->click();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("密钥含有不能保存的字符！")});
        EXPECT_EQ(d.PageControl1()->currentIndex(), 1);
        d.Edit(8)->setText(QString(61, u'k'));
        messages.clear();
        d.Button(1)->click();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("密钥不能超过60个字符！")});
        d.Edit(8)->setText(QStringLiteral("8934e7d15453e97507ef794cf7b0519d"));
        d.CheckBox(3)->setChecked(true);   // receipts without a printer
        messages.clear();
        d.Button(1)->click();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请选择打印机！")});
        EXPECT_EQ(d.PageControl1()->currentIndex(), 2);
        d.CheckBox(3)->setChecked(false);
        messages.clear();
        d.Button(1)->click();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("保存完成！")});
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    const IniFile ini(DataFile(QStringLiteral("SysSetup.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("VqPay"), QStringLiteral("Zfb_Appid")), jm(QStringLiteral("2021000123456789")));
    EXPECT_NE(ini.readString(QStringLiteral("VqPay"), QStringLiteral("Wx_KEYID")), QStringLiteral("8934e7d15453e97507ef794cf7b0519d"));
    QFile key(KeyCopyPath());
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Opened again: the values unscrambled and trimmed. Saved with Alipay off: its keys stay.
    TF_PaySetup again;
    EXPECT_EQ(again.Edit(1)->text(), QStringLiteral("2021000123456789"));
    EXPECT_EQ(again.Edit(8)->text(), QStringLiteral("8934e7d15453e97507ef794cf7b0519d"));
    again.CheckBox(1)->setChecked(false);
    again.Button(1)->click();
    EXPECT_EQ(IniFile(DataFile(QStringLiteral("SysSetup.ini"))).readString(QStringLiteral("VqPay"), QStringLiteral("Zfb_Appid")),
              jm(QStringLiteral("2021000123456789")));

    // A test payment saves first, then pays 0.01 as "admin" and always releases the library.
    auto sim = std::make_shared<PaySimulator>();
    SetPayTerminal(sim);
    TF_PaySetup test;
    test.Edit(9)->setText(QStringLiteral("13579"));
    messages.clear();
    QTest::keyClick(test.Edit(9), Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("支付成功！")});
    ASSERT_EQ(sim->payments().size(), 1);
    EXPECT_TRUE(sim->payments()[0].orderId.startsWith(QStringLiteral("FB")));
    EXPECT_DOUBLE_EQ(sim->payments()[0].yuan, 0.01);
    EXPECT_EQ(sim->payments()[0].operatorName, QStringLiteral("admin"));
    EXPECT_EQ(sim->calls().last(), QStringLiteral("FreeDll"));
    QFile log(DataFile(QStringLiteral("VqPay.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("测试支付成功")));
    SetPayTerminal(nullptr);
}
