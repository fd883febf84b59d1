// The payment library's loader against a real shared library, and one payment attempt:
// prepared before, released after whatever happened, a library that throws caught.

#include "platform/devices/PayTerminal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// The library path comes from the QZORIN_FAKE_VENDOR_LIB build definition, and every test and
// helper below loads this same file.
const QString Fake = QStringLiteral(QZORIN_FAKE_VENDOR_LIB);

// Reads the library's own record of calls through a separately opened DeviceLibrary. If Fake_Log
// cannot be bound, the pointer stays null and an empty string comes back, so a missing export
// shows up as a log mismatch rather than a crash.
QString fakeLog()
{
    DeviceLibrary lib(Fake, QStringLiteral("测试库"));
    const char *(*log)() = nullptr;
    lib.bind("Fake_Log", log);
    return log ? QString::fromUtf8(log()) : QString();
}

// Empties the library's call record so that the expected log holds only this test's payments. If
// Fake_ClearLog is not exported, it does nothing.
void clearFakeLog()
{
    DeviceLibrary lib(Fake, QStringLiteral("测试库"));
    void (*clear)() = nullptr;
    lib.bind("Fake_ClearLog", clear);
    if (clear)
        clear();
}

} // namespace

TEST(PayTerminal, TheLibraryIsCalledInOrderAndAlwaysReleased)
{
    QString error;
    // On failure load returns nothing and puts the reason in error, which the assertion prints.
    auto lib = VqPayLibrary::load(Fake, error);
    ASSERT_TRUE(lib) << error.toStdString();
    // Cleared after loading and before the first payment, so the log starts with this test's first
    // initialization_Pay.
    clearFakeLog();
    EXPECT_EQ(RunPayment(*lib, PayChannel::Alipay, QStringLiteral("PAID"), QStringLiteral("ZFK20240102030405"),
                         QStringLiteral("admin"), 12.5).result,
              PayAttempt::Paid);
    EXPECT_EQ(RunPayment(*lib, PayChannel::Wechat, QStringLiteral("NOPE"), QStringLiteral("WFK1"), QStringLiteral("admin"), 1)
                  .result,
              PayAttempt::NotPaid);
    // With the THROW code the library throws. RunPayment turns that into a Failed attempt carrying
    // the thrown message instead of letting it escape.
    const PayAttempt thrown =
        RunPayment(*lib, PayChannel::Alipay, QStringLiteral("THROW"), QStringLiteral("ZFK2"), QStringLiteral("admin"), 1);
    EXPECT_EQ(thrown.result, PayAttempt::Failed);
    EXPECT_EQ(thrown.error, QStringLiteral("service down"));
    // Each attempt, including the one that threw, sits between initialization_Pay and FreeDll. The
    // channel picks the pay function, and the amount is printed with six decimals: 12.5 becomes
    // 12.500000 and 1 becomes 1.000000.
    EXPECT_EQ(fakeLog(), QStringLiteral("initialization_Pay;Zfb_Pay PAID ZFK20240102030405 admin 12.500000;FreeDll;"
                                        "initialization_Pay;Wx_Pay NOPE WFK1 admin 1.000000;FreeDll;"
                                        "initialization_Pay;Zfb_Pay THROW ZFK2 admin 1.000000;FreeDll"));
}

TEST(PayTerminal, AMissingLibraryOrFunctionIsAReason)
{
    QTemporaryDir dir;
    QString error;
    // The temporary directory is empty, so this path names no file at all.
    EXPECT_FALSE(VqPayLibrary::load(dir.filePath(QStringLiteral("libVqPay.so")), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("找不到支付库："))) << error.toStdString();
    // A library without the payment functions (the C runtime has none of them).
    EXPECT_FALSE(VqPayLibrary::load(QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6"), error));
    // Loading a library that lacks the functions names the missing function in the reason.
    EXPECT_TRUE(error.contains(QStringLiteral("initialization_Pay"))) << error.toStdString();
}

TEST(PayTerminal, TheSimulatorPlaysItsScript)
{
    PaySimulator sim;
    // A short limit makes the scripted Timeout answer resolve in about 50 ms.
    sim.setTimeoutMs(50);
    sim.script({PaySimulator::Answer::Decline, PaySimulator::Answer::Timeout, PaySimulator::Answer::Fail,
                PaySimulator::Answer::Accept});
    // The script is played in order, one answer per payment; a timeout counts as NotPaid, not
    // Failed.
    const PayAttempt::Result expected[] = {PayAttempt::NotPaid, PayAttempt::NotPaid, PayAttempt::Failed, PayAttempt::Paid};
    for (PayAttempt::Result r : expected)
        EXPECT_EQ(RunPayment(sim, PayChannel::Wechat, QStringLiteral("code"), QStringLiteral("WFK1"), QStringLiteral("张三"), 2).result, r);
    // One FreeDll per payment, so the library is released after a decline, a timeout and a failure
    // alike.
    EXPECT_EQ(sim.calls().count(QStringLiteral("FreeDll")), 4);
    ASSERT_EQ(sim.payments().size(), 4);
    EXPECT_EQ(sim.payments()[3].operatorName, QStringLiteral("张三"));
    EXPECT_TRUE(sim.payments()[3].paid);
}
