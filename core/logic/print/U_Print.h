#pragma once
// U_Print: the receipts. Raw ESC/POS printouts for a POS printer (U_Print.cpp), the report
// template printouts and the dispatch between the two by the receipt settings
// (U_Print_Pt.cpp).

#include "core/logic/session/AnsweredFigures.h"
#include "core/logic/session/U_Record.h"

#include <QByteArray>
#include <QString>

class TClientDataSet;

// Receipt settings from "Sys_Setup.ini" (DataFile).
void Get_Print_Record(TPrint_Record &rec);

// Fixed-width column of exactly `count` GBK bytes: cut without halving a character, or
// padded with spaces (at most 39).
QByteArray LeftStrEx(const QByteArray &text, int count);

// The goods lines a bill's receipt lists, raw or by template: a bill with returned lines
// (StockChange State 3) is a return and lists those, their quantity Amount_IN; any other bill
// its sold lines (State 2), their quantity Amount_OUT. SQL over the table StockChange.
QString ReceiptLinesCondition(const QString &consumeId);   // the where-clause part
QString ReceiptLineQuantity();                             // the quantity expression

// Kicks the cash drawer through the configured printer; a failure is told as every raw
// printout tells it (RawReceipt::send).
void OpenMoney();

// Raw printouts.
// A sale's receipt prints the goods lines (and, by template, the member's address and phone)
// that its save's answer carries; what `answered` lacks is read.
void PrintXP_Member_Consume_58(const TPrintXP_Member_Consume &rec, const AnsweredFigures &answered = {});
void PrintXP_Member_Degree_58(const TPrintXP_Member_Degree &rec);
void PrintXP_Member_Money_58(const TPrintXP_Member_Money &rec);
// Points-exchange receipt; lines: G_Name, Exchange_Amount, Exchange_Integral. Prints only
// when receipts are on, whatever the printing mode.
void PrintXP_58_Dhsp(const QString &cardNo, TClientDataSet &lines);
// The same with the member's card number, name and points known (an exchange's answer):
// nothing is read.
void PrintXP_58_Dhsp(const QString &cardNo, const QString &name, int points, TClientDataSet &lines);

// Dispatch: nothing when receipts are off; raw when the mode is "POS打印机", else the template.
void PrintXP_Member_Consume(const TPrintXP_Member_Consume &rec, const AnsweredFigures &answered = {});
void PrintXP_Member_Money(const TPrintXP_Member_Money &rec);
void PrintXP_Member_Degree(const TPrintXP_Member_Degree &rec);

// Template printouts ("report/PrintPOS.mtf", "report/MemberMoney.mtf", "report/MemberDegree.mtf").
void PrintXP_Member_Consume_Pt(const TPrintXP_Member_Consume &rec, const AnsweredFigures &answered = {});
void PrintXP_Member_Money_Pt(const TPrintXP_Member_Money &rec);
void PrintXP_Member_Degree_Pt(const TPrintXP_Member_Degree &rec);
