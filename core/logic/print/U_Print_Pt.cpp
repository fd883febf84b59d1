// The receipt dispatch and the template printouts.

#include "core/logic/print/U_Print.h"
#include "core/logic/print/U_Print_Pt.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/State.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/report/Report.h"
#include "platform/text/TextFormat.h"

using TextFormat::formatCurrency;
using TextFormat::formatFloat;

namespace PrintPt {

// QuotedStr doubles any single quote in the card number, so it stays one SQL literal.
QString memberQuery(const QString &hykh)
{
    return QStringLiteral("select M_Address,M_Tel from Member where M_id=") + QuotedStr(hykh);
}

QString linesQuery(const QString &consumeId)
{
    // %1 is ReceiptLineQuantity, used both as Amount and in zje; %2 is the bill's condition; Goods
    // is joined for name, unit and sort. zhj is Price times Rebate, and zje is Member_Price times
    // quantity: Member_Price 12.50 with quantity 2 gives zje 25.
    return QStringLiteral("select StockChange.id,StockChange.G_id,Goods.G_Name,Goods.G_Unit,StockChange.Price,"
                          "%1 as Amount,StockChange.Rebate,StockChange.Consume_id,"
                          "StockChange.Price*StockChange.Rebate as zhj,StockChange.Member_Price*%1 as zje,"
                          "Goods.G_Sort,StockChange.Member_Price from StockChange,Goods "
                          "where StockChange.G_id=Goods.G_id and %2")
        .arg(ReceiptLineQuantity(), ReceiptLinesCondition(consumeId));
}

Variables consumeVariables(const TPrintXP_Member_Consume &rec, const QString &address, const QString &tel,
                           const QString &czy)
{
    // Keys are the names the template's fields use; every value is text, counts with the pattern
    // "0", money with "0.00", and dx is UpperMoney of the amount due yfje.
    return {
        {QStringLiteral("M_id"), rec.hykh},
        {QStringLiteral("M_Address"), address},
        {QStringLiteral("M_Name"), rec.hyxm},
        {QStringLiteral("M_Integral"), formatFloat(QStringLiteral("0"), rec.hy_jf)},
        {QStringLiteral("M_Money"), formatCurrency(QStringLiteral("0.00"), rec.hy_knje)},
        {QStringLiteral("should"), formatCurrency(QStringLiteral("0.00"), rec.yfje)},
        {QStringLiteral("reality"), formatCurrency(QStringLiteral("0.00"), rec.sfje)},
        {QStringLiteral("manner"), rec.fkfs},
        {QStringLiteral("Integral"), formatFloat(QStringLiteral("0"), rec.bcjf)},
        {QStringLiteral("u_name"), czy},
        {QStringLiteral("M_Tel"), tel},
        {QStringLiteral("bz"), rec.bzxx},
        {QStringLiteral("dx"), UpperMoney(rec.yfje.toDouble())},
    };
}

Variables moneyVariables(const TPrintXP_Member_Money &rec, const QString &czy)
{
    // jfzt 1 picks the stored-value wording: "variable" then shows the discount yhje, any other
    // value shows the remaining uses cs, and "state" names which kind of card payment it was.
    const bool storedValue = rec.jfzt == 1;
    return {
        {QStringLiteral("M_id"), rec.hykh},
        {QStringLiteral("M_Name"), rec.hyxm},
        {QStringLiteral("M_Money"), formatCurrency(QStringLiteral("0.00"), rec.knje)},
        {QStringLiteral("expense"), formatCurrency(QStringLiteral("0.00"), rec.jfje)},
        {QStringLiteral("M_Degree"), formatFloat(QStringLiteral("0.00"), rec.hycs)},
        {QStringLiteral("variable"), storedValue
                                         ? QStringLiteral("优惠金额：") + formatCurrency(QStringLiteral("0.00"), rec.yhje)
                                         : QStringLiteral("可用次数：") + formatFloat(QStringLiteral("0.00"), rec.cs)},
        {QStringLiteral("state"), storedValue ? QStringLiteral("储值卡交费") : QStringLiteral("计次卡交费")},
        {QStringLiteral("U_Name"), czy},
    };
}

Variables degreeVariables(const TPrintXP_Member_Degree &rec)
{
    // The operator here is the record's own czy, whereas the sale and money receipts take the
    // signed-on operator passed in.
    return {
        {QStringLiteral("M_id"), rec.hykh},
        {QStringLiteral("M_Name"), rec.hyxm},
        {QStringLiteral("C_D_Name"), rec.hylx},
        {QStringLiteral("Consume_Degree"), formatFloat(QStringLiteral("0"), rec.xfcs)},
        {QStringLiteral("M_Degree"), formatFloat(QStringLiteral("0"), rec.sycs)},
        {QStringLiteral("bz"), rec.bz},
        {QStringLiteral("U_name"), rec.czy},
    };
}

} // namespace PrintPt

namespace {

enum class Route { None, Raw, Template };

// Read anew on every receipt, so a settings change applies to the next print. qydyj_YN off or
// missing means no receipt; dyfs 1 means the POS printer; any other dyfs, including a missing one
// (0), means the template.
Route receiptRoute()
{
    IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    const QString section = QStringLiteral("printer");
    if (!ini.readBool(section, QStringLiteral("qydyj_YN"), false))
        return Route::None;
    return ini.readInteger(section, QStringLiteral("dyfs"), 0) == 1 ? Route::Raw : Route::Template;
}

// The template (the copy edited here, else the shipped one); a missing or broken file is
// shown and nothing is printed.
bool load(Report &report, const QString &file)
{
    if (report.loadFromFile(SuppliedFile(file)))
        return true;
    Msg::Info(report.errorString());
    return false;
}

void setVariables(Report &report, const PrintPt::Variables &variables)
{
    // Keys are unique in the hash, so the order they are set in does not matter.
    for (auto it = variables.begin(); it != variables.end(); ++it)
        report.setVariable(it.key(), it.value());
}

// Prints without a preview; a failure is only shown, nothing goes back to the caller.
void printAtOnce(const Report &report)
{
    QString error;
    if (!report.printNow(&error))
        Msg::Info(QStringLiteral("打印失败:") + error);
}

} // namespace

void PrintXP_Member_Consume(const TPrintXP_Member_Consume &rec, const AnsweredFigures &answered)
{
    // The answered figures go on to either printout, so neither reads what the save already
    // returned.
    switch (receiptRoute()) {
    case Route::None:
        return;
    case Route::Raw:
        PrintXP_Member_Consume_58(rec, answered);
        return;
    case Route::Template:
        PrintXP_Member_Consume_Pt(rec, answered);
        return;
    }
}

void PrintXP_Member_Money(const TPrintXP_Member_Money &rec)
{
    // Money and degree receipts carry no answered figures: each printout uses the record alone.
    switch (receiptRoute()) {
    case Route::None:
        return;
    case Route::Raw:
        PrintXP_Member_Money_58(rec);
        return;
    case Route::Template:
        PrintXP_Member_Money_Pt(rec);
        return;
    }
}

void PrintXP_Member_Degree(const TPrintXP_Member_Degree &rec)
{
    switch (receiptRoute()) {
    case Route::None:
        return;
    case Route::Raw:
        PrintXP_Member_Degree_58(rec);
        return;
    case Route::Template:
        PrintXP_Member_Degree_Pt(rec);
        return;
    }
}

void PrintXP_Member_Consume_Pt(const TPrintXP_Member_Consume &rec, const AnsweredFigures &answered)
{
    Report report;
    // A template that will not load ends the printout before any query is made.
    if (!load(report, PrintPt::ConsumeTemplate))
        return;
    const AnsweredMember &m = answered.member;
    QString address, tel;
    // The answer's address and phone are used only when the member part is known, carried an
    // address, and is the same card: an answer for card 1001 with rec.hykh 1002 falls back to the
    // query.
    if (m.known && m.addressKnown && m.id == rec.hykh) {
        address = m.address;
        tel = m.tel;
    } else {
        TClientDataSet member;
        // A failed query ends the printout with no preview; an empty result prints blank address
        // and phone.
        if (!Select_SQL(PrintPt::memberQuery(rec.hykh), member))
            return;
        if (!member.IsEmpty()) {
            address = member.FieldByName(QStringLiteral("M_Address")).AsString();
            tel = member.FieldByName(QStringLiteral("M_Tel")).AsString();
        }
    }
    setVariables(report, PrintPt::consumeVariables(rec, address, tel, Czy));

    TClientDataSet lines;
    // AnsweredFigures::of marks lines known only when the packet loaded into an active dataset.
    if (answered.lines.known)
        lines.SetData(answered.lines.packet);   // checked when the answer was read
    else if (!Select_SQL(PrintPt::linesQuery(rec.Consume_id), lines))
        return;
    // The report keeps a pointer to the local dataset, so the preview is shown here, before
    // `lines` leaves scope.
    report.setDataSet(PrintPt::LinesDataSet, &lines);
    report.showPreview();   // over the active window
}

void PrintXP_Member_Money_Pt(const TPrintXP_Member_Money &rec)
{
    Report report;
    if (!load(report, PrintPt::MoneyTemplate))
        return;
    setVariables(report, PrintPt::moneyVariables(rec, Czy));
    // The money and degree templates print straight away, unlike the sale receipt, which opens a
    // preview.
    printAtOnce(report);
}

void PrintXP_Member_Degree_Pt(const TPrintXP_Member_Degree &rec)
{
    Report report;
    if (!load(report, PrintPt::DegreeTemplate))
        return;
    setVariables(report, PrintPt::degreeVariables(rec));
    printAtOnce(report);
}
