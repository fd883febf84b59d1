// The raw ESC/POS receipts: the pure builders of U_Print_Raw.h, the spooler routines over a
// receipt-printer job, and the printouts of U_Print.h that read the settings, query the
// server and send what the builders made.

#include "core/logic/print/U_Print.h"

#include "core/logic/print/PrintBmp.h"
#include "core/logic/print/U_Print_Raw.h"
#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/util/Counts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/devices/RawPrinter.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

#include <QDebug>

#include <algorithm>
#include <atomic>

using TextFormat::yuan;

namespace {

const QString PrinterSection = QStringLiteral("printer");
// The pad is min(count minus length, 39), so an empty text asked for 50 bytes gets only 39 spaces.
constexpr int MaxPadding = 39;        // LeftStrEx pads with at most this many spaces
constexpr int MaxTitleSpaces = 42;
constexpr int ColumnWidth = 5;        // price, rate, quantity and total columns
constexpr int CodeWidth = 12;
constexpr int LineChars = 32;         // a 58 mm receipt line
// Bounds on what a hand-edited settings file can ask for: a copy count or a feed length
// beyond these is a typing error, not a receipt.
constexpr int MaxCopies = 99;
constexpr int MaxFeeds = 255;

// Each rule fills one whole 32-character line.
const QByteArray DashRule(LineChars, '-');
const QByteArray EqualRule(LineChars, '=');
const QByteArray StarRule(LineChars, '*');
// ESC i, the cut command, ends every copy through feedAndCut.
const QByteArray Cut("\x1b\x69", 2);

// A document being built: texts go in as GBK, each line ends with a line feed.
class Doc
{
public:
    // Text goes through the GBK encoder, so every width below is counted in GBK bytes, two per
    // Chinese character.
    void line(const QString &text) { m_bytes += Gbk::encode(text) + '\n'; }
    void line(const QByteArray &bytes) { m_bytes += bytes + '\n'; }
    void raw(const QByteArray &bytes) { m_bytes += bytes; }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A numeric column: five bytes, or the whole value and one space where five would cut it.
// A value of exactly five bytes fills its column and is not widened.
QByteArray column(const QString &text)
{
    // Example: "12.50" is five bytes and fills the column exactly; "123.45" is six and becomes
    // "123.45 ", so the next column stays apart.
    const QByteArray bytes = Gbk::encode(text);
    return bytes.size() <= ColumnWidth ? LeftStrEx(bytes, ColumnWidth) : bytes + ' ';
}

QByteArray blankColumn() { return QByteArray(ColumnWidth, ' '); }

QString amount0(Currency v) { return TextFormat::formatCurrency(QStringLiteral("0"), v); }

// The start of every copy: logo and titles.
void copyHead(Doc &doc, const RawReceipt::Setup &s)
{
    // The logo bytes were rendered once by Get_Print_Setup; a picture that failed to load is empty
    // and adds nothing.
    if (s.print.XP_Image1)
        doc.raw(s.logo);
    doc.raw(RawReceipt::titles(Gbk::encode(s.print.bt1), Gbk::encode(s.print.bt2)));
}

// The end of every copy: footers, QR picture, feed and cut.
void copyTail(Doc &doc, const RawReceipt::Setup &s)
{
    doc.raw(RawReceipt::footers(Gbk::encode(s.print.jz1), Gbk::encode(s.print.jz2)));
    if (s.print.XP_Image2)
        doc.raw(s.qr);
    doc.raw(RawReceipt::feedAndCut(s.print.XP_KH));
}

// A copy count of zero or less prints no copy at all, leaving only the drawer kick when it is on;
// a count above 99 is cut to 99.
int copies(const RawReceipt::Setup &s) { return std::clamp(s.print.fs, 0, MaxCopies); }

QString nowText(const QDateTime &now) { return TextFormat::dateTimeText(now); }

} // namespace

// --- pieces ---

QByteArray LeftStrEx(const QByteArray &text, int count)
{
    // Longer text is cut to count bytes by Gbk::leftBytes and gets no padding.
    if (text.size() > count)
        return Gbk::leftBytes(text, count);
    // Example: the four GBK bytes of 单价 in a five-byte column get one space.
    const int pad = std::min(int(count - text.size()), MaxPadding);
    return text + QByteArray(pad, ' ');
}

// ESC p, the drawer-kick pulse.
QByteArray RawReceipt::drawerKick() { return QByteArray("\x1b\x70\x00\x3c\x3f", 5); }

QByteArray RawReceipt::titles(const QByteArray &bt1, const QByteArray &bt2)
{
    // bt1, printed in the ESC ! 0x10 mode, is centred against 8 and bt2 against 16; a 6-byte bt1
    // gets 5 spaces, a 10-byte bt2 gets 11, and a title of twice its measure or more gets none.
    const auto spaces = [](int n) { return QByteArray(std::clamp(n, 0, MaxTitleSpaces), ' '); };
    QByteArray b;
    if (!bt1.isEmpty()) {
        b += QByteArray("\x1b\x21\x10", 3);
        b += spaces(8 - int(bt1.size()) / 2) + bt1 + '\n';
        // The print mode goes back to normal so bt2 and the rest of the receipt print at normal
        // size.
        b += QByteArray("\x1b\x21\x00", 3);
    }
    if (!bt2.isEmpty())
        b += spaces(16 - int(bt2.size()) / 2) + bt2 + '\n';
    return b;
}

QByteArray RawReceipt::footers(const QByteArray &jz1, const QByteArray &jz2)
{
    QByteArray b;
    // An empty footer takes no line.
    for (const QByteArray &f : {jz1, jz2}) {
        if (!f.isEmpty())
            b += f + '\n';
    }
    return b;
}

QByteArray RawReceipt::feedAndCut(int lines)
{
    // The feed count is clamped to 0..255; the cut follows whatever the count.
    return QByteArray(std::clamp(lines, 0, MaxFeeds), '\n') + Cut;
}

QByteArray RawReceipt::picture(const QString &file)
{
    // Only PlatformError, from an unreadable or too-wide picture, is caught here; other exceptions
    // pass through.
    try {
        TPosPrintBmp bmp(file);
        return bmp.GetDocument();
    } catch (const PlatformError &e) {
        // A missing picture leaves the receipt without it.
        qWarning().noquote() << "receipt picture:" << e.message();
        return QByteArray();
    }
}

const QStringList &RawReceipt::switchKeys()
{
    // Get_Print_Setup reads each key as an on/off switch from the printer section, defaulting to
    // on; consumeReceipt tests some of them by these same names.
    static const QStringList keys = {
        QStringLiteral("bt1"),  QStringLiteral("bt2"),    QStringLiteral("lsdh"),   QStringLiteral("hykh"),
        QStringLiteral("hyxm"), QStringLiteral("dqjf"),   QStringLiteral("knye"),   QStringLiteral("G_id"),
        QStringLiteral("Price"), QStringLiteral("Rebate"), QStringLiteral("Amount"), QStringLiteral("sum"),
        QStringLiteral("xfbz"), QStringLiteral("xfhj"),   QStringLiteral("bcjf"),   QStringLiteral("yfje"),
        QStringLiteral("sfje"), QStringLiteral("czy"),    QStringLiteral("cdsj"),   QStringLiteral("jz1"),
        QStringLiteral("jz2"),  QStringLiteral("G_Name"), QStringLiteral("fkfs"),
    };
    return keys;
}

// --- the sale receipt ---

QString ReceiptLinesCondition(const QString &consumeId)
{
    // The condition picks the bill's State 3 lines when any exist, else its State 2 lines, so the
    // result holds lines of one state only.
    const QString bill = QuotedStr(consumeId);
    return QStringLiteral("StockChange.Consume_id=%1 and StockChange.State=(case when exists"
                          " (select 1 from StockChange r where r.Consume_id=%1 and r.State=3) then 3 else 2 end)")
        .arg(bill);
}

QString ReceiptLineQuantity()
{
    // The quantity comes from Amount_IN for State 3 lines and from Amount_OUT otherwise, matching
    // the state chosen by the condition.
    return QStringLiteral("(case when StockChange.State=3 then StockChange.Amount_IN else StockChange.Amount_OUT end)");
}

QString RawReceipt::consumeLinesQuery(const QString &consumeId)
{
    // The rows come back in StockChange.id order, which is the order the receipt lists them.
    return QStringLiteral("select StockChange.G_ID,Goods.G_Name,StockChange.Price,%1 as Amount,StockChange.Rebate,"
                          "StockChange.Member_Price from StockChange,Goods where StockChange.G_id=Goods.G_id and %2"
                          " order by StockChange.id")
        .arg(ReceiptLineQuantity(), ReceiptLinesCondition(consumeId));
}

QList<RawReceipt::ConsumeLine> RawReceipt::consumeLinesOf(TClientDataSet &rows)
{
    QList<ConsumeLine> lines;
    // The walk runs from the first row to the end and leaves the dataset at Eof.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        ConsumeLine l;
        l.code = rows.FieldByName(QStringLiteral("G_ID")).AsString();
        l.name = rows.FieldByName(QStringLiteral("G_Name")).AsString();
        const TField price = rows.FieldByName(QStringLiteral("Price"));
        const TField quantity = rows.FieldByName(QStringLiteral("Amount"));
        l.price = price.AsString();
        l.rebate = rows.FieldByName(QStringLiteral("Rebate")).AsString();
        l.amount = quantity.AsString();
        l.priceValue = price.AsCurrency();
        l.amountValue = quantity.AsCurrency();
        // The line total uses Member_Price, not Price: Price 10, Member_Price 8 and quantity 2
        // give a total of 16.
        l.totalValue = rows.FieldByName(QStringLiteral("Member_Price")).AsCurrency() * l.amountValue;
        l.total = TextFormat::currToStr(l.totalValue);
        lines.append(l);
    }
    return lines;
}

QByteArray RawReceipt::consumeReceipt(const Setup &setup, const TPrintXP_Member_Consume &rec,
                                      const QList<ConsumeLine> &lines, const QDateTime &now)
{
    const Switches &on = setup.switches;
    Doc doc;
    if (setup.print.qx)
        doc.raw(drawerKick());

    // The totals are summed once, before the copies, from the same lines; discount is price times
    // quantity less the member total, 4 in the example above.
    Currency quantity, total, discount;
    for (const ConsumeLine &l : lines) {
        quantity += l.amountValue;
        total += l.totalValue;
        discount += l.priceValue * l.amountValue - l.totalValue;
    }

    for (int copy = 0; copy < copies(setup); ++copy) {
        copyHead(doc, setup);
        doc.line(DashRule);
        if (on.on(QStringLiteral("lsdh")))
            doc.line(QStringLiteral("流水单号:") + rec.Consume_id);
        if (on.on(QStringLiteral("hykh")))
            doc.line(QStringLiteral("会员卡号:") + rec.hykh);
        if (on.on(QStringLiteral("hyxm")))
            doc.line(QStringLiteral("会员姓名:") + rec.hyxm);
        if (on.on(QStringLiteral("knye")))
            doc.line(QStringLiteral("卡内金额:") + yuan(rec.hy_knje));
        if (on.on(QStringLiteral("dqjf")))
            doc.line(QStringLiteral("当前积分:") + Counts::points(rec.hy_jf));

        // Without the code column the goods block has no rule of its own.
        const bool withCode = on.on(QStringLiteral("G_id"));
        if (withCode)
            doc.line(DashRule);
        // The header mirrors each row: a 12-byte code column when G_id is on, then four five-byte
        // columns, blank where a switch is off, so the columns line up.
        QByteArray header = withCode ? LeftStrEx(Gbk::encode(QStringLiteral("商品编号")), CodeWidth) : QByteArray();
        const std::pair<const char *, QString> captions[] = {
            {"Price", QStringLiteral("单价")}, {"Rebate", QStringLiteral("折扣")},
            {"Amount", QStringLiteral("数量")}, {"sum", QStringLiteral("总额")}};
        for (const auto &[key, caption] : captions)
            header += on.on(QLatin1String(key)) ? LeftStrEx(Gbk::encode(caption), ColumnWidth) : blankColumn();
        doc.line(header);

        for (const ConsumeLine &l : lines) {
            // The goods name takes its own line above its figures.
            if (on.on(QStringLiteral("G_Name")))
                doc.line(l.name);
            QByteArray row = withCode ? LeftStrEx(Gbk::encode(l.code), CodeWidth) : QByteArray();
            // The quantity gets a leading space, so "2" prints as " 2" padded to five bytes.
            const std::pair<const char *, QString> cells[] = {
                {"Price", l.price}, {"Rebate", l.rebate}, {"Amount", QLatin1Char(' ') + l.amount}, {"sum", l.total}};
            for (const auto &[key, text] : cells)
                row += on.on(QLatin1String(key)) ? column(text) : blankColumn();
            doc.line(row);
        }

        doc.line(DashRule);
        // The total lines appear only with xfhj on and at least one goods line.
        if (on.on(QStringLiteral("xfhj")) && !lines.isEmpty()) {
            doc.line(QStringLiteral("数量合计:") + amount0(quantity) + QStringLiteral("   金额合计:") + yuan(total));
            doc.line(QStringLiteral("优惠合计:") + amount0(discount) + u'元');
        }
        if (on.on(QStringLiteral("xfbz")))
            doc.line(QStringLiteral("消费备注:") + rec.bzxx);
        if (on.on(QStringLiteral("bcjf")))
            doc.line(QStringLiteral("本次积分:") + Counts::points(rec.bcjf));
        // The 应付 line shows the summed line totals, while the 实付 line shows rec.yfje.
        if (on.on(QStringLiteral("yfje")))
            doc.line(QStringLiteral("应付金额:") + yuan(total));
        if (on.on(QStringLiteral("sfje")))
            doc.line(QStringLiteral("实付金额:") + yuan(rec.yfje));
        if (on.on(QStringLiteral("fkfs")))
            doc.line(QStringLiteral("付款方式:") + rec.fkfs);

        const Currency zero;
        // Each payment type prints only when it is non-zero, whatever the switches say.
        const std::pair<QString, Currency> money[] = {
            {QStringLiteral("现金支付:"), rec.xj}, {QStringLiteral("储值卡支付:"), rec.czk},
            {QStringLiteral("信用卡支付:"), rec.xyk}};
        for (const auto &[caption, value] : money) {
            if (value != zero)
                doc.line(caption + yuan(value));
        }
        // The points payment goes through amount0 and ends in 分 rather than in yuan.
        if (rec.jfje != zero)
            doc.line(QStringLiteral("积分支付:") + amount0(rec.jfje) + u'分');
        const std::pair<QString, Currency> others[] = {
            {QStringLiteral("代金券支付:"), rec.djq}, {QStringLiteral("微信支付:"), rec.wx},
            {QStringLiteral("支付宝支付:"), rec.zfb}, {QStringLiteral("其它支付:"), rec.qt}};
        for (const auto &[caption, value] : others) {
            if (value != zero)
                doc.line(caption + yuan(value));
        }

        if (on.on(QStringLiteral("czy")))
            doc.line(QStringLiteral("操作员:") + rec.czy);
        if (on.on(QStringLiteral("cdsj")))
            doc.line(QStringLiteral("出单时间:") + nowText(now));
        doc.line(DashRule);
        copyTail(doc, setup);
    }
    return doc.bytes();
}

// --- count-card use and top-up ---

QByteArray RawReceipt::degreeReceipt(const Setup &setup, const TPrintXP_Member_Degree &rec, const QDateTime &now)
{
    // Every field prints regardless of the switches, and no drawer kick is sent for this receipt.
    Doc doc;
    for (int copy = 0; copy < copies(setup); ++copy) {
        copyHead(doc, setup);
        doc.line(EqualRule);
        doc.line(QStringLiteral("会员卡号:") + rec.hykh);
        doc.line(QStringLiteral("会员姓名:") + rec.hyxm);
        doc.line(QStringLiteral("计次类型:") + rec.hylx);
        doc.line(QStringLiteral("消费次数:") + QString::number(rec.xfcs));
        doc.line(QStringLiteral("剩余次数:") + QString::number(rec.sycs));
        doc.line(QStringLiteral("备注:") + rec.bz);
        doc.line(QStringLiteral("操作员:") + rec.czy);
        doc.line(QStringLiteral("消费时间:") + rec.xfrq);
        doc.line(QStringLiteral("打印时间:") + nowText(now));
        copyTail(doc, setup);
    }
    return doc.bytes();
}

QByteArray RawReceipt::moneyReceipt(const Setup &setup, const TPrintXP_Member_Money &rec, const QString &czy,
                                    const QDateTime &now)
{
    Doc doc;
    if (setup.print.qx)
        doc.raw(drawerKick());
    for (int copy = 0; copy < copies(setup); ++copy) {
        copyHead(doc, setup);
        doc.line(EqualRule);
        doc.line(QStringLiteral("会员卡号:") + rec.hykh);
        doc.line(QStringLiteral("会员姓名:") + rec.hyxm);
        // jfzt 1 prints the stored-value top-up layout; every other value prints the count-card
        // layout.
        if (rec.jfzt == 1) {
            doc.line(QStringLiteral("交费方式:储值卡充值"));
            doc.line(QStringLiteral("交费金额:") + yuan(rec.jfje));
            doc.line(QStringLiteral("优惠金额:") + yuan(rec.yhje));
            doc.line(QStringLiteral("卡内余额:") + yuan(rec.knje));
        } else {
            doc.line(QStringLiteral("交费方式:计次卡交费"));
            doc.line(QStringLiteral("交费金额:") + yuan(rec.jfje));
            doc.line(QStringLiteral("可用次数:") + Counts::uses(rec.cs));
            doc.line(QStringLiteral("剩余次数:") + Counts::uses(rec.hycs));
        }
        doc.line(EqualRule);
        doc.line(QStringLiteral("操作员:") + czy);
        doc.line(QStringLiteral("打印时间:") + nowText(now));
        // The remark line appears only when bz is non-empty.
        if (!rec.bz.isEmpty())
            doc.line(QStringLiteral("备注:") + rec.bz);
        copyTail(doc, setup);
    }
    return doc.bytes();
}

// --- points exchange ---

QString RawReceipt::exchangeMemberQuery(const QString &cardNo)
{
    return QStringLiteral("select M_ID,M_Name,M_Money,M_Integral from Member where M_ID=%1").arg(QuotedStr(cardNo));
}

QList<RawReceipt::ExchangeLine> RawReceipt::exchangeLinesOf(TClientDataSet &lines)
{
    QList<ExchangeLine> out;
    // The current row is saved before the walk; afterwards only a positive RecNo is put back.
    const int at = lines.RecNo();
    for (lines.First(); !lines.Eof(); lines.Next()) {
        ExchangeLine l;
        l.name = lines.FieldByName(QStringLiteral("G_Name")).AsString();
        l.amount = lines.FieldByName(QStringLiteral("Exchange_Amount")).AsString();
        l.points = lines.FieldByName(QStringLiteral("Exchange_Integral")).AsLargeInt();
        out.append(l);
    }
    if (at > 0)
        lines.SetRecNo(at);   // the basket's window keeps its current row
    return out;
}

QByteArray RawReceipt::exchangeReceipt(const Setup &setup, const ExchangeMember &member,
                                       const QList<ExchangeLine> &lines, const QString &czy, const QDateTime &now)
{
    // The points are summed as int64 from AsLargeInt values, once for all copies.
    int64_t points = 0;
    for (const ExchangeLine &l : lines)
        points += l.points;

    Doc doc;
    if (setup.print.qx)
        doc.raw(drawerKick());
    for (int copy = 0; copy < copies(setup); ++copy) {
        copyHead(doc, setup);
        doc.line(StarRule);
        doc.line(QStringLiteral("        兑换商品小票 "));
        doc.line(StarRule);
        doc.line(QStringLiteral("日期:") + nowText(now));
        doc.line(QStringLiteral("会员卡号:") + member.id);
        doc.line(QStringLiteral("会员姓名:") + member.name);
        doc.line(QStringLiteral("剩余积分:") + member.points);
        doc.line(DashRule);
        doc.line(QStringLiteral("商品名称           数量    积分"));
        doc.line(DashRule);
        for (const ExchangeLine &l : lines) {
            // The name is padded or cut to 20 bytes and the quantity to 10, then the points
            // follow; the extra line feed leaves a blank line after each item.
            doc.line(LeftStrEx(Gbk::encode(l.name), 20) + LeftStrEx(Gbk::encode(l.amount), 10)
                     + QByteArray::number(qlonglong(l.points)));
            doc.raw("\n");
        }
        doc.line(DashRule);
        doc.line(QStringLiteral("积分合计:") + QString::number(points));
        doc.line(QStringLiteral("收银员:") + czy);
        copyTail(doc, setup);
    }
    // One more cut after all the copies, on top of the one each copyTail sends.
    doc.raw(Cut);
    return doc.bytes();
}

// --- sending ---

namespace {

// This is set by the first send without a printer name, so that notice shows only once until
// forgetNoPrinterNotice clears it.
std::atomic_bool g_noPrinterTold{false};

} // namespace

void RawReceipt::forgetNoPrinterNotice() { g_noPrinterTold = false; }

bool RawReceipt::send(const QString &printer, const QByteArray &document, const QString &documentName)
{
    // A blank or spaces-only printer name sends nothing and returns false.
    if (printer.trimmed().isEmpty()) {
        if (!g_noPrinterTold.exchange(true))
            Msg::Info(NoPrinter);
        return false;
    }
    QString error;
    // The job is opened, written in one piece, then finished by Print_End, which also releases it.
    std::unique_ptr<RawPrintJob> job = RawPrinter::open(printer, documentName, error);
    if (job) {
        job->write(document);
        if (Print_End(job))
            return true;
    } else {
        qWarning().noquote() << "receipt printer:" << error;
    }
    // Reached when the job could not open or could not finish; both cases show the same notice and
    // return false.
    Msg::Info(PrintFailed);
    return false;
}

bool Print_Begin(std::unique_ptr<RawPrintJob> &handle, const QString &printer)
{
    QString error;
    // On failure the handle is left null and the reason is only logged, with no message to the
    // operator.
    handle = RawPrinter::open(printer, RawReceipt::DocumentName, error);
    if (!handle)
        qWarning().noquote() << "receipt printer:" << error;
    return bool(handle);
}

bool Print_End(std::unique_ptr<RawPrintJob> &handle)
{
    // A null handle counts as failed; the handle is released in every case, so it cannot be
    // written to after Print_End.
    const bool done = handle && handle->finish();
    if (handle && !done)
        qWarning().noquote() << "receipt printer:" << handle->errorString();
    handle.reset();
    return done;
}

void Print_qx(RawPrintJob &handle) { handle.write(RawReceipt::drawerKick()); }

void Print_Bt(RawPrintJob &handle, const QByteArray &bt1, const QByteArray &bt2)
{
    handle.write(RawReceipt::titles(bt1, bt2));
}

void Print_Jz(RawPrintJob &handle, const QByteArray &jz1, const QByteArray &jz2)
{
    handle.write(RawReceipt::footers(jz1, jz2));
}

void Print_kh(RawPrintJob &handle, int n) { handle.write(RawReceipt::feedAndCut(n)); }

void Print_Image1(RawPrintJob &handle, const QString &file) { handle.write(RawReceipt::picture(file)); }

// --- settings ---

void Get_Print_Record(TPrint_Record &rec)
{
    // Every setting comes from Sys_Setup.ini in the data folder.
    const IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    const auto text = [&ini](const QString &key, const QString &def = QString()) {
        return ini.readString(PrinterSection, key, def);
    };
    rec.bt1 = text(QStringLiteral("C1_name"));
    rec.bt2 = text(QStringLiteral("C2_name"));
    rec.P_Name = text(QStringLiteral("printer_name"));
    rec.jz1 = text(QStringLiteral("F1_name"));
    rec.jz2 = text(QStringLiteral("F2_name"));
    // A missing or non-numeric blankline falls back to 8 feed lines, and p_sl to one copy; the
    // range clamps happen later in feedAndCut and copies.
    rec.XP_KH = int(TextFormat::strToIntDef(text(QStringLiteral("blankline"), QStringLiteral("8")), 8));
    rec.fs = int(TextFormat::strToIntDef(text(QStringLiteral("p_sl"), QStringLiteral("1")), 1));
    rec.Image_Str1 = text(QStringLiteral("AdvEdit11"));
    rec.Image_Str2 = text(QStringLiteral("AdvEdit12"));
    // A picture is switched on only when its path is set; whether it loads is decided later by
    // RawReceipt::picture.
    rec.XP_Image1 = !rec.Image_Str1.isEmpty();
    rec.XP_Image2 = !rec.Image_Str2.isEmpty();
    // The drawer switch lives in the F_xp section, not in printer, and defaults to on.
    rec.qx = ini.readBool(QStringLiteral("F_xp"), QStringLiteral("qx"), true);
}

RawReceipt::Setup Get_Print_Setup()
{
    RawReceipt::Setup s;
    Get_Print_Record(s.print);
    const IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    // Any switch missing from the file defaults to on.
    for (const QString &key : RawReceipt::switchKeys())
        s.switches.values.insert(key, ini.readBool(PrinterSection, key, true));
    // The pictures are rendered here once per setup, so every copy reuses the same bytes; a failed
    // load leaves them empty.
    if (s.print.XP_Image1)
        s.logo = RawReceipt::picture(s.print.Image_Str1);
    if (s.print.XP_Image2)
        s.qr = RawReceipt::picture(s.print.Image_Str2);
    return s;
}

// --- the printouts ---

void OpenMoney()
{
    // Only the printer name is needed here, so the switches and pictures are not loaded.
    TPrint_Record rec;
    Get_Print_Record(rec);
    RawReceipt::send(rec.P_Name, RawReceipt::drawerKick());
}

void PrintXP_Member_Consume_58(const TPrintXP_Member_Consume &rec, const AnsweredFigures &answered)
{
    const RawReceipt::Setup setup = Get_Print_Setup();
    TClientDataSet rows;
    // Lines already carried in the server's answer are used as they are; otherwise they are
    // queried, and a failed query prints nothing.
    if (answered.lines.known)
        rows.SetData(answered.lines.packet);   // checked when the answer was read
    else if (!Select_SQL(RawReceipt::consumeLinesQuery(rec.Consume_id), rows))
        return;   // the gateway has shown why
    RawReceipt::send(setup.print.P_Name,
                     RawReceipt::consumeReceipt(setup, rec, RawReceipt::consumeLinesOf(rows), QDateTime::currentDateTime()));
}

void PrintXP_Member_Degree_58(const TPrintXP_Member_Degree &rec)
{
    const RawReceipt::Setup setup = Get_Print_Setup();
    RawReceipt::send(setup.print.P_Name, RawReceipt::degreeReceipt(setup, rec, QDateTime::currentDateTime()));
}

void PrintXP_Member_Money_58(const TPrintXP_Member_Money &rec)
{
    const RawReceipt::Setup setup = Get_Print_Setup();
    // The operator name on the receipt comes from the session state Czy, not from the record.
    RawReceipt::send(setup.print.P_Name,
                     RawReceipt::moneyReceipt(setup, rec, ReadState(Czy), QDateTime::currentDateTime()));
}

namespace {

bool exchangeReceiptsOn()
{
    const IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    // Exchange receipts stay off unless qydyj_YN is set to true.
    return ini.readBool(PrinterSection, QStringLiteral("qydyj_YN"), false);
}

void sendExchangeReceipt(const RawReceipt::ExchangeMember &m, TClientDataSet &lines)
{
    const RawReceipt::Setup setup = Get_Print_Setup();
    RawReceipt::send(setup.print.P_Name,
                     RawReceipt::exchangeReceipt(setup, m, RawReceipt::exchangeLinesOf(lines), ReadState(Czy),
                                                 QDateTime::currentDateTime()));
}

} // namespace

void PrintXP_58_Dhsp(const QString &cardNo, TClientDataSet &lines)
{
    if (!exchangeReceiptsOn())
        return;
    TClientDataSet member;
    if (!Select_SQL(RawReceipt::exchangeMemberQuery(cardNo), member))
        return;   // the gateway has shown why
    RawReceipt::ExchangeMember m;
    // An unknown card still prints a receipt, with the member fields left empty.
    if (!member.IsEmpty()) {
        m.id = member.FieldByName(QStringLiteral("M_ID")).AsString();
        m.name = member.FieldByName(QStringLiteral("M_Name")).AsString();
        m.points = member.FieldByName(QStringLiteral("M_Integral")).AsString();
    }
    sendExchangeReceipt(m, lines);
}

void PrintXP_58_Dhsp(const QString &cardNo, const QString &name, int points, TClientDataSet &lines)
{
    // Takes the member's details from the caller and runs no query; the points are printed as
    // given.
    if (exchangeReceiptsOn())
        sendExchangeReceipt({cardNo, name, QString::number(points)}, lines);
}
