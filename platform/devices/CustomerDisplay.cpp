/*
 * Builds the pole display's command bytes and carries them through one of three drivers: a Qt
 * serial port, the vendor's shared library, or a simulator that records every call. ComKx sits on
 * top of any driver and keeps its own open flag, refusing to send while closed, so a driver is
 * written to only between a successful init and the next rest. COM_Open runs init then the clear
 * command, COM_Data sends the lamp selection then the amount, and COM_Close clears then rests.
 * Every routine empties the last error first.
 */
#include "platform/devices/CustomerDisplay.h"

#include "platform/text/TextFormat.h"

#include <QSerialPort>

#include <climits>

// --- bytes ---

QByteArray CustomerDisplayBytes::clear() { return QByteArray(1, '\x0c'); }

// The lamp number goes out as its decimal digits with no terminator, so lamp 12 becomes the two
// bytes '1' '2' after the prefix.
QByteArray CustomerDisplayBytes::selectLamp(int lamp) { return QByteArrayLiteral("\x1bs") + QByteArray::number(lamp); }

QByteArray CustomerDisplayBytes::showAmount(double amount)
{
    // The formatted amount is narrowed with toLatin1, and the trailing carriage return ends the
    // command.
    return QByteArrayLiteral("\x1bQA") + TextFormat::floatToStr(amount).toLatin1() + '\r';
}

// --- serial port ---

namespace {

constexpr int WriteTimeoutMs = 1000;

// Builds the COMn label used in messages from the 1-based port number, e.g. port 3 gives COM3; the
// device path itself comes from the naming function.
QString portName(int port) { return QStringLiteral("COM%1").arg(port); }

// What the cashier can do about it: plug the display in, free the port or get the right.
QString openFailure(const QSerialPort &serial)
{
    // Only the two errors named here get a fixed reason; any other QSerialPort error falls back to
    // Qt's own error text.
    switch (serial.error()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("端口不存在");
    case QSerialPort::PermissionError:
        return QStringLiteral("端口被占用或没有使用权限");
    default:
        return serial.errorString();
    }
}

} // namespace

// Maps the 1-based COM number to a 0-based ttyS device: port 1 gives /dev/ttyS0, port 4 gives
// /dev/ttyS3; init refuses port 0 and below whatever this returns.
QString SerialCustomerDisplay::defaultDevice(int port) { return QStringLiteral("/dev/ttyS%1").arg(port - 1); }

SerialCustomerDisplay::SerialCustomerDisplay(DeviceNames deviceOf) : m_deviceOf(std::move(deviceOf)) {}

// Closing in the destructor means a driver dropped while open still releases the serial device.
SerialCustomerDisplay::~SerialCustomerDisplay() { rest(); }

bool SerialCustomerDisplay::init(int port, unsigned baud, QString &error)
{
    // Any port left by an earlier init is closed first, so a failed init leaves the driver with no
    // port rather than the old one.
    rest();
    // An empty naming function and an empty device name both count as an invalid port, as does a
    // port number below 1.
    const QString device = m_deviceOf ? m_deviceOf(port) : QString();
    if (port <= 0 || device.isEmpty()) {
        error = QStringLiteral("客显端口%1无效").arg(port);
        return false;
    }
    // The port stays in a local until fully configured; on any failure below it is destroyed with
    // the local and m_port stays empty.
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(device);
    if (!serial->open(QIODevice::WriteOnly)) {
        error = QStringLiteral("客显端口%1（%2）无法打开：%3").arg(portName(port), device, openFailure(*serial));
        return false;
    }
    // The baud is checked against INT_MAX before the cast, so a huge unsigned value is refused
    // rather than wrapping to a negative qint32; the first setting the port refuses stops the
    // chain.
    if (baud > unsigned(INT_MAX) || !serial->setBaudRate(qint32(baud)) || !serial->setDataBits(QSerialPort::Data8)
        || !serial->setParity(QSerialPort::NoParity) || !serial->setStopBits(QSerialPort::OneStop)
        || !serial->setFlowControl(QSerialPort::NoFlowControl)) {
        // The two-string arg fills %1 and %2, then each later arg fills the lowest remaining
        // marker: %3 with the baud, %4 with the port's error text.
        error = QStringLiteral("客显端口%1（%2）无法设为 %3 波特：%4").arg(portName(port), device).arg(baud).arg(serial->errorString());
        return false;
    }
    m_port = std::move(serial);
    return true;
}

bool SerialCustomerDisplay::send(const QByteArray &bytes, QString &error)
{
    if (!m_port) {
        error = QStringLiteral("客显端口未打开");
        return false;
    }
    qint64 done = 0;
    // write may accept fewer bytes than asked, so the loop advances by what was taken until the
    // whole buffer is queued; only a negative return stops it.
    while (done < bytes.size()) {
        const qint64 n = m_port->write(bytes.constData() + done, bytes.size() - done);
        if (n < 0) {
            error = QStringLiteral("客显写入失败：") + m_port->errorString();
            return false;
        }
        done += n;
    }
    // The queued bytes are then waited out, each wait up to WriteTimeoutMs, so send returns true
    // only once the port's write buffer is empty.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(WriteTimeoutMs)) {
            error = QStringLiteral("客显写入失败：") + m_port->errorString();
            return false;
        }
    }
    return true;
}

// With no port open this does nothing; reset also destroys the QSerialPort, so the next init
// starts from a fresh object.
void SerialCustomerDisplay::rest()
{
    if (m_port)
        m_port->close();
    m_port.reset();
}

// --- vendor library ---

ComKxLibrary::ComKxLibrary(const QString &path) : m_library(path, QStringLiteral("客显库")) {}

std::unique_ptr<ComKxLibrary> ComKxLibrary::load(const QString &path, QString &error)
{
    // All three are bound before checking, and DeviceLibrary keeps only its first error, so the
    // message names the load failure or the first missing function.
    std::unique_ptr<ComKxLibrary> lib(new ComKxLibrary(path));
    lib->m_library.bind("com_init", lib->m_init);
    lib->m_library.bind("com_send", lib->m_send);
    lib->m_library.bind("com_rest", lib->m_rest);
    // error is assigned on success too, where it becomes empty.
    error = lib->m_library.errorString();
    if (!lib->m_library.isUsable())
        return nullptr;
    return lib;
}

bool ComKxLibrary::init(int port, unsigned baud, QString &error)
{
    // The vendor functions report success with any non-zero value, so 0 is the only failure.
    if (m_init(port, baud) != 0)
        return true;
    error = QStringLiteral("客显端口%1无法打开").arg(portName(port));
    return false;
}

bool ComKxLibrary::send(const QByteArray &bytes, QString &error)
{
    if (m_send(bytes.constData(), int(bytes.size())) != 0)
        return true;
    error = QStringLiteral("客显写入失败");
    return false;
}

void ComKxLibrary::rest() { m_rest(); }

// --- simulator ---

bool CustomerDisplaySimulator::init(int port, unsigned baud, QString &error)
{
    // The call is logged before the refusal check, so a refused port still shows up in calls().
    m_calls << QStringLiteral("init %1 %2").arg(port).arg(baud);
    if (m_refused.contains(port)) {
        error = m_refused.value(port);
        return false;
    }
    // Port 0 stands for no open port, so an unrefused init(0, …) leaves the simulator looking
    // closed and later sends fail.
    m_open = port;
    return true;
}

bool CustomerDisplaySimulator::send(const QByteArray &bytes, QString &error)
{
    m_calls << QStringLiteral("send ") + QString::fromLatin1(bytes.toHex(' '));
    if (m_open == 0) {
        error = QStringLiteral("客显端口未打开");
        return false;
    }
    // Bytes accumulate per port across opens and rests until clearRecords.
    m_sent[m_open] += bytes;
    return true;
}

void CustomerDisplaySimulator::rest()
{
    m_calls << QStringLiteral("rest");
    m_open = 0;
}

void CustomerDisplaySimulator::clearRecords()
{
    m_calls.clear();
    // m_refused is kept, so refusals set by refuse() outlive clearRecords.
    m_sent.clear();
}

// --- the routines ---

ComKx::ComKx(std::shared_ptr<CustomerDisplayDriver> driver) : m_driver(std::move(driver)) {}

bool ComKx::COM_Open(int port, unsigned baud)
{
    m_error.clear();
    if (!m_driver) {
        m_error = QStringLiteral("没有客显驱动");
        return false;
    }
    // A driver may keep the old port open on a second init: close it first.
    if (m_open) {
        m_driver->rest();
        // m_open is dropped before init, so a failed init leaves ComKx closed.
        m_open = false;
    }
    if (!m_driver->init(port, baud, m_error))
        return false;
    m_open = true;
    // If init succeeds but the first clear fails, m_open stays true and COM_Open still returns
    // false.
    return send(CustomerDisplayBytes::clear());
}

bool ComKx::COM_Data(int lamp, double amount)
{
    m_error.clear();
    // && stops after a failed lamp selection, so the amount is not sent.
    return send(CustomerDisplayBytes::selectLamp(lamp)) && send(CustomerDisplayBytes::showAmount(amount));
}

bool ComKx::COM_Clear()
{
    m_error.clear();
    return send(CustomerDisplayBytes::clear());
}

bool ComKx::COM_Close()
{
    m_error.clear();
    if (!m_open) {
        m_error = QStringLiteral("客显端口未打开");
        return false;
    }
    // rest runs even when the clear failed, and the clear's result is what COM_Close returns.
    const bool cleared = send(CustomerDisplayBytes::clear());
    m_driver->rest();
    m_open = false;
    return cleared;
}

bool ComKx::send(const QByteArray &bytes)
{
    if (!m_open) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("客显端口未打开");
        return false;
    }
    // The driver writes its failure reason straight into m_error.
    return m_driver->send(bytes, m_error);
}
