// The customer pole display: its command bytes, the serial driver through a pseudo-terminal
// pair read byte for byte, the failures the cashier is told about, and the routines over
// the simulator.

#include "platform/devices/CustomerDisplay.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal: the display's side is the slave device, the test reads the master.
class Pty
{
public:
    Pty()
    {
        char name[128] = {};
        EXPECT_EQ(openpty(&m_master, &m_slave, name, nullptr, nullptr), 0);
        m_name = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    QString device() const { return m_name; }
    // Leaves the slave to whoever opens the device, so that its last close shows here.
    void releaseSlave()
    {
        ::close(m_slave);
        m_slave = -1;
    }
    // Everything written so far (waits briefly for the first byte).
    QByteArray read()
    {
        QByteArray all;
        pollfd p{m_master, POLLIN, 0};
        while (::poll(&p, 1, all.isEmpty() ? 500 : 50) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            all.append(buf, int(n));
        }
        return all;
    }
    // No one has the device open any more.
    bool hungUp()
    {
        pollfd p{m_master, POLLIN, 0};
        return ::poll(&p, 1, 200) > 0 && (p.revents & POLLHUP);
    }
    speed_t speed() const
    {
        termios t{};
        const int fd = ::open(m_name.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        tcgetattr(fd, &t);
        ::close(fd);
        return cfgetospeed(&t);
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_name;
};

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

} // namespace

TEST(CustomerDisplay, CommandBytes)
{
    struct Case
    {
        QByteArray bytes, expected;
    };
    const Case cases[] = {
        {CustomerDisplayBytes::clear(), hex("0c")},
        {CustomerDisplayBytes::selectLamp(2), hex("1b7332")},
        {CustomerDisplayBytes::selectLamp(10), hex("1b733130")},
        {CustomerDisplayBytes::showAmount(25.5), hex("1b5141") + "25.5\r"},
        {CustomerDisplayBytes::showAmount(100), hex("1b5141") + "100\r"},
        {CustomerDisplayBytes::showAmount(0.1 + 0.2), hex("1b5141") + "0.3\r"},
        {CustomerDisplayBytes::showAmount(-7.25), hex("1b5141") + "-7.25\r"},
        {CustomerDisplayBytes::showAmount(0), hex("1b5141") + "0\r"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.bytes.toHex(' '), c.expected.toHex(' '));
}

TEST(CustomerDisplay, SerialPortGetsTheDisplaysBytesAtTheSpeed)
{
    Pty pty;
    ComKx kx(std::make_shared<SerialCustomerDisplay>([&](int port) { return port == 3 ? pty.device() : QString(); }));
    ASSERT_TRUE(kx.COM_Open(3, 2400)) << kx.errorString().toStdString();
    EXPECT_EQ(pty.speed(), speed_t(B2400));
    EXPECT_TRUE(kx.COM_Data(2, 25.5));
    EXPECT_TRUE(kx.COM_Clear());
    EXPECT_TRUE(kx.COM_Close());
    EXPECT_EQ(pty.read().toHex(' '), hex("0c 1b7332 1b5141 32352e35 0d 0c 0c").toHex(' '));
    EXPECT_FALSE(kx.COM_Data(2, 1)) << "closed";
}

TEST(CustomerDisplay, OpeningAnotherPortClosesTheFirst)
{
    Pty com3, com5;
    com3.releaseSlave();
    auto serial = std::make_shared<SerialCustomerDisplay>([&](int port) { return port == 3 ? com3.device() : com5.device(); });
    ComKx kx(serial);
    ASSERT_TRUE(kx.COM_Open(3, 2400)) << kx.errorString().toStdString();
    EXPECT_FALSE(com3.hungUp());
    ASSERT_TRUE(kx.COM_Open(5, 2400)) << kx.errorString().toStdString();
    EXPECT_TRUE(com3.hungUp()) << "port 3 is still open";
    EXPECT_TRUE(kx.COM_Data(2, 3));
    EXPECT_EQ(com5.read().toHex(' '), hex("0c 1b7332 1b5141 33 0d").toHex(' '));

    // The routines close first whatever the driver does with a second init.
    auto sim = std::make_shared<CustomerDisplaySimulator>();
    ComKx simKx(sim);
    simKx.COM_Open(3, 2400);
    simKx.COM_Open(5, 2400);
    simKx.COM_Close();
    EXPECT_EQ(sim->calls(), (QStringList{"init 3 2400", "send 0c", "rest", "init 5 2400", "send 0c", "send 0c", "rest"}));
    EXPECT_EQ(sim->bytesSentTo(3), hex("0c"));
}

TEST(CustomerDisplay, MissingOrBusyPortSaysWhy)
{
    Pty pty;
    const auto devices = [&](int port) { return port == 3 ? pty.device() : QStringLiteral("/nonexistent/ttyS3"); };
    ComKx missing(std::make_shared<SerialCustomerDisplay>(devices));
    EXPECT_FALSE(missing.COM_Open(4, 2400));
    EXPECT_TRUE(missing.errorString().contains("COM4")) << missing.errorString().toStdString();
    EXPECT_TRUE(missing.errorString().contains("端口不存在")) << missing.errorString().toStdString();
    EXPECT_FALSE(missing.COM_Data(2, 1));
    EXPECT_FALSE(missing.COM_Close());

    ComKx first(std::make_shared<SerialCustomerDisplay>(devices));
    ASSERT_TRUE(first.COM_Open(3, 2400)) << first.errorString().toStdString();
    ComKx second(std::make_shared<SerialCustomerDisplay>(devices));
    EXPECT_FALSE(second.COM_Open(3, 2400));
    EXPECT_TRUE(second.errorString().contains("被占用")) << second.errorString().toStdString();
    EXPECT_TRUE(first.COM_Data(2, 1)) << "the owner keeps the port";
}
