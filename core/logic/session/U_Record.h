#pragma once
// U_Record: the plain records that carry what a receipt prints, what a notification SMS says
// and what the SMS log keeps. Passed by constant reference; amounts are Currency.

#include "platform/text/Currency.h"

#include <QString>

// Receipt settings, as Get_Print_Record reads them from "Sys_Setup.ini".
struct TPrint_Record
{
    QString bt1;            // [printer] C1_name: title line 1
    QString bt2;            // [printer] C2_name: title line 2
    QString P_Name;         // [printer] printer_name: the print queue (or device file)
    QString jz1;            // [printer] F1_name: footer line 1
    QString jz2;            // [printer] F2_name: footer line 2
    int XP_KH = 8;          // [printer] blankline: line feeds before the cut
    int fs = 1;             // [printer] p_sl: copies per printout
    bool XP_Image1 = false; // Image_Str1 is not empty
    bool XP_Image2 = false; // Image_Str2 is not empty
    QString Image_Str1;     // [printer] AdvEdit11: logo, first on every copy
    QString Image_Str2;     // [printer] AdvEdit12: QR code, after the footers
    bool qx = true;         // [F_xp] qx: kick the cash drawer when a receipt starts
};

// One sale or return receipt.
struct TPrintXP_Member_Consume
{
    QString Consume_id;     // bill number
    Currency hy_knje;       // member balance after the bill
    int hy_jf = 0;          // member points after the bill
    int bcjf = 0;           // points of this bill
    Currency yfje;          // amount charged
    Currency sfje;          // amount received (callers pass 0)
    QString fkfs;           // pay text
    QString hykh;           // card number
    QString hyxm;           // member name
    QString bzxx;           // remark
    Currency xj;            // cash part
    Currency czk;           // stored-value part
    Currency xyk;           // credit-card part
    Currency jfje;          // points paid (a number of points)
    Currency djq;           // voucher part
    Currency zfb;           // Alipay part
    Currency wx;            // WeChat Pay part
    Currency qt;            // other part
    QString czy;            // operator
};

// One top-up receipt.
struct TPrintXP_Member_Money
{
    QString hykh;
    QString hyxm;
    Currency knje;          // balance after
    int hycs = 0;           // count-card uses left after
    Currency jfje;          // amount paid
    Currency yhje;          // bonus credited
    int jfzt = 1;           // 1 stored-value top-up, 2 count-card top-up
    int cs = 0;             // uses added
    QString bz;             // remark
};

// One count-card use receipt.
struct TPrintXP_Member_Degree
{
    QString hykh;
    QString hyxm;
    QString hylx;           // count-card type
    int xfcs = 0;           // uses taken
    int sycs = 0;           // uses left
    QString xfrq;           // time of use
    QString czy;            // operator
    QString bz;             // remark
};

// One notification SMS job; the placeholder each field fills is beside it.
struct Thyxx_SMS
{
    QString hykh;           // "<会员卡号>"
    QString hymc;           // "<会员姓名>"
    QString lxdh;           // the number the SMS goes to
    Currency jfje;          // "<交费金额>"
    Currency xfje;          // "<消费金额>"
    Currency knje;          // "<卡内余额>"
    Currency ljxf;          // "<累计消费>"
    int bcjf = 0;           // "<本次积分>"
    int dqjf = 0;           // "<当前积分>"
    QString hysr;           // "<生日日期>"
    int dhjf = 0;           // "<兑换积分>"
    QString khmc;           // "<客户名称>"
    Currency ysje;          // "<应收金额>"
    Currency ssje;          // "<实收金额>"
    Currency yhje;          // "<优惠金额>"
    Currency qkje;          // "<欠款金额>"
    QString SMS_nr;         // the template
    QString Sms_lx;         // kind, written to the log's bz
    Currency zsje;          // "<赠送金额>"
    bool Send_zt = false;   // true: show the send window first (unless "SysSetup.ini" says not)
    int xfcs = 0;           // "<消费次数>"
    int Sycs = 0;           // "<剩余次数>"
};

// One row of the SMS log.
struct TUpdate_SMS
{
    QString Tel;            // one number or the whole list
    QString nr;             // text sent
    QString M_Name;
    QString zt;             // result text
    int sl = 1;
    QString bz;             // kind
};
