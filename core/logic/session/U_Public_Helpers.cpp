// The small services every unit shares: date presets, ids, member figures, points and
// quantity arithmetic, capital figures, the card reader and the member photo.

#include "core/logic/session/Helpers.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"

#include "platform/devices/CardReader.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"
#include "rules/TimedGoods.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QReadLocker>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// Wraps freeTimeId's walk past midnight back to 000000.
constexpr int SecondsPerDay = 24 * 60 * 60;

// Empty gives false, so an empty id is never read as a number; a sign, space or non-ASCII digit
// also gives false.
bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The first column of every row, or nullopt when the query failed.
std::optional<QStringList> FirstColumn(const QString &sql)
{
    TClientDataSet cds;
    if (!Select_SQL(sql, cds))
        return std::nullopt;
    QStringList out;
    for (cds.First(); !cds.Eof(); cds.Next())
        out << cds.Fields(0).AsString();
    return out;
}

// A failed query throws, so the member figures below tell a server failure (exception) apart from
// an unknown member (empty set, read as zero).
TClientDataSet &MemberRow(const QString &sql, TClientDataSet &cds)
{
    if (!Select_SQL(sql, cds))
        throw PlatformError(QStringLiteral("读取会员数据失败"));
    return cds;
}

// Ids handed out in this run, so that two calls within one second still differ.
QMutex g_idMutex;
// Grows for the life of the process and is guarded by g_idMutex; each id returned by either GetId
// is added.
QSet<QString> g_issuedIds;

// Set by SetCardReader; while it is empty, CurrentCardReader picks a reader again on each call.
std::shared_ptr<CardReader> g_cardReader;

} // namespace

// The name can then only be one entry in the folder it is joined to, never a path out of it.
bool IsPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// --- plain functions ---

namespace PublicHelpers {

// For a Wednesday, dayOfWeek is 3, so monday is today minus 2. Codes: 0 today, 1 yesterday, 2 the
// day before, 3 this week so far, 4 the last full Monday-to-Sunday week, 5 this month so far, 6
// the whole previous month, 7 everything up to today. An unknown code returns false and leaves
// from and to untouched.
bool presetRange(int zt, const QDate &today, QDate *from, QDate *to)
{
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (zt) {
    case 0: *from = today; *to = today; return true;
    case 1: *from = today.addDays(-1); *to = *from; return true;
    case 2: *from = today.addDays(-2); *to = *from; return true;
    case 3: *from = monday; *to = today; return true;
    case 4: *from = monday.addDays(-7); *to = monday.addDays(-1); return true;
    case 5: *from = firstOfMonth; *to = today; return true;
    case 6: *from = firstOfMonth.addMonths(-1); *to = firstOfMonth.addDays(-1); return true;
    case 7: *from = QDate(2000, 1, 1); *to = today; return true;
    default: return false;
    }
}

QString memberMoneyQuery(const QString &M_id)
{
    return QStringLiteral("select M_Money from Member where M_Id=%1").arg(QuotedStr(M_id));
}

QString memberPointsQuery(const QString &M_id)
{
    return QStringLiteral("select M_Integral from Member where M_Id=%1").arg(QuotedStr(M_id));
}

// Counts today's bills of the member with a positive Consume_Degree and del_zt 0, matching the
// first ten characters of Date_Time against today's date text.
QString countCardBillsQuery(const QString &m_id, const QDate &today)
{
    return QStringLiteral("select count(Consume_Degree) as Consume_Degree from M_Consume where M_id=%1 "
                          "and Consume_Degree>0 and del_zt=0 and left(Date_Time,10)=%2")
        .arg(QuotedStr(m_id), QuotedStr(TextFormat::dateText(today)));
}

// For example, xfjf 100, integral 10, fkJf 50, fkDjq 20 and djqJf set give an amount of 70, then
// 70/10 = 7 and 93 points. Points stay unchanged when nothing was paid by points or voucher, when
// the formula is not 1 or 2, or when integral is zero, which keeps the division away from zero.
int pointsAfterPayment(int xfjf, int integral, Currency fkDjq, Currency fkJf, int mIntegral, bool djqJf)
{
    if (fkDjq == Currency() && fkJf == Currency())
        return xfjf;
    if (mIntegral != 1 && mIntegral != 2)
        return xfjf;
    Currency amount = fkJf;
    if (djqJf)
        amount += fkDjq;
    if (amount == Currency() || integral == 0)
        return xfjf;
    // The subtraction is done in 64 bits, and a result below zero is clamped to 0.
    const int64_t left = int64_t(xfjf) - Delphi::Round(amount.toDouble() / double(integral));
    return left < 0 ? 0 : int(left);
}

double billableQuantity(int jsspZt, int64_t minutes) { return TimedGoods::billableQuantity(jsspZt, minutes); }

// Width is kept to 1..18 so that 10^width fits in int64_t. Ids of another length, or with
// non-digits, are ignored. For example, {"99999"} at width 5 gives next = 100000 = limit, and so
// an empty result.
QString nextOfWidth(const QStringList &ids, int width)
{
    if (width < 1 || width > 18)
        return QString();
    int64_t limit = 1;
    for (int i = 0; i < width; ++i)
        limit *= 10;
    // A wider width continues the sequence: "99999" -> "100000".
    int64_t next = width == 5 ? 1 : limit / 10;
    for (const QString &id : ids)
        if (id.size() == width && allDigits(id))
            next = std::max<int64_t>(next, id.toLongLong() + 1);
    return next < limit ? QString::number(next).rightJustified(width, u'0') : QString();
}

// Moves to wider widths until one has room; taken {"99999"} from width 5 gives "100000" from width
// 6.
QString nextMemberNumber(const QStringList &taken, int width)
{
    for (; width <= 18; ++width) {
        const QString next = nextOfWidth(taken, width);
        if (!next.isEmpty())
            return next;
    }
    return QString();
}

// Starts at the current second of the day, with milliseconds dropped, and steps forward one second
// at a time. If 23:59:59 is taken, the walk wraps to "000000". The result is empty only when all
// 86400 ids are taken.
QString freeTimeId(const QTime &now, const QSet<QString> &taken)
{
    const int start = QTime(0, 0).secsTo(QTime(now.hour(), now.minute(), now.second()));
    for (int i = 0; i < SecondsPerDay; ++i) {
        const QString id = QTime(0, 0).addSecs((start + i) % SecondsPerDay).toString(QStringLiteral("HHmmss"));
        if (!taken.contains(id))
            return id;
    }
    return QString();
}

} // namespace PublicHelpers

// --- dates ---

QDateTime ChangeDateTime(const QString &sTime)
{
    const QDateTime dt = TextFormat::parseDateTime(sTime);
    if (!dt.isValid())
        throw PlatformError(QStringLiteral("'%1' is not a valid date and time").arg(sTime));
    return dt;
}

// --- ids ---

QString GetId()
{
    // The pick and the insert happen under one lock, so two threads cannot get the same id.
    QMutexLocker lock(&g_idMutex);
    const QString id = PublicHelpers::freeTimeId(QTime::currentTime(), g_issuedIds);
    g_issuedIds.insert(id);
    return id;
}

QString GetId(const QString &table)
{
    // The server is read before the lock is taken, so a slow query does not hold up other callers.
    // A failed read falls back to this run's ids alone.
    const std::optional<QStringList> ids = FirstColumn(QStringLiteral("select id from %1 where len(id)=6").arg(table));
    QMutexLocker lock(&g_idMutex);
    // A copy is used so that the table's ids are not added to g_issuedIds; only the returned id
    // is.
    QSet<QString> taken = g_issuedIds;
    if (ids)
        for (const QString &id : *ids)
            taken.insert(id);
    const QString id = PublicHelpers::freeTimeId(QTime::currentTime(), taken);
    g_issuedIds.insert(id);
    return id;
}

namespace {

// The next free number of one width: the largest number of that width plus one, read as a
// maximum (fast) or, when other card numbers of that width are in the way, from all of
// them; checked to be free. Empty when the width is full or the server could not be read.
QString FreeNumberOfWidth(int width, bool *failed)
{
    *failed = false;
    TClientDataSet cds;
    if (!Select_SQL(QStringLiteral("select max(m_id) from member where len(m_id)=%1").arg(width), cds)) {
        *failed = true;
        return QString();
    }
    const QString max = cds.IsEmpty() ? QString() : cds.Fields(0).AsString();
    QString proposal;
    // A numeric maximum proposes that maximum plus one; an empty width proposes its first number.
    if (max.isEmpty() || allDigits(max))
        proposal = PublicHelpers::nextOfWidth(max.isEmpty() ? QStringList() : QStringList{max}, width);
    for (int look = 0; look < 2; ++look) {
        // A non-numeric maximum, or a first proposal found taken, leads to reading every id of the
        // width and proposing the largest numeric one plus one.
        if (look == 1 || (!max.isEmpty() && !allDigits(max))) {
            const std::optional<QStringList> ids = FirstColumn(QStringLiteral("select m_id from member where len(m_id)=%1").arg(width));
            if (!ids) {
                *failed = true;
                return QString();
            }
            proposal = PublicHelpers::nextOfWidth(*ids, width);
        }
        // An empty proposal means the width is full, which sends Auto_Hyid on to the next width.
        if (proposal.isEmpty())
            return QString();
        TClientDataSet check;
        if (!Select_SQL(QStringLiteral("select count(*) as n from member where m_id=%1").arg(QuotedStr(proposal)), check)) {
            *failed = true;
            return QString();
        }
        if (check.FieldByName(QStringLiteral("n")).AsInteger() == 0)
            return proposal;
    }
    // Still taken after the full read: the caller tries a wider width.
    return QString();
}

} // namespace

// Tries widths from 5 up. A server failure at width 5 still yields "00001", while a failure at a
// wider width yields empty.
QString Auto_Hyid()
{
    for (int width = 5; width <= 18; ++width) {
        bool failed = false;
        const QString proposal = FreeNumberOfWidth(width, &failed);
        if (failed)
            return width == 5 ? QStringLiteral("00001") : QString();
        if (!proposal.isEmpty())
            return proposal;
    }
    return QString();
}

// --- member figures ---

Currency Get_M_Money(const QString &M_id)
{
    TClientDataSet cds;
    MemberRow(PublicHelpers::memberMoneyQuery(M_id), cds);
    // An unknown member reads as zero; a failed query has already thrown in MemberRow.
    return cds.IsEmpty() ? Currency() : cds.Fields(0).AsCurrency();
}

int Get_M_Hyjf(const QString &M_id)
{
    TClientDataSet cds;
    MemberRow(PublicHelpers::memberPointsQuery(M_id), cds);
    return cds.IsEmpty() ? 0 : cds.Fields(0).AsInteger();
}

int Get_hyxfcs(const QString &m_id)
{
    TClientDataSet cds;
    MemberRow(PublicHelpers::countCardBillsQuery(m_id, QDate::currentDate()), cds);
    return cds.IsEmpty() ? 0 : cds.Fields(0).AsInteger();
}

// --- arithmetic ---

int Get_Integral(int xfjf, int Integral, Currency FK_Djq, Currency FK_Jf)
{
    // The two parameters are copied under the read lock so the computation runs without holding
    // it.
    int mIntegral;
    bool djqJf;
    {
        QReadLocker lock(&StateLock());
        mIntegral = M_Integral;
        djqJf = Djq_jf;
    }
    return PublicHelpers::pointsAfterPayment(xfjf, Integral, FK_Djq, FK_Jf, mIntegral, djqJf);
}

double Get_Jsspsl(int Jssp_Zt, const QString &kssj, QString &jssj, const QDateTime &now)
{
    // The end time keeps only minutes and is then parsed back. A start at 10:00 with now at
    // 11:30:45 gives jssj "…11:30" and 90 minutes. The absolute value keeps a start later than the
    // end from going negative.
    jssj = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QDateTime start = ChangeDateTime(kssj);
    const QDateTime end = ChangeDateTime(jssj);
    const int64_t minutes = std::llabs(start.secsTo(end)) / 60;
    return PublicHelpers::billableQuantity(Jssp_Zt, minutes);
}

double Get_Jsspsl(int Jssp_Zt, const QString &kssj, QString &jssj)
{
    return Get_Jsspsl(Jssp_Zt, kssj, jssj, QDateTime::currentDateTime());
}

// Reads the two-decimal text from the right and pairs each digit with a unit by place. 12.5 gives
// "12.50", which becomes 壹拾贰元伍角零分 plus 整. Zeros are kept, not collapsed, and digits past the
// fourteenth place get no unit.
QString UpperMoney(double small)
{
    static const QString Digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QStringList Units = {
        QStringLiteral("分"), QStringLiteral("角"), QStringLiteral("元"), QStringLiteral("拾"),
        QStringLiteral("佰"), QStringLiteral("千"), QStringLiteral("万"), QStringLiteral("拾"),
        QStringLiteral("佰"), QStringLiteral("千"), QStringLiteral("亿"), QStringLiteral("十"),
        QStringLiteral("佰"), QStringLiteral("千"),
    };
    const QString text = TextFormat::formatFloat(QStringLiteral("0.00"), std::fabs(small));
    QString result;
    int place = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'.')
            continue;
        const QString unit = place < Units.size() ? Units.at(place) : QString();
        result.prepend(Digits.at(c.digitValue()) + unit);
        ++place;
    }
    // The sign is shown only when the rounded text is not zero, so -0.001 prints without 负.
    const bool negative = small < 0 && text != QLatin1String("0.00");
    return (negative ? QStringLiteral("负") : QString()) + result + QStringLiteral("整");
}

// --- card reader ---

void SetCardReader(std::shared_ptr<CardReader> reader) { g_cardReader = std::move(reader); }

namespace {

// Order: the injected reader, then the supplied vendor library, then PC/SC as the last choice.
std::shared_ptr<CardReader> CurrentCardReader()
{
    if (g_cardReader)
        return g_cardReader;
    if (auto vendor = VendorCardReader::load(SuppliedFile(QStringLiteral("libM1.so"))))
        return std::shared_ptr<CardReader>(std::move(vendor));
    return std::make_shared<PcscCardReader>();
}

} // namespace

// Empty when ICzt is off or IClx is neither 0 nor 1; 0 reads a 4442 card and 1 reads an M1 card.
QString ReadICCard()
{
    IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    const QString section = QStringLiteral("IC");
    if (!ini.readBool(section, QStringLiteral("ICzt")))
        return QString();
    const int kind = ini.readInteger(section, QStringLiteral("IClx"), 0);
    if (kind != 0 && kind != 1)
        return QString();
    const std::shared_ptr<CardReader> reader = CurrentCardReader();
    return kind == 0 ? reader->read4442() : reader->readM1();
}

// --- member photo ---

void CreatePicture(const QString &fName)
{
    const QString path = DataFile(fName);
    // mkpath also creates any missing parent folders.
    if (!QDir(path).exists())
        QDir().mkpath(path);
}

bool RemoveMemberPhotoFile(const QString &Hykh, QString *failure)
{
    const QString card = Hykh.trimmed();
    if (!IsPlainFileName(card))
        return true;   // no file could have been written under that name
    QFile file(DataFile(QStringLiteral("Picture/") + card + QStringLiteral(".jpg")));
    // A file that was never there counts as removed.
    if (!file.exists() || file.remove())
        return true;
    if (failure)
        *failure = QStringLiteral("无法删除照片文件 %1：%2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    return false;
}

// A null image clears the photo: an empty value goes to the server and the local copy is removed.
void Update_Image(const QImage &Image, const QString &Hykh)
{
    const QString card = Hykh.trimmed();
    QByteArray jpeg;
    if (!Image.isNull()) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        if (Image.save(&buffer, "JPEG"))
            jpeg = StreamToVariant(buffer);
        if (jpeg.isEmpty()) {
            // Sending nothing would clear the stored photo: refuse instead.
            Msg::ShowMessage(GatewayText::LocalPrefix + QStringLiteral("照片无法保存为JPEG格式"));
            return;
        }
    }
    const ByteArrayVariant photo = jpeg.isEmpty() ? ByteArrayVariant() : ByteArrayVariant::of(jpeg);
    // TypedCall does not report the server's result here; it is checked at the end, after the
    // local copy is handled.
    const CallOutcome stored = TypedCall(ResultRule::Ignore, [&](TServerMethods1Client &s, QString &text) {
        return s.Update_Image(text, card, photo);
    });

    // The local copy is written or removed whatever the server answered, and only for a name that
    // stays inside Picture.
    if (IsPlainFileName(card)) {
        CreatePicture(QStringLiteral("Picture"));
        const QString file = DataFile(QStringLiteral("Picture/") + card + QStringLiteral(".jpg"));
        // The local copy is what the till shows; a copy that could not be written or removed
        // would show another photo than the server keeps, so the user is told.
        QFile out(file);
        QString failure;
        if (jpeg.isEmpty()) {
            if (out.exists() && !out.remove())
                failure = QStringLiteral("无法删除照片文件 %1：%2");
        } else if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(jpeg) != jpeg.size()
                   || !out.flush()) {
            failure = QStringLiteral("无法保存照片文件 %1：%2");
        }
        if (!failure.isEmpty())
            Msg::ShowMessage(GatewayText::LocalPrefix
                             + failure.arg(QDir::toNativeSeparators(file), out.errorString()));
    }
    // The face engine would refresh this member here; it does no work in this system.

    if (stored && stored.iRet != 0)
        Msg::ShowMessage(GatewayText::ServerRefused + stored.Result_Str);
}
