#pragma once
// The raw receipts' bytes, built by pure functions (settings, record, lines and the time
// in; the printer's document out), and the Print_* routines that write those pieces onto a
// receipt-printer job. The routines of U_Print.h only read the settings, query the server
// and send what these build. Every text goes to the printer in GBK; widths count bytes.

#include "core/logic/session/U_Record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class RawPrintJob;
class TClientDataSet;

namespace RawReceipt {

inline const QString DocumentName = QStringLiteral("POS_Print");
inline const QString PrintFailed = QStringLiteral("打印失败:打印机驱动出错");
// No receipt printer chosen is a setting not made, not a fault of the driver: said once a
// run, with where to choose one, and every later receipt is left out without a word.
inline const QString NoPrinter =
    QStringLiteral("未设置小票打印机，小票没有打印。请在“系统设置 → 小票设置”中选择打印机并保存（本次运行不再提示）。");

QByteArray drawerKick();                                     // ESC p 0 60 63
QByteArray titles(const QByteArray &bt1, const QByteArray &bt2);
QByteArray footers(const QByteArray &jz1, const QByteArray &jz2);
QByteArray feedAndCut(int lines);                            // n line feeds, ESC i
// The picture document of a file; empty when it cannot be read.
QByteArray picture(const QString &file);

// The line switches of the sale receipt ("Sys_Setup.ini" [printer]); a key not in the map
// is on.
struct Switches
{
    QMap<QString, bool> values;
    bool on(const QString &key) const { return values.value(key, true); }
};
// Every key the sale receipt reads.
const QStringList &switchKeys();

// What every raw receipt shares: the settings and the two pictures' documents (empty when
// there is no picture or it could not be read).
struct Setup
{
    TPrint_Record print;
    Switches switches;
    QByteArray logo;
    QByteArray qr;
};

// A goods line of a bill as the sale receipt prints it.
struct ConsumeLine
{
    QString code;       // G_ID
    QString name;       // G_Name
    QString price;      // default texts of the values
    QString rebate;
    QString amount;
    QString total;
    Currency priceValue;
    Currency amountValue;
    Currency totalValue;    // Member_Price x quantity
};

// The query of the lines a bill's receipt lists (ReceiptLinesCondition), and those lines.
QString consumeLinesQuery(const QString &consumeId);
QList<ConsumeLine> consumeLinesOf(TClientDataSet &rows);

QByteArray consumeReceipt(const Setup &setup, const TPrintXP_Member_Consume &rec,
                          const QList<ConsumeLine> &lines, const QDateTime &now);
QByteArray degreeReceipt(const Setup &setup, const TPrintXP_Member_Degree &rec, const QDateTime &now);
// czy: the signed-on operator.
QByteArray moneyReceipt(const Setup &setup, const TPrintXP_Member_Money &rec, const QString &czy,
                        const QDateTime &now);

// The member on a points-exchange receipt, and one exchanged line.
struct ExchangeMember
{
    QString id;
    QString name;
    QString points;
};
struct ExchangeLine
{
    QString name;
    QString amount;     // default text of the quantity
    int64_t points = 0;
};
QString exchangeMemberQuery(const QString &cardNo);
QList<ExchangeLine> exchangeLinesOf(TClientDataSet &lines);
QByteArray exchangeReceipt(const Setup &setup, const ExchangeMember &member, const QList<ExchangeLine> &lines,
                           const QString &czy, const QDateTime &now);

// Starts, fills and ends one document on the printer; false when it did not go through.
// No printer named: NoPrinter the first time in the run, nothing after. Any other failure:
// "打印失败:打印机驱动出错" (caption "系统信息") every time.
bool send(const QString &printer, const QByteArray &document, const QString &documentName = DocumentName);
// Forgets that NoPrinter was shown, as a new start of the program does (tests).
void forgetNoPrinterNotice();

} // namespace RawReceipt

// The spooler routines over one job ("handle"). Print_Begin starts a "POS_Print" document
// on the printer (false when it cannot); Print_End ends it (false when the document did
// not go through).
bool Print_Begin(std::unique_ptr<RawPrintJob> &handle, const QString &printer);
bool Print_End(std::unique_ptr<RawPrintJob> &handle);
void Print_qx(RawPrintJob &handle);
void Print_Bt(RawPrintJob &handle, const QByteArray &bt1, const QByteArray &bt2);
void Print_Jz(RawPrintJob &handle, const QByteArray &jz1, const QByteArray &jz2);
void Print_kh(RawPrintJob &handle, int n);
void Print_Image1(RawPrintJob &handle, const QString &file);

// The settings, line switches and pictures of "Sys_Setup.ini" (DataFile).
RawReceipt::Setup Get_Print_Setup();
