// The card readers: the simulator's scripted numbers, the vendor library loader when the
// library is missing or broken, the conversion of the library's wide strings, and the
// PC/SC reader when no reader (or no pcscd) is there.

#include "platform/devices/CardReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

TEST(CardReaderSimulator, PlaysBackEachCardTypeInOrderThenNoCard)
{
    SimulatedCardReader r;
    r.queueM1(QStringLiteral("04A1B2C3"));
    r.queueM1(QStringLiteral("00002"));
    r.queue4442(QStringLiteral("4442001"));
    EXPECT_EQ(r.readM1(), QStringLiteral("04A1B2C3"));
    EXPECT_EQ(r.read4442(), QStringLiteral("4442001"));
    EXPECT_EQ(r.readM1(), QStringLiteral("00002"));
    EXPECT_EQ(r.readM1(), QString());
    EXPECT_EQ(r.read4442(), QString());
    EXPECT_EQ(r.readsM1(), 3);
    EXPECT_EQ(r.reads4442(), 2);
}

TEST(CardReaderVendor, MissingOrBrokenLibraryGivesNoReaderAndAReason)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_EQ(VendorCardReader::load(dir.filePath(QStringLiteral("libM1.so")), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("libM1.so"))) << error.toStdString();

    QFile junk(dir.filePath(QStringLiteral("libM1.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a shared object");
    junk.close();
    error.clear();
    EXPECT_EQ(VendorCardReader::load(junk.fileName(), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(CardReaderVendor, LibraryWithoutTheExportsIsRefused)
{
    // Any real shared object that lacks Read_4442 / Read_M1 will do.
    const char *candidates[] = {"/lib/x86_64-linux-gnu/libdl.so.2", "/usr/lib/x86_64-linux-gnu/libdl.so.2",
                                "/lib/aarch64-linux-gnu/libdl.so.2", "/usr/lib/aarch64-linux-gnu/libdl.so.2"};
    for (const char *path : candidates) {
        if (!QFile::exists(QString::fromLatin1(path)))
            continue;
        QString error;
        EXPECT_EQ(VendorCardReader::load(QString::fromLatin1(path), &error), nullptr);
        EXPECT_TRUE(error.contains(QStringLiteral("Read_4442"))) << error.toStdString();
        return;
    }
    GTEST_SKIP() << "no libdl.so.2 found";
}

TEST(CardReaderVendor, WideStringResultIsCopiedCarefully)
{
    EXPECT_EQ(VendorCardReader::numberFrom(nullptr), QString());
    EXPECT_EQ(VendorCardReader::numberFrom(L""), QString());
    EXPECT_EQ(VendorCardReader::numberFrom(L" 0012AB "), QStringLiteral("0012AB"));
    EXPECT_EQ(VendorCardReader::numberFrom(L"会员8"), QStringLiteral("会员8"));
    EXPECT_EQ(VendorCardReader::numberFrom(L"12\n34"), QString()) << "control characters are garbage";

    // No terminator within reach: never read on past the limit.
    std::vector<wchar_t> unterminated(VendorCardReader::MaxChars + 1, L'7');
    EXPECT_EQ(VendorCardReader::numberFrom(unterminated.data()), QString());
    std::vector<wchar_t> longest(VendorCardReader::MaxChars, L'7');
    longest.push_back(0);
    EXPECT_EQ(VendorCardReader::numberFrom(longest.data()).size(), VendorCardReader::MaxChars);
}

TEST(CardReaderPcsc, UidIsTheReplyBeforeStatusInUpperCaseHex)
{
    const unsigned char ok[] = {0x04, 0xa1, 0x0b, 0xff, 0x90, 0x00};
    const unsigned char refused[] = {0x6a, 0x81};
    const unsigned char statusOnly[] = {0x90, 0x00};
    EXPECT_EQ(PcscCardReader::uidFromReply(ok, sizeof ok), QStringLiteral("04A10BFF"));
    EXPECT_EQ(PcscCardReader::uidFromReply(refused, sizeof refused), QString());
    EXPECT_EQ(PcscCardReader::uidFromReply(statusOnly, sizeof statusOnly), QString());
    EXPECT_EQ(PcscCardReader::uidFromReply(ok, 0), QString());
}

TEST(CardReaderPcsc, NoServiceOrNoReaderIsNoCard)
{
    PcscCardReader r;
    EXPECT_EQ(r.read4442(), QString());
    // Here pcscd is normally absent; where one runs with an empty reader slot the answer is
    // still an empty number. Either way the call returns.
    const QString number = r.readM1();
    for (QChar c : number)
        EXPECT_TRUE(c.isDigit() || (c >= u'A' && c <= u'F'));
}

} // namespace
