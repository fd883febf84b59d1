// The shared helpers: their arithmetic and presets as tables of cases, and those that read
// the server against the real server process.

#include "ServerProcess.h"
#include "Session.h"

#include "core/logic/session/U_Public.h"
#include "core/ui/Fillers.h"
#include "platform/devices/CardReader.h"
#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using namespace PublicHelpers;

// Each case expects every place from the highest down to 分 to be written, with zero places as 零,
// and the text to end in 整. 2.675 is expected as 陆角捌分, so a third decimal of 5 rounds the
// hundredths up. A minus sign gives a leading 负, while -0.001 rounds to nothing and is written as
// plain zero with no sign.
TEST(HelpersUpperMoney, WritesEveryPlaceFromTheHundredths)
{
    const struct { double amount; const char *text; } cases[] = {
        {0, "零元零角零分整"},
        {0.01, "零元零角壹分整"},
        {10, "壹拾零元零角零分整"},
        {100.5, "壹佰零拾零元伍角零分整"},
        {1001, "壹千零佰零拾壹元零角零分整"},
        {1203.5, "壹千贰佰零拾叁元伍角零分整"},
        {10000000, "壹千零佰零拾零万零千零佰零拾零元零角零分整"},
        {123456789012.34, "壹千贰佰叁十肆亿伍千陆佰柒拾捌万玖千零佰壹拾贰元叁角肆分整"},
        {2.675, "贰元陆角捌分整"},
        {-12.3, "负壹拾贰元叁角零分整"},
        {-0.001, "零元零角零分整"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpperMoney(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

// pointsAfterPayment takes the money paid with points (jf), adds the vouchers (djq) only when
// djqJf is true, and divides by integral. It subtracts the result from xfjf and never goes below
// zero. Worked: 100 points, with 20 in vouchers plus 10 in points at 2 per point, gives 100 - 30/2
// = 85 when vouchers count and 100 - 10/2 = 95 when they don't. Formula 0, a zero integral or
// nothing paid all leave the 100 untouched.
TEST(HelpersIntegral, PointsAfterPaymentWithPointsAndVouchers)
{
    const Currency none;
    // The last two rows show ties going to the even whole number: 5/2 takes 2 points and 7/2 takes
    // 4.
    const struct { int xfjf, integral; Currency djq, jf; int formula; bool djqJf; int expected; } cases[] = {
        {100, 1, none, Currency::fromInt(10), 1, false, 90},
        {100, 1, none, Currency::fromInt(150), 1, false, 0},
        {100, 1, none, Currency::fromInt(10), 0, false, 100},
        {100, 1, none, Currency::fromInt(150), 0, false, 100},
        {100, 1, none, none, 1, false, 100},                                 // nothing paid so
        {100, 0, none, Currency::fromInt(10), 2, false, 100},                // no money per point
        {100, 2, Currency::fromInt(20), Currency::fromInt(10), 2, true, 85}, // vouchers count
        {100, 2, Currency::fromInt(20), Currency::fromInt(10), 2, false, 95},
        {100, 2, Currency::fromInt(20), none, 1, false, 100},                // voucher only, not counted
        {100, 2, none, Currency::fromInt(5), 1, false, 98},                  // 2.5 rounds to 2
        {100, 2, none, Currency::fromInt(7), 1, false, 96},                  // 3.5 rounds to 4
    };
    for (const auto &c : cases)
        EXPECT_EQ(pointsAfterPayment(c.xfjf, c.integral, c.djq, c.jf, c.formula, c.djqJf), c.expected)
            << c.xfjf << " " << c.jf.toString().toStdString() << " formula " << c.formula;

    {
        // Get_Integral takes the formula from M_Integral and the voucher switch from Djq_jf in
        // shared state, so both are set under the state's write lock first. With formula 1, the
        // same inputs give the 90 that pointsAfterPayment gave.
        QWriteLocker lock(&StateLock());
        M_Integral = 1;
        Djq_jf = false;
    }
    EXPECT_EQ(Get_Integral(100, 1, none, Currency::fromInt(10)), 90);
    {
        QWriteLocker lock(&StateLock());
        // Setting the formula to 0 alone must turn the deduction off and give back the full 100.
        M_Integral = 0;
    }
    EXPECT_EQ(Get_Integral(100, 1, none, Currency::fromInt(10)), 100);
}

// The cases trace the modes. Mode 0 counts whole hours plus half an hour for a remainder under 30
// minutes and a full hour for 30 or more (61 → 1.5, 29 → 0.5, 90 → 2). Mode 1 counts only complete
// half hours (61 → 1, 90 → 1.5, 29 → 0). Mode 2 rounds up to whole hours (61 → 2). Mode 3 is the
// minutes themselves, and modes 4 and -1 give 0.
TEST(HelpersJsspsl, QuantityByModeAndMinutes)
{
    const struct { int mode; int64_t minutes; double expected; } cases[] = {
        {0, 61, 1.5}, {1, 61, 1}, {2, 61, 2}, {3, 61, 61}, {4, 61, 0}, {-1, 61, 0},
        {0, 90, 2}, {1, 90, 1.5}, {2, 120, 2}, {0, 120, 2}, {0, 0, 0}, {2, 0, 0}, {1, 29, 0}, {0, 29, 0.5},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(billableQuantity(c.mode, c.minutes), c.expected) << c.mode << " " << c.minutes;

    // now carries 45 seconds, yet jssj is expected as now written to the minute, and the 61 whole
    // minutes from 09:00 give 1.5 under mode 0.
    const QDateTime now(QDate(2026, 3, 1), QTime(10, 1, 45));
    QString jssj;
    EXPECT_DOUBLE_EQ(Get_Jsspsl(0, QStringLiteral("2026-03-01 09:00"), jssj, now), 1.5);
    EXPECT_EQ(jssj, QStringLiteral("2026-03-01 10:01"));
    // A start on the previous evening crosses midnight: 30 minutes to midnight plus 10 h 01 is 631
    // minutes under mode 3.
    EXPECT_DOUBLE_EQ(Get_Jsspsl(3, QStringLiteral("2026-02-28 23:30:00"), jssj, now), 631);
    EXPECT_DOUBLE_EQ(Get_Jsspsl(3, QStringLiteral("2026-03-01 11:01"), jssj, now), 60) << "absolute difference";
    // Text that is not a date and time is not counted as zero minutes; it throws PlatformError.
    EXPECT_THROW(Get_Jsspsl(0, QStringLiteral("soon"), jssj, now), PlatformError);
}

// Each zt names a range relative to today: 0 today, 1 yesterday, and 2 the day before that (1
// March 2026 gives 27 February, as 2026 has no 29th). 3 runs from Monday of this week to today, 4
// covers last week Monday to Sunday, 5 runs from the first of the month to today, 6 is the whole
// previous month and 7 runs from 1 January 2000 to today. Weeks start on Monday, so Sunday the
// 20th belongs to the week of the 14th.
TEST(HelpersDates, PresetRanges)
{
    const QDate wed(2026, 12, 16), mon(2026, 12, 14), jan(2027, 1, 5), sun(2026, 12, 20);
    // The preset 6 rows cross into the previous year from January and end February 2024 on the
    // 29th of a leap year.
    const struct { int zt; QDate today, from, to; } cases[] = {
        {0, wed, wed, wed},
        {1, wed, QDate(2026, 12, 15), QDate(2026, 12, 15)},
        {2, QDate(2026, 3, 1), QDate(2026, 2, 27), QDate(2026, 2, 27)},
        {3, wed, mon, wed},
        {3, sun, mon, sun},
        {4, wed, QDate(2026, 12, 7), QDate(2026, 12, 13)},
        {4, mon, QDate(2026, 12, 7), QDate(2026, 12, 13)},
        {5, wed, QDate(2026, 12, 1), wed},
        {6, wed, QDate(2026, 11, 1), QDate(2026, 11, 30)},
        {6, jan, QDate(2026, 12, 1), QDate(2026, 12, 31)},
        {6, QDate(2024, 3, 10), QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {7, wed, QDate(2000, 1, 1), wed},
    };
    for (const auto &c : cases) {
        QDate from, to;
        // ASSERT ends the test at the first preset reported as unknown, so the from/to checks
        // never read dates that were left unset.
        ASSERT_TRUE(presetRange(c.zt, c.today, &from, &to)) << c.zt;
        EXPECT_EQ(from, c.from) << c.zt << " " << c.today.toString().toStdString();
        EXPECT_EQ(to, c.to) << c.zt << " " << c.today.toString().toStdString();
    }
    QDate from, to;
    // Codes outside 0 to 7, on either side, are refused with false.
    EXPECT_FALSE(presetRange(8, wed, &from, &to));
    EXPECT_FALSE(presetRange(-1, wed, &from, &to));
}

// Preset 9 is unknown, so Set_Select_Date must leave both editors at 2001-02-03 and not press the
// button. Preset 7 fills the range from 2000-01-01 to today and presses the button exactly once.
TEST(HelpersDates, SetSelectDateSetsTheRangeAndClicksOnlyForAKnownPreset)
{
    QDateEdit ds1, ds2;
    QPushButton bit;
    // QSignalSpy records every clicked emission, so count() tells how many times the button was
    // pressed.
    QSignalSpy clicks(&bit, &QPushButton::clicked);
    const QDate before(2001, 2, 3);
    ds1.setDate(before);
    ds2.setDate(before);
    Set_Select_Date(&ds1, &ds2, &bit, 9);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(ds1.date(), before);

    Set_Select_Date(&ds1, &ds2, &bit, 7);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(ds1.date(), QDate(2000, 1, 1));
    EXPECT_EQ(ds2.date(), QDate::currentDate());
}

// The accepted inputs are year-month-day with one- or two-digit month and day, optionally followed
// by H:mm or H:mm:ss; a missing time means midnight. Anything else throws PlatformError instead of
// returning an invalid QDateTime, including an impossible date such as 30 February, an hour of 25
// or trailing text.
TEST(HelpersDates, ChangeDateTimeParsesTheFixedFormatOnly)
{
    EXPECT_EQ(ChangeDateTime(QStringLiteral("2026-12-15")), QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    EXPECT_EQ(ChangeDateTime(QStringLiteral("2026-12-15 08:05:09")), QDateTime(QDate(2026, 12, 15), QTime(8, 5, 9)));
    EXPECT_EQ(ChangeDateTime(QStringLiteral("2026-1-5 8:05")), QDateTime(QDate(2026, 1, 5), QTime(8, 5)));
    for (const char *bad : {"", "15/12/2026", "2026-02-30", "2026-12-15 25:00", "tomorrow", "2026-12-15x"})
        EXPECT_THROW(ChangeDateTime(QString::fromLatin1(bad)), PlatformError) << bad;
}

// nextMemberNumber takes the largest id made only of digits, adds one and pads to five digits, so
// 00099 and 00007 give 00100. Past 99999 the number grows to six digits. Ids with letters or signs
// don't count, nor do the four- and ten-digit ids in the table, while a six-digit 100000 does.
// With nothing usable the answer is 00001.
TEST(HelpersIds, NextMemberNumber)
{
    const struct { QStringList taken; const char *expected; } cases[] = {
        {{}, "00001"},
        {{"00009"}, "00010"},
        {{"00099", "00007"}, "00100"},
        {{"99999"}, "100000"},
        {{"99999", "100000"}, "100001"},
        {{"A0001", "9999A", "12-45", "00041"}, "00042"},
        {{"ABCDE"}, "00001"},
        {{"1234567890", "00003", "0001"}, "00004"},
        {{"99999", "AB0000"}, "100000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nextMemberNumber(c.taken), QString::fromLatin1(c.expected)) << c.taken.join(',').toStdString();
}

// freeTimeId writes the time as HHmmss and steps one second at a time past taken ids. 09:30:15
// with 093015 and 093016 taken gives 093017, and a taken 23:59:59 rolls over to 000000 rather than
// 240000.
TEST(HelpersIds, FreeTimeIdSkipsTakenSecondsAndWrapsAtMidnight)
{
    EXPECT_EQ(freeTimeId(QTime(9, 30, 15), {}), QStringLiteral("093015"));
    EXPECT_EQ(freeTimeId(QTime(9, 30, 15), {QStringLiteral("093015"), QStringLiteral("093016")}), QStringLiteral("093017"));
    EXPECT_EQ(freeTimeId(QTime(23, 59, 59), {QStringLiteral("235959")}), QStringLiteral("000000"));
}

// The 200 calls finish in well under 200 seconds, so the ids must stay distinct even when calls
// share a second. ASSERT stops at the first repeat and prints it.
TEST(HelpersIds, GetIdNeverRepeatsInOneRun)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = GetId();
        ASSERT_EQ(id.size(), 6);
        ASSERT_FALSE(seen.contains(id)) << id.toStdString();
        seen.insert(id);
    }
}

// --- against the server ---

class HelpersServer : public ::testing::Test
{
protected:
    // The session is opened before admin signs on with an empty password, and messages are cleared
    // after both steps, so only a test's own messages are checked. Both folders point at the
    // temporary directory so that picture files land there.
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(OpenTillSession(server));
        ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), QString()));
        messages.clear();
        SetProgramFolder(dir.path());
        SetDataFolder(dir.path());
    }
    void TearDown() override
    {
        // Undoes every global that the fixture or a test may set (card reader, folders, session),
        // so the next test starts from nothing.
        SetCardReader(nullptr);
        SetProgramFolder(QString());
        SetDataFolder(QString());
        CloseTillSession();
    }
    // Rows the till's SQL may not write (members, card types, branches, bills), written on the file.
    void seed(const QString &sql)
    {
        QString why;
        // A failed write stops the test and prints the statement together with the server's
        // reason.
        ASSERT_TRUE(server.changeFile(sql, &why)) << sql.toStdString() << ": " << why.toStdString();
    }
    // QuotedStr quotes the id, so card numbers with signs, such as 12-45, go in as text.
    void addMember(const QString &id) { seed(QStringLiteral("insert into Member (M_id, M_Name) values (%1, 'x')").arg(QuotedStr(id))); }
    static int scalar(const QString &sql)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(sql, cds));
        // An empty result or a NULL gives -1, which stays apart from a real length or count of 0.
        return cds.IsEmpty() || cds.Fields(0).IsNull() ? -1 : cds.Fields(0).AsInteger();
    }

    ServerProcess server;
    QTemporaryDir dir;
    MessageRecorder messages;
};

// Auto_Hyid proposes the next free member number from the ids on the server: 00001 for none, and
// one above 00009 once that id exists.
TEST_F(HelpersServer, AutoHyidProposesAFreeNumber)
{
    EXPECT_EQ(Auto_Hyid(), QStringLiteral("00001"));
    addMember(QStringLiteral("00009"));
    EXPECT_EQ(Auto_Hyid(), QStringLiteral("00010"));
    // Card numbers of other shapes: letters, signs, longer numbers.
    for (const char *id : {"A0001", "9999Z", "12-45", "1234567890", "0001"})
        addMember(QString::fromLatin1(id));
    // The five ids just added have letters, signs or the wrong number of digits, so none of them
    // counts and the proposal stays 00010.
    EXPECT_EQ(Auto_Hyid(), QStringLiteral("00010"));
    addMember(QStringLiteral("99999"));
    EXPECT_EQ(Auto_Hyid(), QStringLiteral("100000"));
    addMember(QStringLiteral("100000"));
    EXPECT_EQ(Auto_Hyid(), QStringLiteral("100001"));
    // No read along the way may show a message.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// GetId with a table name must skip ids already in that table. Every id in the sixty seconds from
// now is taken, and the two calls must also differ from each other.
TEST_F(HelpersServer, GetIdForATableAvoidsItsIds)
{
    // Every second from now for a minute is already a card-type id.
    const QTime now = QTime::currentTime();
    QSet<QString> taken;
    for (int i = 0; i < 60; ++i) {
        const QString id = now.addSecs(i).toString(QStringLiteral("HHmmss"));
        taken.insert(id);
        seed(QStringLiteral("insert into Degree_Card (id, C_D_Name) values (%1, 'x')").arg(QuotedStr(id)));
    }
    const QString a = GetId(QStringLiteral("Degree_Card"));
    const QString b = GetId(QStringLiteral("Degree_Card"));
    EXPECT_EQ(a.size(), 6);
    EXPECT_FALSE(taken.contains(a)) << a.toStdString();
    EXPECT_FALSE(taken.contains(b)) << b.toStdString();
    EXPECT_NE(a, b);
    // Inserting the returned id succeeds only if it really was free in Degree_Card.
    EXPECT_TRUE(server.changeFile(QStringLiteral("insert into Degree_Card (id, C_D_Name) values (%1, 'y')").arg(QuotedStr(a))));
}

// Load_Unit appends the server's units after whatever the combo already holds. The load order is
// not fixed, so the two loaded names are sorted before they are compared.
TEST_F(HelpersServer, CombosKeepTheirFirstEntriesAndChainsStayAligned)
{
    for (const char *u : {"箱", "个"})
        seed(QStringLiteral("insert into Goods_Unit (G_Unit) values ('%1')").arg(QString::fromUtf8(u)));
    QComboBox units;
    units.addItem(QStringLiteral("全部"));
    Load_Unit(&units);
    ASSERT_EQ(units.count(), 3);
    EXPECT_EQ(units.itemText(0), QStringLiteral("全部"));
    QStringList loaded = {units.itemText(1), units.itemText(2)};
    loaded.sort();
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("个"), QStringLiteral("箱")}));

    QComboBox users;
    Load_U_Name(&users);
    EXPECT_NE(users.findText(QStringLiteral("admin")), -1);

    // Load_Chain replaces the combo's entries and the id list together and refills them in step,
    // so the id at a name's index is that branch's id. The old entry disappears from both.
    seed(QStringLiteral("insert into ChainSet (id, Chain_Name) values ('07', '东店')"));
    QComboBox chains;
    chains.addItem(QStringLiteral("old"));
    QStringList ids{QStringLiteral("old")};
    Load_Chain(&chains, ids);
    ASSERT_EQ(chains.count(), ids.size());
    const int at = chains.findText(QStringLiteral("东店"));
    ASSERT_NE(at, -1);
    EXPECT_EQ(ids.at(at), QStringLiteral("07"));
    EXPECT_EQ(chains.findText(QStringLiteral("old")), -1);
}

TEST_F(HelpersServer, MemberFigures)
{
    // The id contains a quote, which each helper has to carry through its SQL.
    seed(QStringLiteral("insert into Member (M_id, M_Name, M_Money, M_Integral) values ('O''Neil', 'x', 12.5, 30)"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // A deleted count-card bill (c5) is not one of the day's.
    const struct { const char *id; QString date; int degree; int deleted = 0; } bills[] = {
        {"c1", today + " 09:00:00", 1}, {"c2", today + " 10:00:00", 3}, {"c3", today + " 11:00:00", 0},
        {"c4", yesterday + " 11:00:00", 1}, {"c5", today + " 12:00:00", 2, 1},
    };
    for (const auto &b : bills)
        seed(QStringLiteral("insert into M_Consume (Consume_id, Date_Time, M_id, Consume_Degree, del_zt) values ('%1', '%2', 'O''Neil', %3, %4)")
                 .arg(QString::fromLatin1(b.id), b.date).arg(b.degree).arg(b.deleted));
    const QString id = QStringLiteral("O'Neil");
    EXPECT_EQ(Get_M_Money(id), Currency::fromDouble(12.5));
    EXPECT_EQ(Get_M_Hyjf(id), 30);
    // Get_hyxfcs counts today's bills that are not deleted and have a non-zero Consume_Degree. c1
    // and c2 count, giving 2 rather than the degree sum of 4; c3 has degree 0, c4 is yesterday's
    // and c5 is deleted.
    EXPECT_EQ(Get_hyxfcs(id), 2);
    // An unknown id is not an error: money comes back as an empty Currency and the other figures
    // as 0, with no message.
    EXPECT_EQ(Get_M_Money(QStringLiteral("nobody")), Currency());
    EXPECT_EQ(Get_M_Hyjf(QStringLiteral("nobody")), 0);
    EXPECT_EQ(Get_hyxfcs(QStringLiteral("nobody")), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // With the session closed and the server stopped, the read throws PlatformError and the
    // gateway also shows its reason.
    CloseTillSession();
    server.stop();
    EXPECT_THROW(Get_M_Money(id), PlatformError);
    EXPECT_FALSE(messages.texts().isEmpty()) << "the gateway showed why";
}

// Update_Image trims the card number, writes the photo as a JPEG to Picture/<id>.jpg in the
// program folder and stores the same bytes on the server. The file starts with the JPEG start
// marker, and its size equals the column's length.
TEST_F(HelpersServer, UpdateImageStoresAndClearsThePhotoAndItsFile)
{
    addMember(QStringLiteral("00001"));
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(Qt::red);
    Update_Image(photo, QStringLiteral(" 00001 "));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    const QString file = dir.filePath(QStringLiteral("Picture/00001.jpg"));
    ASSERT_TRUE(QFile::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_TRUE(saved.startsWith("\xFF\xD8"));
    EXPECT_EQ(scalar(QStringLiteral("select length(M_Picture) from Member where M_id='00001'")), saved.size());

    // A null image clears the column to NULL and deletes the local file.
    Update_Image(QImage(), QStringLiteral("00001"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Member where M_id='00001' and M_Picture is null")), 1);

    // An unknown member: the server's reason is shown.
    Update_Image(photo, QStringLiteral("nobody"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(GatewayText::ServerRefused));
    // A card number that is not a plain file name never reaches the folder's outside.
    Update_Image(photo, QStringLiteral("../escape"));
    // The check looks one level above Picture, which is where ../escape would land.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("escape.jpg"))));
}

// The server keeps the photo; a local copy that cannot be written is reported with its
// reason, whichever way the folder is in the way.
TEST_F(HelpersServer, UpdateImageReportsALocalCopyItCouldNotWrite)
{
    addMember(QStringLiteral("00001"));
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    const QString folder = dir.filePath(QStringLiteral("Picture"));
    // Each case makes the local write fail in its own way and undoes it afterwards, so the next
    // case starts without a Picture entry.
    const struct
    {
        const char *what;
        std::function<void()> block;
        std::function<void()> unblock;
    } cases[] = {
        {"Picture is a file",
         [&] {
             // Opening the file for writing creates an empty file named Picture, which is closed
             // when f leaves the lambda; no folder can then be made under that name.
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         [&] { QFile::remove(folder); }},
        {"the photo's name is a folder", [&] { ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/00001.jpg"))); },
         [&] { QDir(folder).removeRecursively(); }},
    };
    for (const auto &c : cases) {
        messages.clear();
        c.block();
        Update_Image(photo, QStringLiteral("00001"));
        ASSERT_EQ(messages.texts().size(), 1) << c.what;
        const QString text = messages.texts()[0];
        // The text must be the local notice with the file name, a full-width colon and the reason,
        // and the server must still hold the photo.
        EXPECT_TRUE(text.startsWith(QStringLiteral("本地提示：\r无法保存照片文件 "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("00001.jpg："))) << text.toStdString();
        EXPECT_GT(scalar(QStringLiteral("select length(M_Picture) from Member where M_id='00001'")), 0) << c.what;
        c.unblock();
    }
}

// The second call checks that an existing folder is accepted.
TEST_F(HelpersServer, CreatePictureMakesTheFolderBesideTheProgram)
{
    CreatePicture(QStringLiteral("Picture"));
    CreatePicture(QStringLiteral("Picture"));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Picture"))).exists());
}

// --- card reader ---

class HelpersReadIC : public ::testing::Test
{
protected:
    // There is no server here: Read_IC's settings file is written into the temporary folder that
    // both folders point at.
    void SetUp() override
    {
        SetProgramFolder(dir.path());
        SetDataFolder(dir.path());
    }
    void TearDown() override
    {
        SetCardReader(nullptr);
        SetProgramFolder(QString());
        SetDataFolder(QString());
    }
    // Writes the reader switch ICzt and the card kind IClx under section IC; together they decide
    // whether and how Read_IC reads.
    void settings(bool on, int kind)
    {
        IniFile ini(dir.filePath(QStringLiteral("Sys_Setup.ini")));
        ini.writeBool(QStringLiteral("IC"), QStringLiteral("ICzt"), on);
        ini.writeInteger(QStringLiteral("IC"), QStringLiteral("IClx"), kind);
    }
    QTemporaryDir dir;
    MessageRecorder messages;
};

// The simulator holds one M1 card and one 4442 card. Kind 1 reads the M1 number and kind 0 the
// 4442 number, and each read fills the box and selects its text. The reads add up to 3: one M1,
// one 4442, and one more 4442 attempt that found no card. So the switched-off runs and kind 2 read
// nothing.
TEST_F(HelpersReadIC, ReadsByCardTypeIntoTheEditBox)
{
    auto sim = std::make_shared<SimulatedCardReader>();
    SetCardReader(sim);
    sim->queueM1(QStringLiteral("04A1B2C3"));
    sim->queue4442(QStringLiteral("4442001"));
    QLineEdit edit(QStringLiteral("typed"));

    EXPECT_FALSE(Read_IC(&edit)) << "no settings file: the reader is off";
    settings(false, 1);
    EXPECT_FALSE(Read_IC(&edit));
    EXPECT_EQ(sim->readsM1(), 0);

    settings(true, 1);
    EXPECT_TRUE(Read_IC(&edit));
    EXPECT_EQ(edit.text(), QStringLiteral("04A1B2C3"));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("04A1B2C3"));

    settings(true, 0);
    EXPECT_TRUE(Read_IC(&edit));
    EXPECT_EQ(edit.text(), QStringLiteral("4442001"));

    edit.setText(QStringLiteral("kept"));
    // A failed read leaves the typed text in place.
    EXPECT_FALSE(Read_IC(&edit)) << "no card left";
    EXPECT_EQ(edit.text(), QStringLiteral("kept"));

    settings(true, 2);
    EXPECT_FALSE(Read_IC(&edit));
    EXPECT_EQ(sim->reads4442() + sim->readsM1(), 3);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(HelpersReadIC, NoReaderPresentIsAnEmptyNumber)
{
    // No simulator, no libM1.so beside the program (a broken one is skipped), no PC/SC reader.
    QFile junk(dir.filePath(QStringLiteral("libM1.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A file named libM1.so that is not a library must be passed over without an error message.
    junk.write("junk");
    junk.close();
    QLineEdit edit(QStringLiteral("kept"));
    for (int kind : {0, 1}) {
        settings(true, kind);
        EXPECT_FALSE(Read_IC(&edit)) << kind;
        EXPECT_EQ(edit.text(), QStringLiteral("kept"));
    }
    EXPECT_TRUE(messages.texts().isEmpty());
}

} // namespace
