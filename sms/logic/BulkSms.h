#pragma once
// The SMS centre's bulk SMS (TF_SMS, tabs 会员短信群发, 自定义短信群发, 短信发送查询): the
// member query, the mobiles taken from members, the check of a typed list, the text checks,
// the send of one text to the whole list in one gateway call with its log row, the number
// imports (TF_SMS_Txt, TF_SMS_Excel) and the send log.

#include "platform/dataset/ClientDataSet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace BulkSmsText {
inline const QString NoNumbers = QStringLiteral("请输入发送短信手机号码！");
inline const QString NumbersOk = QStringLiteral("检查完成，所有手机号全部合法！");
inline const QString NoText = QStringLiteral("请输入短信内容！");
inline const QString TextOk = QStringLiteral("检查完成，输入内容全部合法！");
inline const QString SendNoNumbers = QStringLiteral("发送手机号不能为空,请重新输入！");
inline const QString SendNoText = QStringLiteral("短信内容不能为空,请重新输入！");
inline const QString TooLong = QStringLiteral("短信内容过长，可能会导致内容接收不全，是否继续?");
inline const QString FailedNumbers = QStringLiteral("发送失败的号码：");
inline const QString Kind = QStringLiteral("自定义发送");
inline const QString ClearQuestion = QStringLiteral("是否要清除所有的短信记录?");
inline const QString ClearSQL = QStringLiteral("delete from SMS_Record");
inline const QString NoExcel = QStringLiteral("您没有安装Excell,不能进行导入操作");
inline const QString ExcelFailed = QStringLiteral("打开EXCEL失败,错误信息:");
inline const QString FileFailed = QStringLiteral("打开文件失败,错误信息:");
// "有非法的手机号[" + line + "]，请修改后再发送短信！"
QString illegalNumber(const QString &line);
// "共有" + lines + "个电话"
QString counter(const QString &list);
}

// --- 会员短信群发 ---

// T_SQL_Str: the members in normal state with the list's columns.
QString SmsMemberBaseSQL();
// 查询: the base query, members whose card number, name, shorthand or phone contain the
// text (as typed; no condition when blank after trimming), newest first.
QString SmsMemberSearchSQL(const QString &text);
// 群发短信: the trimmed phones of every member row from the first that start with "1" and
// are 11 characters long (a mobile), each once, in the rows' order.
bool IsMemberMobile(const QString &trimmed);
QStringList MemberNumbers(TClientDataSet &members);

// --- the send list ---

// 检查手机号's rule for a trimmed line: empty, or 11 or 12 characters starting with "1" or "0".
bool PassesNumberCheck(const QString &trimmed);

// The send list as the gateway gets it: the trimmed list with its lines joined by a carriage
// return and line feed, a number that stands on an earlier line left out (it would be sent,
// and paid for, twice). Blank and unchecked lines go as they are.
QString SmsSendList(const QString &list);

enum class BulkFocus { None, Numbers, Text };
struct BulkCheck
{
    bool ok = false;
    BulkFocus focus = BulkFocus::None;
    int selectStart = -1;
    int selectLength = 0;
};
// 检查手机号: empty list, then the first line that breaks the rule named and selected (the
// number on it); "检查完成…" when all pass.
BulkCheck CheckSmsNumbers(const QString &list);
// The text check (内容检查, and the send's): not blank (emptyMessage), none of the refused
// characters, then the gateway's content check (which signs on again with the stored
// account). A refusal whose reason names a word in round brackets selects that word.
BulkCheck CheckBulkText(const QString &text, const QString &emptyMessage = BulkSmsText::NoText);

// 发送: the list and the text must be there (the numbers are not checked: the gateway names
// those it refuses); a text over 120 characters asks first; the text check; then one gateway
// call for the whole list (SmsSendList). Every
// attempt that reaches the gateway writes one log row with its result, also one whose
// content check the gateway refused (ContentRefusalText). sent: the gateway was called (the
// result page shows resultText).
struct BulkSend
{
    bool sent = false;
    BulkCheck stop;              // where the window puts the focus when nothing was sent
    QString resultText;          // the result memo
};
BulkSend SendBulkSms(const QString &list, const QString &text);

// --- number imports ---

// TF_SMS_Txt: a text file's numbers. A byte-order mark chooses the encoding; otherwise
// UTF-8 when the bytes are UTF-8, else GBK. False with `error` when it cannot be read.
bool ReadNumberFile(const QString &path, QString &text, QString &error);
// Every occurrence of the separator (one or several characters) becomes a line break; an
// empty separator leaves the text as it is.
QString SplitNumbers(const QString &source, const QString &separator);

// TF_SMS_Excel: the rows of the first sheet of a workbook, each row its cells' texts. The
// workbook reader is installed by the program; none installed: the import is not available.
using WorkbookSheetReader = std::function<bool(const QString &path, QList<QStringList> &rows, QString &error)>;
WorkbookSheetReader SetWorkbookSheetReader(WorkbookSheetReader reader);   // returns the previous
bool WorkbookReaderInstalled();
bool ReadWorkbookSheet(const QString &path, QList<QStringList> &rows, QString &error);
// Column `column` (from 1) from row 1 down to the first empty cell, at most 65535 rows,
// each cell trimmed, one per line; nothing for column 0.
QString WorkbookColumn(const QList<QStringList> &rows, int column);

// --- 短信发送查询 ---

// Every column of the log rows of the days from..to (both included), whose number or text
// contain the condition (as typed; none when blank after trimming), newest first.
QString SmsLogSQL(const QDate &from, const QDate &to, const QString &condition);
// 清除: the question, then the whole log goes. True when it went.
bool ClearSmsLog();
