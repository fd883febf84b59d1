/*
 * Turns a follower file into a checked list of followers and packs the list into a three-field
 * dataset for the server. A workbook is read through Workbook, chosen by its suffix. Any other
 * file is decoded as UTF-8 or GBK and split into lines and cells. followersOf checks the rows in
 * order and stops at the first wrong one, so the result holds either an error or every follower.
 */
#include "members/logic/WxFollowers.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/excel/Workbook.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// 64 MiB; the size is checked before readAll loads the whole file.
constexpr qint64 MaxTextFile = 64 * 1024 * 1024;

// UTF-8 when the bytes are UTF-8 (a byte-order mark is dropped), else GBK, as a file saved
// by a Chinese Windows is.
QString decodeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The whole buffer is decoded in one call, so hasError reflects every byte of the file.
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    return Gbk::decode(bytes);
}

std::optional<QList<QStringList>> textRows(const QString &path, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("不能打开文件 %1：%2").arg(path, f.errorString());
        return std::nullopt;
    }
    if (f.size() > MaxTextFile) {
        error = QStringLiteral("文件 %1 太大").arg(path);
        return std::nullopt;
    }
    QList<QStringList> rows;
    // CRLF comes first in the alternation, so a Windows line end splits once. A trailing line
    // break still yields an empty last line, which followersOf skips.
    for (const QString &line : decodeText(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        // The separator is chosen per line: any tab makes the line tab-separated, so commas inside
        // a nickname survive there.
        const QChar separator = line.contains(u'\t') ? u'\t' : u',';
        rows << line.split(separator);
    }
    return rows;
}

bool isWorkbook(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx");
}

bool isOpenId(const QString &id)
{
    // Built once: 1 to 50 ASCII letters, digits, '_' or '-'.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,50}$"));
    return valid.match(id).hasMatch();
}

// The followers of the rows, or the first row that is wrong (row numbers as the file's).
WxFollowerFile followersOf(const QList<QStringList> &rows)
{
    WxFollowerFile out;
    QHash<QString, int> seen;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows[r];
        const QString openId = cells.value(0).trimmed();
        // Blank rows are skipped, but they still count in the row numbers the messages give.
        if (openId.isEmpty() && cells.join(QString()).trimmed().isEmpty())
            continue;   // an empty line
        // Only the first row can be taken as headings.
        if (r == 0 && openId.compare(QLatin1String("OpenID"), Qt::CaseInsensitive) == 0)
            continue;   // the headings
        const int line = r + 1;
        const WxFollower f{openId, cells.value(1).trimmed(), cells.value(2).trimmed()};
        if (!isOpenId(f.openId)) {
            out.error = QStringLiteral("第%1行的OpenID“%2”不正确（只能是50个以内的字母、数字、-和_）").arg(line).arg(f.openId);
            return out;
        }
        // Keys are lowercased, so IDs differing only in case count as duplicates. The stored value
        // is the line of the first occurrence.
        if (const auto first = seen.constFind(f.openId.toLower()); first != seen.cend()) {
            out.error = QStringLiteral("第%1行的OpenID“%2”与第%3行重复").arg(line).arg(f.openId).arg(*first);
            return out;
        }
        // Gbk::width counts bytes, matching the 50- and 100-wide fields of WxFollowersPacket.
        if (Gbk::width(f.nickName) > 50) {
            out.error = QStringLiteral("第%1行的微信昵称超过50个字节（一个汉字占两个字节）").arg(line);
            return out;
        }
        if (Gbk::width(f.address) > 100) {
            out.error = QStringLiteral("第%1行的地址超过100个字节（一个汉字占两个字节）").arg(line);
            return out;
        }
        seen.insert(f.openId.toLower(), line);
        out.followers << f;
    }
    // A file with only headings or blank lines is refused.
    if (out.followers.isEmpty()) {
        out.error = QStringLiteral("文件中没有微信关注者");
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace

WxFollowerFile ReadWxFollowers(const QString &path)
{
    QString error;
    std::optional<QList<QStringList>> rows;
    // If the workbook fails to open, `rows` stays empty and the error set by open is returned.
    if (isWorkbook(path)) {
        if (const auto wb = Workbook::open(path, &error))
            rows = wb->rows({}, &error);
    } else {
        rows = textRows(path, error);
    }
    if (!rows) {
        WxFollowerFile failed;
        failed.error = error;
        return failed;
    }
    return followersOf(*rows);
}

QByteArray WxFollowersPacket(const QList<WxFollower> &followers)
{
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("OpenID"), FieldType::String, 50);
    ds.AddFieldDef(QStringLiteral("NickName"), FieldType::String, 50);
    ds.AddFieldDef(QStringLiteral("Address"), FieldType::String, 100);
    ds.CreateDataSet();
    for (const WxFollower &f : followers) {
        ds.Append();
        // Fields are addressed by index, in the order they were defined above.
        ds.Fields(0).SetAsString(f.openId);
        ds.Fields(1).SetAsString(f.nickName);
        ds.Fields(2).SetAsString(f.address);
        ds.Post();
    }
    return ds.Data();
}

QString WxFollowerText::done(qsizetype count)
{
    return QStringLiteral("导入微信关注者完成，共%1人").arg(count);
}
