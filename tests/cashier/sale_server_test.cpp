// The bill of the sale dialog against the real server: the goods it reads, the level
// prices, the stock checks, the checks of a checkout, what follows a saved bill, and the
// plans of the texts it sends.

#include "sale_fixture.h"
#include "QueryPlan.h"
#include "pdf_text.h"

#include "cashier/logic/Checkout.h"
#include "core/logic/print/U_Print.h"
#include "core/logic/print/U_Print_Pt.h"
#include "core/logic/print/U_Print_Raw.h"
#include "core/logic/sms/U_SMS.h"
#include "core/ui/CoreWindows.h"
#include "platform/devices/RawPrinter.h"
#include "platform/devices/SmsGateway.h"
#include "platform/ini/IniFile.h"
#include "platform/report/Report.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"
#include "server/store/Dialect.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

namespace {

// Answers of the checkout's small dialogs, and what they were asked.
class ScriptedPrompts final : public CheckoutPrompts
{
public:
    bool hang = true;
    bool cashOk = true;
    Currency tendered;
    bool pointsOk = true;
    QStringList asked;

    bool confirmHang() override
    {
        asked << QStringLiteral("hang");
        return hang;
    }
    bool cash(Currency total, Currency &t) override
    {
        asked << QStringLiteral("cash ") + total.toString();
        t = tendered;
        return cashOk;
    }
    bool points(Currency total) override
    {
        asked << QStringLiteral("points ") + total.toString();
        return pointsOk;
    }
    bool joint(const UnionRequest &, UnionPay &) override
    {
        asked << QStringLiteral("joint");
        return false;
    }
};

} // namespace

TEST_F(SaleServer, LinesArePricedForTheLevelAndTheBasketCountsAgainstStock)
{
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    // A level price of the member's level beats the goods' own lower rate.
    EXPECT_EQ(bill.add(goodsRow(QStringLiteral("1002")), 2).kind, AddOutcome::Added);
    SaleLine l = SaleLines::At(bill.lines().ordinary());
    EXPECT_DOUBLE_EQ(l.Price, 10);
    EXPECT_DOUBLE_EQ(l.Rebate, 1);
    EXPECT_DOUBLE_EQ(l.Member_Price, 7.5);
    EXPECT_DOUBLE_EQ(l.zje, 15);
    // No level price: the lower of 1 and the level's 0.9.
    EXPECT_EQ(bill.add(goodsRow(QStringLiteral("1001")), 1.5).kind, AddOutcome::Added);
    l = SaleLines::At(bill.lines().ordinary());
    EXPECT_DOUBLE_EQ(l.Member_Price, 3.15);
    EXPECT_DOUBLE_EQ(l.Profit, 2);
    // Two in stock, 1.5 on the bill already: one more is too many.
    const AddOutcome over = bill.add(goodsRow(QStringLiteral("1001")), 1);
    EXPECT_EQ(over.kind, AddOutcome::Refused);
    EXPECT_EQ(over.message, QStringLiteral("销售数量大于库存量，不能销售！"));
    EXPECT_EQ(over.focus, SaleFocus::Quantity);
    EXPECT_EQ(bill.lines().ordinary().RecordCount(), 2);
    EXPECT_EQ(bill.add(goodsRow(QStringLiteral("1001")), 0.5).kind, AddOutcome::Added);
    // Service goods are never refused.
    EXPECT_EQ(bill.add(goodsRow(QStringLiteral("1003")), 50).kind, AddOutcome::Added);
    EXPECT_EQ(bill.refreshTotal(), Money("1371.3"));   // 15 + 4.725 + 1.575 + 50 x 27

    // A return takes back more than is in stock.
    SaleBill back(member(SaleOpening::Mode::Return), CurrentSaleSettings(), nullptr);
    EXPECT_EQ(back.add(goodsRow(QStringLiteral("1001")), 3).kind, AddOutcome::Added);
    // With stock allowed below zero a sale does too.
    settings(true, true);
    SaleBill minus(member(), CurrentSaleSettings(), nullptr);
    EXPECT_EQ(minus.add(goodsRow(QStringLiteral("1001")), 3).kind, AddOutcome::Added);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(SaleServer, ATimedLineLeavesOnlyHangingUntilItIsDeleted)
{
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    EXPECT_EQ(bill.choice(), PayChoice::StoredValue);
    const QDateTime now(QDate(2026, 5, 10), QTime(9, 5));
    EXPECT_EQ(bill.add(goodsRow(QStringLiteral("3001")), 1, now).kind, AddOutcome::Added);
    EXPECT_EQ(bill.lines().timed().RecordCount(), 1);
    const SaleLine t = SaleLines::At(bill.lines().timed());
    EXPECT_DOUBLE_EQ(t.Member_Price, 18);   // the level's 0.9 of 20 an hour
    EXPECT_EQ(t.kssj, QStringLiteral("2026-05-10 09:05"));
    EXPECT_EQ(bill.choice(), PayChoice::Hang);
    for (PayChoice c : {PayChoice::StoredValue, PayChoice::Cash, PayChoice::CreditCard, PayChoice::Points, PayChoice::Union})
        EXPECT_FALSE(bill.enabled(c)) << int(c);
    EXPECT_TRUE(bill.enabled(PayChoice::Hang));
    EXPECT_TRUE(bill.deleteCurrent(true));
    EXPECT_EQ(bill.choice(), PayChoice::Cash);
    for (PayChoice c : {PayChoice::StoredValue, PayChoice::Cash, PayChoice::CreditCard, PayChoice::Points, PayChoice::Union})
        EXPECT_TRUE(bill.enabled(c)) << int(c);

    // Without payment by points the points radio stays off; a return hangs nothing.
    settings(false, false);
    SaleBill noPoints(member(), CurrentSaleSettings(), nullptr);
    noPoints.add(goodsRow(QStringLiteral("3001")), 1);
    noPoints.deleteCurrent(true);
    EXPECT_FALSE(noPoints.enabled(PayChoice::Points));
    SaleBill back(member(SaleOpening::Mode::Return), CurrentSaleSettings(), nullptr);
    EXPECT_FALSE(back.enabled(PayChoice::Hang));
    const AddOutcome refused = back.add(goodsRow(QStringLiteral("3001")), 1);
    EXPECT_EQ(refused.kind, AddOutcome::Refused);
    EXPECT_EQ(refused.message, QStringLiteral("计时商品不能退货！"));
    EXPECT_TRUE(back.lines().isEmpty());
}

TEST_F(SaleServer, TheLineEditorReadsTheStockAgainAndCountsTheOtherLines)
{
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1001")), 1).kind, AddOutcome::Added);
    ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1001")), 0.5).kind, AddOutcome::Added);
    // Stock is 2; the other line holds 1: 1 more passes, 1.5 does not.
    EXPECT_EQ(bill.modifyStockCheck(1), QString());
    EXPECT_EQ(bill.modifyStockCheck(1.5), QStringLiteral("销售数量大于库存量，不能销售！"));
    // The stock read again, not the one found by the search.
    exec(QStringLiteral("update Goods set S_Amount=1.2 where G_id='1001'"));
    EXPECT_EQ(bill.modifyStockCheck(0.5), QStringLiteral("销售数量大于库存量，不能销售！"));
    SaleBill back(member(SaleOpening::Mode::Return), CurrentSaleSettings(), nullptr);
    back.add(goodsRow(QStringLiteral("1001")), 9);
    EXPECT_EQ(back.modifyStockCheck(20), QString());
}

TEST_F(SaleServer, CheckoutChecksStopWithThePayFieldsAndPointsAsTheyWere)
{
    ScriptedPrompts prompts;
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    // Hanging needs a line.
    bill.choose(PayChoice::Hang);
    CheckoutOutcome out = bill.checkout(QString(), prompts, false);
    EXPECT_EQ(out.kind, CheckoutOutcome::Stopped);
    EXPECT_EQ(out.focus, SaleFocus::Search);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请选择要结账的商品!")});
    EXPECT_TRUE(prompts.asked.isEmpty());

    ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1002")), 14).kind, AddOutcome::Added);   // 105.00
    bill.refreshTotal();
    bill.recomputePoints();
    const double jf = bill.jf();
    EXPECT_DOUBLE_EQ(jf, 10);
    EXPECT_EQ(bill.syje(), Money("5"));

    // More than the balance the panel showed.
    messages.clear();
    bill.choose(PayChoice::StoredValue);
    out = bill.checkout(QString(), prompts, false);
    EXPECT_EQ(out.kind, CheckoutOutcome::Stopped);
    EXPECT_EQ(out.focus, SaleFocus::Total);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("卡内金额不足，请选择其它结帐方式")});

    // Within the panel's balance, but the balance on the server has dropped since.
    ASSERT_TRUE(bill.deleteCurrent(false));
    ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1002")), 4).kind, AddOutcome::Added);   // 30.00
    bill.refreshTotal();
    exec(QStringLiteral("update Member set M_Money=29.99 where M_id='2001'"));
    messages.clear();
    out = bill.checkout(QString(), prompts, false);
    EXPECT_EQ(out.kind, CheckoutOutcome::Stopped);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("卡内金额不足，请选择其它结帐方式")});

    // Cancelled cash and points dialogs stop too.
    prompts.cashOk = false;
    prompts.pointsOk = false;
    bill.choose(PayChoice::Cash);
    EXPECT_EQ(bill.checkout(QString(), prompts, false).kind, CheckoutOutcome::Stopped);
    bill.choose(PayChoice::Points);
    EXPECT_EQ(bill.checkout(QString(), prompts, false).kind, CheckoutOutcome::Stopped);
    prompts.hang = false;
    bill.choose(PayChoice::Hang);
    EXPECT_EQ(bill.checkout(QString(), prompts, false).kind, CheckoutOutcome::Stopped);
    EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("cash 30"), QStringLiteral("points 30"), QStringLiteral("hang")}));
    EXPECT_EQ(bill.pay().Fkfs_Str, QString());
    EXPECT_EQ(bill.pay().czk, Currency());
    EXPECT_EQ(bill.lines().ordinary().RecordCount(), 1);
}

TEST_F(SaleServer, AFailedSaveKeepsTheBillAndSaysWhy)
{
    ScriptedPrompts prompts;
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1002")), 1).kind, AddOutcome::Added);
    bill.refreshTotal();
    bill.recomputePoints();
    // The goods has gone from the file since it was put on the bill.
    // (goods with stock stay on file: its stock goes first)
    exec(QStringLiteral("update Goods set S_Amount=0 where G_id='1002'"));
    exec(QStringLiteral("delete from Goods where G_id='1002'"));
    bill.choose(PayChoice::CreditCard);
    const CheckoutOutcome out = bill.checkout(QStringLiteral("备注"), prompts, false);
    EXPECT_EQ(out.kind, CheckoutOutcome::Stopped);
    EXPECT_EQ(out.focus, SaleFocus::Total);
    EXPECT_EQ(out.failure.text, QStringLiteral("服务器返回提示！商品不存在"));
    EXPECT_TRUE(out.failure.info);
    EXPECT_TRUE(messages.texts().isEmpty()) << "the dialog shows it";
    EXPECT_EQ(bill.lines().ordinary().RecordCount(), 1);
    EXPECT_EQ(bill.pay().xyk, Currency());
}

class SaleAfterSave : public SaleServer
{
protected:
    void SetUp() override
    {
        SaleServer::SetUp();
        if (HasFatalFailure())
            return;
        previousPrinter = RawPrinter::setDriver(printer);
        IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
        ini.writeString(QStringLiteral("printer"), QStringLiteral("printer_name"), QStringLiteral("POS58"));
        ini.writeBool(QStringLiteral("printer"), QStringLiteral("qydyj_YN"), true);
        ini.writeInteger(QStringLiteral("printer"), QStringLiteral("dyfs"), 1);   // the POS printer, raw
        IniFile(SessionConfig::iniFile()).writeBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), true);
        gateway->setAccount(QStringLiteral("shop"), QStringLiteral("s3cret"));
        gateway->setBalance(1000);
        SetSmsGateway(gateway);
        exec(QStringLiteral("update SMS_SYS set SMS_Name='shop',SMS_Pass='s3cret',Auto_dl=-1"));
        exec(QStringLiteral("insert into StockChange (State,G_id,Price,Rebate,Member_Price,Amount_IN,Consume_id)"
                                            " values (3,'1001',3.5,0.9,3.15,2,'TH001')"));
        QWriteLocker lock(&StateLock());
        hyxf_SMS = true;
        hyxf_nr = QStringLiteral("<会员姓名>消费<消费金额>元，余额<卡内余额>元，积分<当前积分>。");
    }
    void TearDown() override
    {
        SetSmsGateway(nullptr);
        RawPrinter::setDriver(previousPrinter);
        SaleServer::TearDown();
    }
    std::shared_ptr<RawPrinterSimulator> printer = std::make_shared<RawPrinterSimulator>();
    std::shared_ptr<RawPrinterDriver> previousPrinter;
    std::shared_ptr<SmsGatewaySimulator> gateway = std::make_shared<SmsGatewaySimulator>();
};

TEST_F(SaleAfterSave, ReceiptAndSmsCarryTheFiguresReadAfterTheSave)
{
    BillHeader bill;
    bill.czy = QStringLiteral("admin");
    bill.total = Money("6.3");
    bill.jf = 0;
    bill.pay.xj = Money("6.3");
    bill.pay.Fkfs_Str = PayCaption(PayChoice::Cash);
    exec(QStringLiteral("update Member set M_Money=93.7,M_Integral=370 where M_id='2001'"));
    AfterSave(member(SaleOpening::Mode::Return), bill, QStringLiteral("TH001"), true);
    ASSERT_EQ(printer->documents().size(), 1);
    const QByteArray receipt = printer->documents()[0].bytes;
    EXPECT_TRUE(receipt.contains(Gbk::encode(QStringLiteral("流水单号:TH001"))));
    EXPECT_TRUE(receipt.contains(Gbk::encode(QStringLiteral("付款方式:现金结帐:会员退货"))));
    ASSERT_EQ(gateway->sent().size(), 1);
    EXPECT_EQ(gateway->sent()[0].numbers, QStringLiteral("13800000000"));
    EXPECT_EQ(gateway->sent()[0].message, QStringLiteral("李四消费6.3元，余额93.7元，积分370。"));

    // No receipt unless asked for, no SMS without a phone.
    printer->clear();
    gateway->clearRecords();
    SaleOpening noPhone = member();
    noPhone.lxdh = QStringLiteral("  ");
    AfterSave(noPhone, bill, QStringLiteral("TH001"), false);
    EXPECT_TRUE(printer->documents().isEmpty());
    EXPECT_TRUE(gateway->sent().isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The receipt of a sale from the stored value shows what is left on the card once the bill
// is saved, not the balance the panel showed before it.
TEST_F(SaleAfterSave, AStoredValueReceiptShowsTheBalanceLeftByTheSale)
{
    SaleBill bill(member(), CurrentSaleSettings(), nullptr);
    ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1002")), 2).kind, AddOutcome::Added);
    bill.refreshTotal();
    bill.choose(PayChoice::StoredValue);
    bill.recomputePoints();
    ScriptedPrompts prompts;
    ASSERT_EQ(bill.checkout(QString(), prompts, true).kind, CheckoutOutcome::Saved) << messages.texts().join('|').toStdString();
    ASSERT_EQ(printer->documents().size(), 1);
    const QByteArray receipt = printer->documents()[0].bytes;
    EXPECT_TRUE(receipt.contains(Gbk::encode(QStringLiteral("卡内金额:85.00")))) << Gbk::decode(receipt).toStdString();
    EXPECT_TRUE(receipt.contains(Gbk::encode(QStringLiteral("当前积分:381分")))) << Gbk::decode(receipt).toStdString();
}

// A sale from the stored value with its SMS makes two round trips, with a receipt of either
// kind or none: the balance checked before saving, and the save, whose answer carries what
// the receipt and the SMS print as stored (a save that prints gets the bill's goods lines too).
TEST_F(SaleAfterSave, AStoredValueSaleWithItsSmsIsTwoRoundTrips)
{
    // The SMS goes to the send window, where the cashier sends it: no call of its own.
    ASSERT_TRUE(IniFile(SessionConfig::iniFile()).writeBool(QStringLiteral("SMS"), QStringLiteral("SMS_Send"), false));
    QStringList smsTexts;
    SetSendSmsWindow([&](const Thyxx_SMS &, const QString &text) {
        smsTexts << text;
        return true;
    });
    // The template receipt goes to its preview, here a PDF read back.
    exec(QStringLiteral("update Member set M_Address='东街1号' where M_id='2001'"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("report"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QZORIN_TEST_DATA "/../../report/PrintPOS.mtf"),
                            folder.filePath(QStringLiteral("report/PrintPOS.mtf"))));
    QStringList previews;
    const ReportOutputHook previousHook = setReportOutputHook([&](const Report &report, ReportOutput) {
        const QString pdf = folder.filePath(QStringLiteral("receipt%1.pdf").arg(previews.size()));
        QString error;
        EXPECT_TRUE(report.exportPdf(pdf, &error)) << error.toStdString();
        previews << pdfText(pdf);
        return true;
    });
    enum class Receipt { None, Raw, Template };
    struct Case
    {
        Receipt receipt;
        const char *member;   // M_Money/M_Integral/M_Consume after the sale
    };
    for (const Case &c : {Case{Receipt::None, "85/381/50"}, Case{Receipt::Raw, "70/382/65"}, Case{Receipt::Template, "55/383/80"}}) {
        SCOPED_TRACE(int(c.receipt));
        IniFile(DataFile(QStringLiteral("Sys_Setup.ini")))
            .writeInteger(QStringLiteral("printer"), QStringLiteral("dyfs"), c.receipt == Receipt::Template ? 0 : 1);
        smsTexts.clear();
        printer->clear();
        previews.clear();
        SaleOpening opening = member();
        opening.knje = Money("200");   // the panel's figure: the server's is what counts
        SaleBill bill(opening, CurrentSaleSettings(), nullptr);
        ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1002")), 2).kind, AddOutcome::Added);
        bill.refreshTotal();
        bill.choose(PayChoice::StoredValue);
        bill.recomputePoints();
        ScriptedPrompts prompts;
        const quint64 before = TServerMethods1Client::CallsMade();
        const CheckoutOutcome out = bill.checkout(QString(), prompts, c.receipt != Receipt::None);
        const quint64 calls = TServerMethods1Client::CallsMade() - before;
        ASSERT_EQ(out.kind, CheckoutOutcome::Saved) << messages.texts().join('|').toStdString();
        EXPECT_EQ(calls, 2u);

        // What was printed and told is what the server stored.
        const QStringList stored =
            value(QStringLiteral("select M_Money||'/'||M_Integral||'/'||M_Consume from Member where M_id='2001'")).split(u'/');
        EXPECT_EQ(stored.join(u'/'), QString::fromUtf8(c.member));
        EXPECT_EQ(value(QStringLiteral("select Reserve from M_Consume where Consume_id=%1").arg(QuotedStr(out.consumeId))),
                  QStringLiteral("15"));
        const QString balance = TextFormat::money2(Money(stored[0].toLatin1().constData()));
        if (c.receipt == Receipt::Raw) {
            ASSERT_EQ(printer->documents().size(), 1);
            const QString receipt = Gbk::decode(printer->documents()[0].bytes);
            for (const QString &line : {QStringLiteral("卡内金额:") + balance, QStringLiteral("当前积分:%1分").arg(stored[1]),
                                        QStringLiteral("储值卡支付:15.00"), QStringLiteral("薯片"),
                                        QStringLiteral("数量合计:2   金额合计:15.00")})
                EXPECT_TRUE(receipt.contains(line)) << line.toStdString() << "\n" << receipt.toStdString();
        } else {
            EXPECT_TRUE(printer->documents().isEmpty());
        }
        if (c.receipt == Receipt::Template) {
            ASSERT_EQ(previews.size(), 1);
            for (const QString &text : {QStringLiteral("薯片"), QStringLiteral("东街1号"), QStringLiteral("13800000000"), balance})
                EXPECT_TRUE(previews[0].contains(text)) << text.toStdString() << "\n" << previews[0].toStdString();
        } else {
            EXPECT_TRUE(previews.isEmpty());
        }
        EXPECT_EQ(smsTexts, QStringList{QStringLiteral("李四消费15元，余额%1元，积分%2。").arg(stored[0], stored[1])});
    }
    setReportOutputHook(previousHook);
    InstallCoreWindows();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The goods lines a save answers to a till that prints are the lines its receipt would read
// of the stored bill, a sale's and a return's alike, column for column; a save that prints
// nothing is answered none.
TEST_F(SaleAfterSave, TheAnsweredLinesAreTheReceiptLinesAsStored)
{
    struct Case
    {
        SaleOpening::Mode mode;
        bool forReceipt;
    };
    for (const Case &c : {Case{SaleOpening::Mode::Sale, true}, Case{SaleOpening::Mode::Return, true},
                          Case{SaleOpening::Mode::Sale, false}}) {
        SCOPED_TRACE(int(c.mode) * 2 + int(c.forReceipt));
        SaleOpening opening = member(c.mode);
        SaleBill bill(opening, CurrentSaleSettings(), nullptr);
        ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1002")), 2).kind, AddOutcome::Added);
        ASSERT_EQ(bill.add(goodsRow(QStringLiteral("1001")), 0.5).kind, AddOutcome::Added);
        BillHeader header;
        header.time = QDateTime::currentDateTime();
        header.czy = QStringLiteral("admin");
        header.chainName = ReadState(Chain_Name);
        header.total = bill.refreshTotal();
        header.pay.xj = header.total;
        header.pay.Fkfs_Str = PayCaption(PayChoice::Cash);
        QString id;
        AnsweredFigures answered;
        const CallOutcome saved = c.mode == SaleOpening::Mode::Return
                                      ? SaveReturnBill(opening, header, bill.lines(), id, &answered, c.forReceipt)
                                      : SaveSale(opening, header, bill.lines(), id, &answered, c.forReceipt);
        ASSERT_TRUE(saved) << saved.failure.text.toStdString();
        ASSERT_TRUE(answered.bill.known);
        if (!c.forReceipt) {
            EXPECT_FALSE(answered.lines.known);
            continue;
        }
        ASSERT_TRUE(answered.lines.known);
        for (const QString &query : {PrintPt::linesQuery(id), RawReceipt::consumeLinesQuery(id)}) {
            TClientDataSet read, fromAnswer;
            ASSERT_TRUE(Select_SQL(query, read));
            fromAnswer.SetData(answered.lines.packet);
            ASSERT_EQ(read.RecordCount(), 2);
            ASSERT_EQ(fromAnswer.RecordCount(), read.RecordCount());
            for (read.First(), fromAnswer.First(); !read.Eof(); read.Next(), fromAnswer.Next()) {
                for (int i = 0; i < read.FieldCount(); ++i) {
                    const QString name = read.Fields(i).FieldName();
                    EXPECT_EQ(fromAnswer.FieldByName(name).AsString(), read.Fields(i).AsString()) << name.toStdString();
                }
            }
        }
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The texts the sale dialog sends while lines are added and a bill is checked out, planned
// on the server's own schema: each one reaches its rows through an index.
TEST(SaleQueryPlans, NoTextScansGoodsStockChangeOrTheMembers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Store store(dir.filePath(QStringLiteral("plans.db")));
    store.ensureSchema(Password::hash(QStringLiteral("x"), 1));
    const QString code = QStringLiteral("1001"), card = QStringLiteral("2001");
    const QStringList texts = {
        GradeRebateQuery(code, QStringLiteral("金卡")),
        GoodsStockQuery(code),
        LevelPointsRateQuery(QStringLiteral("金卡")),
        PublicHelpers::memberMoneyQuery(card),
        PublicHelpers::memberPointsQuery(card),
        MemberFiguresQuery(card),
    };
    ExpectNoTableScan(store, texts);
}
