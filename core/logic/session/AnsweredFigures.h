#pragma once
// The figures a money method's answer carries (TServerMethods1Client::LastFigures): the
// member's and the stored row's, read by the server in the method's own transaction once its
// change was made. A receipt and an SMS print them instead of reading them again. A part the
// answer lacks (an older server, or a method that stores no such row) is not `known`: the
// caller reads it as before.

#include "platform/text/Currency.h"

#include <QCborMap>
#include <QString>

struct AnsweredMember
{
    bool known = false;
    QString id, name, tel;
    QString address;            // M_Address: not known from a server that answers none
    bool addressKnown = false;
    Currency balance;    // M_Money
    Currency consumed;   // M_Consume
    int points = 0;      // M_Integral
    int uses = 0;        // M_Degree
};

// An M_Consume row as stored: a return's amounts and points are negative.
struct AnsweredBill
{
    bool known = false;
    QString id;
    Currency total, cash, stored, card, voucher, alipay, wechat, other;
    int pointsPaid = 0;   // R_Integral
    int points = 0;       // Integral: the points the bill earned (taken back: negative)
    int uses = 0;         // Consume_Degree
};

// An M_Money row as stored.
struct AnsweredTopUp
{
    bool known = false;
    Currency paid, bonus;
    int uses = 0;
    int points = 0;
};

// The goods lines a bill's receipt lists, as stored: a data packet of the columns the
// receipt queries read (see ReceiptLinesCondition), answered to a save that said it prints.
struct AnsweredLines
{
    bool known = false;
    QByteArray packet;
};

struct AnsweredFigures
{
    AnsweredMember member;
    AnsweredBill bill;
    AnsweredTopUp topUp;
    AnsweredLines lines;
    static AnsweredFigures of(const QCborMap &answer);
};
