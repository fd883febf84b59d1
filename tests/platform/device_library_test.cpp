// The loader of the vendors' device libraries: its reasons when a file is missing, does not
// load or lacks a function, the unload, and the caller-ID box, the SMS gateway and the card
// reader driven through a real shared library that has their functions.

#include "platform/devices/CallerId.h"
#include "platform/devices/CardReader.h"
#include "platform/devices/CustomerDisplay.h"
#include "platform/devices/DeviceLibrary.h"
#include "platform/devices/SmsGateway.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

// Exercises DeviceLibrary and the vendor wrappers built on it against the shared library whose
// path the build gives as QZORIN_FAKE_VENDOR_LIB, whose exported functions append each call to a
// log. DeviceLibrary binds named functions one by one, and isUsable and errorString then report
// whether the file, its load or any function failed. The wrappers' load functions return null with
// an error text when binding fails. FakeLog opens its own DeviceLibrary on the same file to clear
// and read that log, so a test builds it before the wrapper whose calls it checks.
const QString Fake = QStringLiteral(QZORIN_FAKE_VENDOR_LIB);

// Asks the dynamic loader whether path is already mapped. RTLD_NOLOAD yields a handle only for a
// library that is already loaded and never loads one. That handle adds a reference, so it is
// closed at once to leave the count as it was.
bool isLoaded(const QString &path)
{
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// The stand-in library's record of the calls it got.
class FakeLog
{
public:
    // Binds the two log functions, then clears the log so that text() holds only the calls made
    // after this object was built; when the clear pointer stays null the clear is skipped and the
    // failed expectation reports why.
    FakeLog()
    {
        m_library.bind("Fake_Log", m_log);
        m_library.bind("Fake_ClearLog", m_clear);
        EXPECT_TRUE(m_library.isUsable()) << m_library.errorString().toStdString();
        if (m_clear)
            m_clear();
    }
    // Empty when Fake_Log did not bind; otherwise the log as UTF-8, its entries separated by
    // semicolons as the tests compare them.
    QString text() const { return m_log ? QString::fromUtf8(m_log()) : QString(); }

private:
    // Keeps the file loaded while this object lives; the second argument is the name the error
    // texts use, as the reasons in the failure test show.
    DeviceLibrary m_library{Fake, QStringLiteral("测试库")};
    const char *(*m_log)() = nullptr;
    void (*m_clear)() = nullptr;
};

} // namespace

// Each case binds its functions into a fresh DeviceLibrary, then compares isUsable with whether a
// reason is expected and compares errorString with that reason.
TEST(DeviceLibrary, EachFailureNamesTheFileOrTheFunction)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("libNone.so"));
    const QString junk = dir.filePath(QStringLiteral("libJunk.so"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an ELF file");
    }
    struct Case
    {
        const char *what;
        QString path;
        std::vector<const char *> functions;
        QString reason;   // exact, or the start of it when `startOnly`
        bool startOnly = false;
    };
    // For the junk file only the prefix and the path are checked, because the rest of its text is
    // not fixed here; the last case expects an empty reason, the one library that should be
    // usable.
    const Case cases[] = {
        {"no file", missing, {"SW_Init"}, QStringLiteral("找不到测试库：") + missing},
        {"not a library", junk, {"SW_Init"}, QStringLiteral("无法加载测试库："), true},
        // The first missing function is the one named, whatever is bound after it.
        {"a function missing", Fake, {"SW_Init", "Fake_Missing", "Fake_Missing2", "Read_M1"},
         QStringLiteral("测试库缺少函数 Fake_Missing：") + Fake},
        {"every function there", Fake, {"SW_Init", "SkInit", "Read_M1"}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DeviceLibrary lib(c.path, QStringLiteral("测试库"));
        for (const char *name : c.functions) {
            // A plain void() pointer is enough, since only whether the symbol is found matters.
            void (*fn)() = nullptr;
            lib.bind(name, fn);
        }
        // A usable library has an empty error text, so an empty reason marks the case expected to
        // pass.
        EXPECT_EQ(lib.isUsable(), c.reason.isEmpty());
        if (c.startOnly) {
            EXPECT_TRUE(lib.errorString().startsWith(c.reason)) << lib.errorString().toStdString();
            EXPECT_TRUE(lib.errorString().contains(c.path)) << lib.errorString().toStdString();
        } else {
            EXPECT_EQ(lib.errorString(), c.reason);
        }
    }
}

// Two DeviceLibrary objects on one file share its load: ending the inner one keeps the file
// mapped, and only the end of the outer one unmaps it.
TEST(DeviceLibrary, IsUnloadedWithItsLastUser)
{
    // The file must not be mapped at the start, or the final check could not see the unload.
    ASSERT_FALSE(isLoaded(Fake));
    {
        DeviceLibrary first(Fake, QStringLiteral("测试库"));
        ASSERT_TRUE(first.isUsable()) << first.errorString().toStdString();
        {
            DeviceLibrary second(Fake, QStringLiteral("测试库"));
            EXPECT_TRUE(isLoaded(Fake));
        }
        EXPECT_TRUE(isLoaded(Fake)) << "the first user still calls into it";
    }
    EXPECT_FALSE(isLoaded(Fake));
}

TEST(VendorLibraries, CallerIdBoxAnswersThroughItsFunctions)
{
    FakeLog log;
    // load clears the error text on success, so this value set beforehand must be gone afterwards.
    QString error = QStringLiteral("earlier");
    auto box = TelephoneLibrary::load(Fake, error);
    ASSERT_NE(box, nullptr) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    box->init();
    box->setType(1);
    EXPECT_EQ(box->lineCount(), 2);
    QString number;
    EXPECT_EQ(box->receive(0, number), CallerIdDevice::Receive::Number);
    EXPECT_EQ(number, QStringLiteral("13800138000"));
    // A full buffer without a terminator is read to its end and no further.
    EXPECT_EQ(box->receive(1, number), CallerIdDevice::Receive::Number);
    EXPECT_EQ(number, QString(CallerIdBufferChars, u'9'));
    EXPECT_EQ(box->receive(2, number), CallerIdDevice::Receive::Stop);
    // Each wrapper call reached exactly one vendor function, in call order and with its arguments.
    EXPECT_EQ(log.text(), QStringLiteral("SW_Init;SW_SetType 1;SW_GetCount;SW_ReceiveCID 0;SW_ReceiveCID 1;SW_ReceiveCID 2"));
}

TEST(VendorLibraries, SmsGatewayAnswersThroughItsFunctions)
{
    FakeLog log;
    QString error;
    auto gateway = MsdpLibrary::load(Fake, error);
    ASSERT_NE(gateway, nullptr) << error.toStdString();

    // Both init calls reach SkInit with the same host and user, as the log shows; only the
    // password decides between WrongPassword and Done.
    EXPECT_EQ(gateway->init("h:1", "u", "wrong"), SmsCode::WrongPassword);
    EXPECT_EQ(gateway->init("h:1", "u", "pw"), SmsCode::Done);

    // The sizes go in as the buffers' capacities and come back as what was written.
    QByteArray ok(64, '\0'), bad(64, '\0');
    // okSize 5 is the capacity of the success buffer, smaller than the 11-digit number, so only
    // "13800" comes back; badSize 64 drops to 0 because no number failed.
    int okSize = 5, badSize = 64;
    // SmsCode::ContentType reaches the library as 101, as the log's SkMultiSend entry shows.
    EXPECT_EQ(gateway->multiSend(SmsCode::ContentType, {}, {}, "13800138000", "hello", ok, bad, okSize, badSize),
              SmsCode::Done);
    EXPECT_EQ(ok.left(okSize), QByteArray("13800"));
    EXPECT_EQ(badSize, 0);

    int balance = 0;
    EXPECT_EQ(gateway->queryAccu(balance), SmsCode::Done);
    // The balance the library reports, written through the reference.
    EXPECT_EQ(balance, 1234);

    // The error buffer filled to its end without a terminator: its whole text, nothing more.
    QByteArray errorText;
    EXPECT_EQ(gateway->checkContent("bad", errorText), SmsCode::ContentRefused);
    // ErrorBufferSize characters of 'x' are exactly what the library wrote into the full error
    // buffer.
    EXPECT_EQ(errorText, QByteArray(SmsCode::ErrorBufferSize, 'x'));

    EXPECT_EQ(gateway->modifyPwd("np"), SmsCode::Done);
    gateway->logout();
    EXPECT_EQ(log.text(), QStringLiteral("SkInit h:1 u;SkInit h:1 u;SkMultiSend 101 13800138000 hello;SkQueryAccu;"
                                         "SkCheckContent bad;SkModifyPwd np;SkLogout"));
}

TEST(VendorLibraries, CardReaderAnswersThroughItsFunctions)
{
    QString error = QStringLiteral("earlier");
    // This load takes the error text by pointer rather than by reference, and it too clears the
    // text on success.
    auto reader = VendorCardReader::load(Fake, &error);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(reader->read4442(), QStringLiteral("4442001"));
    EXPECT_EQ(reader->readM1(), QStringLiteral("04A1B2"));
}

TEST(VendorLibraries, PoleDisplayGetsTheBytesThroughItsFunctions)
{
    FakeLog log;
    QString error;
    std::shared_ptr<CustomerDisplayDriver> lib = ComKxLibrary::load(Fake, error);
    ASSERT_NE(lib, nullptr) << error.toStdString();
    // ComKx sends its commands through the driver it shares with lib.
    ComKx kx(lib);
    EXPECT_TRUE(kx.COM_Open(3, 2400));
    EXPECT_TRUE(kx.COM_Data(2, 25.5));
    // Opening port 4 while port 3 is open first rests the open port, as the log's com_rest before
    // com_init 4 shows; the close then clears the display with 0c before resting.
    EXPECT_TRUE(kx.COM_Open(4, 2400));
    EXPECT_TRUE(kx.COM_Close());
    EXPECT_EQ(log.text(), QStringLiteral("com_init 3 2400;com_send 0c;com_send 1b 73 32;com_send 1b 51 41 32 35 2e 35 0d;"
                                         "com_rest;com_init 4 2400;com_send 0c;com_send 0c;com_rest"));
    // A failed open names the port, as COM9, in errorString.
    EXPECT_FALSE(kx.COM_Open(9, 2400));
    EXPECT_TRUE(kx.errorString().contains("COM9")) << kx.errorString().toStdString();
}
