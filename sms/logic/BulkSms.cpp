/*
 * Backs the bulk SMS window: member-picking and log SQL, turning typed or imported lists into
 * numbers, checking numbers and text, sending, and clearing the log. A send runs its steps in a
 * fixed order. First the list and text must be present, then a long text is confirmed, the refused
 * characters are checked, and only then the gateway's content check and SMS_Send run. Each answer
 * from the gateway is written to SMS_Record. Failed checks come back as a BulkCheck naming the
 * field to focus and the span to select. Workbook import goes through a reader function installed
 * at run time, held in a global guarded by a mutex.
 */
#include "sms/logic/BulkSms.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/sms/SendSms.h"
#include "core/logic/sms/SmsSettings.h"
#include "core/logic/sms/U_SMS.h"
#include "sms/logic/SmsCentre.h"
#include "platform/devices/SmsGateway.h"
#include "platform/msg/Msg.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <mutex>

namespace BulkSmsText {

QString illegalNumber(const QString &line)
{
    return QStringLiteral("有非法的手机号[%1]，请修改后再发送短信！").arg(line);
}

QString counter(const QString &list)
{
    // Only one final empty piece is dropped; e.g. "a\nb\n" splits into "a","b","" and counts 2,
    // while a blank line in the middle still counts.
    QStringList lines = list.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // a final line break starts no line of its own
    return QStringLiteral("共有%1个电话").arg(lines.size());
}

} // namespace BulkSmsText

namespace {

QString contains(const char *column, const QString &text)
{
    // The wildcards go round the text before quoting, so the condition matches the text anywhere
    // in the column.
    return QStringLiteral("%1 like %2").arg(QLatin1String(column), QuotedStr(u'%' + text + u'%'));
}

// The lines of a list as typed (a line break with or without its carriage return), with
// where each starts in the text.
struct Line
{
    QString text;
    int start;
};
QList<Line> lines(const QString &list)
{
    QList<Line> out;
    int start = 0;
    for (const QString &raw : list.split(QLatin1Char('\n'))) {
        out.append({raw.endsWith(u'\r') ? raw.chopped(1) : raw, start});
        // start moves by the raw length plus the split '\n'; a trailing '\r' is cut from text but
        // still counted, so "12\r\n34" gives {"12",0} and {"34",4}, offsets into the original
        // list.
        start += int(raw.size()) + 1;
    }
    return out;
}

// A trimmed text longer than 120 characters needs the user's confirmation before it is sent.
constexpr int LongText = 120;
constexpr int LogResultBytes = 200;   // SMS_Record.zt
// 16 MiB; the error message shows it as 16 through the shift by 20.
constexpr qint64 MaxNumberFile = 16 * 1024 * 1024;
// The most cells WorkbookColumn takes from one column.
constexpr int MaxWorkbookRows = 65535;

// Guards g_reader for installing, testing and copying.
std::mutex g_readerMutex;
WorkbookSheetReader g_reader;

} // namespace

QString SmsMemberBaseSQL()
{
    // Only members with M_State 0 are offered.
    return QStringLiteral(
        "select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,M_Money,M_Consume,"
        "M_Degree,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,M_Tel,M_Credentials,M_Address,M_Bz "
        "from Member where M_State=0");
}

QString SmsMemberSearchSQL(const QString &text)
{
    QString sql = SmsMemberBaseSQL();
    // A blank search gives every such member; otherwise the text may match any of four columns.
    // Newest additions come first.
    if (!text.trimmed().isEmpty())
        sql += QStringLiteral(" and (%1 or %2 or %3 or %4)")
                   .arg(contains("M_id", text), contains("M_Name", text), contains("M_Shorthand", text),
                        contains("M_Tel", text));
    return sql + QStringLiteral(" order by Add_Data desc");
}

// Only the length and the first character are checked, not that the rest are digits.
bool IsMemberMobile(const QString &trimmed) { return trimmed.size() == 11 && trimmed.startsWith(u'1'); }

QStringList MemberNumbers(TClientDataSet &members)
{
    QStringList out;
    // An inactive or empty set returns at once; otherwise the loop leaves the cursor at Eof.
    if (!members.Active() || members.IsEmpty())
        return out;
    // Two members of one household may share a phone: it gets the message once.
    QSet<QString> seen;
    for (members.First(); !members.Eof(); members.Next()) {
        const QString tel = members.FieldByName(QStringLiteral("M_Tel")).AsString().trimmed();
        if (IsMemberMobile(tel) && !seen.contains(tel)) {
            seen.insert(tel);
            out << tel;
        }
    }
    return out;
}

bool PassesNumberCheck(const QString &trimmed)
{
    // Blank lines pass, so a list may hold them. Otherwise 11 or 12 characters starting with 1 or
    // 0 pass, either length with either prefix; a 10-character number fails.
    if (trimmed.isEmpty())
        return true;
    return (trimmed.size() == 11 || trimmed.size() == 12) && (trimmed.startsWith(u'1') || trimmed.startsWith(u'0'));
}

QString SmsSendList(const QString &list)
{
    QStringList out;
    QSet<QString> seen;
    // Each line is kept as typed and the list is joined with CRLF. A later line whose trimmed
    // number was already seen is dropped, but blank lines are never dropped. E.g. "a\n a\nb" gives
    // "a\r\nb".
    for (const Line &line : lines(list.trimmed())) {
        const QString number = line.text.trimmed();
        if (!number.isEmpty()) {
            if (seen.contains(number))
                continue;
            seen.insert(number);
        }
        out << line.text;
    }
    return out.join(QStringLiteral("\r\n"));
}

BulkCheck CheckSmsNumbers(const QString &list)
{
    if (list.trimmed().isEmpty()) {
        Msg::Info(BulkSmsText::NoNumbers);
        return {false, BulkFocus::Numbers};
    }
    // The untrimmed list is used here so each line's start is an offset into the editor's text.
    for (const Line &line : lines(list)) {
        const QString number = line.text.trimmed();
        if (PassesNumberCheck(number))
            continue;
        Msg::Info(BulkSmsText::illegalNumber(number));
        // The number itself is selected, blanks before it left out.
        return {false, BulkFocus::Numbers, line.start + int(line.text.indexOf(number)), int(number.size())};
    }
    // Reached only when every line passes, and then the success message is shown.
    Msg::Info(BulkSmsText::NumbersOk);
    return {true};
}

namespace {

// The text's checks on the till: not blank, none of the refused characters.
BulkCheck localTextCheck(const QString &text, const QString &emptyMessage)
{
    if (text.trimmed().isEmpty()) {
        Msg::Info(emptyMessage);
        return {false, BulkFocus::Text};
    }
    const SmsTextCheck chars = CheckSmsText(text);
    if (!chars.ok()) {
        Msg::Info(chars.message);
        // One character is selected, at the position CheckSmsText reports.
        return {false, BulkFocus::Text, chars.selectStart, 1};
    }
    return {true};
}

// A text the gateway's content check refused: its reason shown, and a word it names in
// round brackets selected.
BulkCheck gatewayRefusal(const QString &text, int code, const QString &reason)
{
    // Not being signed on has its own message and selects nothing.
    if (code == SmsCode::NotSignedOn) {
        Msg::Info(SmsCentreText::NotSignedOn);
        return {false, BulkFocus::Text};
    }
    Msg::ShowMessage(reason);
    const qsizetype open = reason.indexOf(u'(');
    const qsizetype close = reason.indexOf(u')');
    // Needs a non-empty bracketed part. E.g. "x(abc)" gives open 1, close 5 and word "abc", and
    // the first "abc" in the text is selected; if the text lacks it, nothing is selected.
    if (open >= 0 && close > open + 1) {
        const QString word = reason.mid(open + 1, close - open - 1);
        const qsizetype at = text.indexOf(word);
        if (at >= 0)
            return {false, BulkFocus::Text, int(at), int(word.size())};
    }
    return {false, BulkFocus::Text};
}

// The send's row in SMS_Record.
void logBulkSend(const QString &tel, const QString &text, const QString &result)
{
    TUpdate_SMS row;
    row.Tel = tel;
    row.nr = text;
    // The log's column is narrower than a long list of refused numbers: the row must still
    // be written.
    row.zt = Gbk::left(result.trimmed(), LogResultBytes);
    row.sl = 1;
    row.bz = BulkSmsText::Kind;
    Update_SMS(row);
}

} // namespace

BulkCheck CheckBulkText(const QString &text, const QString &emptyMessage)
{
    // The local checks run first, so the gateway only sees text that passed them, and it gets the
    // trimmed text.
    const BulkCheck local = localTextCheck(text, emptyMessage);
    if (!local.ok)
        return local;
    QString reason;
    const int code = SMS_CheckContent(text.trimmed(), reason);
    return code == SmsCode::Done ? BulkCheck{true} : gatewayRefusal(text, code, reason);
}

BulkSend SendBulkSms(const QString &list, const QString &text)
{
    BulkSend out;
    if (list.trimmed().isEmpty()) {
        Msg::Info(BulkSmsText::SendNoNumbers);
        out.stop = {false, BulkFocus::Numbers};
        return out;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        Msg::Info(BulkSmsText::SendNoText);
        out.stop = {false, BulkFocus::Text};
        return out;
    }
    // Declining ends the send with no further message, log row or gateway call.
    if (trimmed.size() > LongText && !Msg::Confirm(BulkSmsText::TooLong))
        return out;
    // Blank text is already ruled out, so this can only stop on a refused character.
    out.stop = localTextCheck(text, BulkSmsText::SendNoText);
    if (!out.stop.ok)
        return out;

    // From here on the gateway is asked: whatever it answers goes into the log, a refused
    // content check (no gateway, not signed on, a refused word) as much as a send.
    const QString tel = SmsSendList(list);
    QString reason;
    const int check = SMS_CheckContent(trimmed, reason);
    if (check != SmsCode::Done) {
        // A refused content check is still logged, with ContentRefusalText describing the code and
        // reason.
        logBulkSend(tel, trimmed, ContentRefusalText(check, reason));
        out.stop = gatewayRefusal(text, check, reason);
        return out;
    }
    QString failed, result;
    SMS_Send(tel, trimmed, failed, result);
    // Failed numbers go on new lines after the label, so both the window's result and the log row
    // show them.
    if (!failed.trimmed().isEmpty())
        result += u'\n' + BulkSmsText::FailedNumbers + u'\n' + failed.trimmed();
    out.sent = true;
    out.resultText = result;
    logBulkSend(tel, trimmed, result);
    return out;
}

bool ReadNumberFile(const QString &path, QString &text, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // The size is checked before anything is read, so a larger file is never loaded.
    if (file.size() > MaxNumberFile) {
        error = QStringLiteral("文件超过 %1 MB").arg(MaxNumberFile >> 20);
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A byte-order mark picks the decoder. Without one, valid UTF-8 is read as UTF-8 and anything
    // else as GBK; plain ASCII is valid UTF-8 and reads the same either way.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decode(*bom);
        text = decode(bytes);
    } else if (Gbk::isValidUtf8(bytes)) {
        text = QString::fromUtf8(bytes);
    } else {
        text = Gbk::decode(bytes);
    }
    text = text.trimmed();
    return true;
}

QString SplitNumbers(const QString &source, const QString &separator)
{
    // An empty separator leaves the text as it is.
    if (separator.isEmpty())
        return source;
    QString out = source;
    // Each separator becomes CRLF, so "a,b,,c" with "," gives "a\r\nb\r\n\r\nc", its empty line
    // kept.
    return out.replace(separator, QStringLiteral("\r\n"));
}

WorkbookSheetReader SetWorkbookSheetReader(WorkbookSheetReader reader)
{
    std::lock_guard lock(g_readerMutex);
    // Hands back the reader that was installed before, so a caller can put it back later.
    std::swap(g_reader, reader);
    return reader;
}

bool WorkbookReaderInstalled()
{
    std::lock_guard lock(g_readerMutex);
    return bool(g_reader);
}

bool ReadWorkbookSheet(const QString &path, QList<QStringList> &rows, QString &error)
{
    WorkbookSheetReader reader;
    {
        std::lock_guard lock(g_readerMutex);
        // The reader is copied under the lock and called outside it, so a slow read holds no lock.
        reader = g_reader;
    }
    // rows is emptied even when no reader is installed.
    rows.clear();
    if (!reader) {
        error = BulkSmsText::NoExcel;
        return false;
    }
    return reader(path, rows, error);
}

QString WorkbookColumn(const QList<QStringList> &rows, int column)
{
    // Columns count from 1; 0 or less gives an empty text.
    if (column < 1)
        return QString();
    QStringList out;
    for (const QStringList &row : rows) {
        if (out.size() >= MaxWorkbookRows)
            break;
        const QString cell = column <= row.size() ? row.at(column - 1).trimmed() : QString();
        // Stops at the first empty cell or short row, so numbers after a gap are lost. E.g. column
        // 2 over rows [a,x], [b], [c,y] gives just "x".
        if (cell.isEmpty())
            break;
        out << cell;
    }
    return out.join(QStringLiteral("\r\n"));
}

QString SmsLogSQL(const QDate &from, const QDate &to, const QString &condition)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    // The first ten characters between the two days: the whole of the last day is in.
    QString sql = QStringLiteral("select * from SMS_Record where Date_Time between %1 and %2")
                      .arg(QuotedStr(from.toString(format)), QuotedStr(to.toString(format) + QStringLiteral(" 23:59:59")));
    // The condition may match the number or the message text.
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" and (%1 or %2)").arg(contains("Tel", condition), contains("nr", condition));
    // Newest rows first, by id.
    return sql + QStringLiteral(" order by id desc");
}

bool ClearSmsLog()
{
    // Answering no returns false without running anything; otherwise the result of Exec_SQL is
    // returned.
    if (!Msg::Confirm(BulkSmsText::ClearQuestion))
        return false;
    return Exec_SQL(BulkSmsText::ClearSQL);
}
