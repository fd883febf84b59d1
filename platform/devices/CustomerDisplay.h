#pragma once
// The customer pole display on a serial port: the display's command bytes, the driver that
// carries them (open a port by number at a speed, write bytes, close) and the COM_KX
// routines on top of a driver.
//
// CustomerDisplayDriver is the driver's interface (the vendor's com_init, com_send,
// com_rest). SerialCustomerDisplay writes to a serial device through Qt Serial Port;
// ComKxLibrary loads the vendor's "libCOM_KX.so" (found beside the program);
// CustomerDisplaySimulator records what it was sent (tests, the demo).
//
// ABI assumed of libCOM_KX.so (C linkage, the platform's default calling convention):
//   int32_t com_init(int32_t port, uint32_t baud);          not 0 = the port is open
//   int32_t com_send(const char *data, int32_t length);     not 0 = written
//   int32_t com_rest(void);                                 result ignored
// The port number is the display's COM number (1 = COM1).

#include "platform/devices/DeviceLibrary.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSerialPort;

namespace CustomerDisplayBytes {

QByteArray clear();                        // 0C
QByteArray selectLamp(int lamp);           // ESC s, the lamp number in decimal digits
// ESC Q A, the amount as its shortest decimal text ("12.5", "100"), CR.
QByteArray showAmount(double amount);

} // namespace CustomerDisplayBytes

class CustomerDisplayDriver
{
public:
    virtual ~CustomerDisplayDriver() = default;
    // Opens the port (1 = COM1) at the speed; false with a reason the cashier can act on.
    virtual bool init(int port, unsigned baud, QString &error) = 0;
    // Writes the bytes to the open port; false with the reason.
    virtual bool send(const QByteArray &bytes, QString &error) = 0;
    // Closes the port (nothing when none is open).
    virtual void rest() = 0;
};

// A serial device through Qt Serial Port, 8 data bits, no parity, one stop bit. The port
// number names a device by `deviceOf`; by default COMn is /dev/ttyS(n-1).
class SerialCustomerDisplay final : public CustomerDisplayDriver
{
public:
    using DeviceNames = std::function<QString(int port)>;
    static QString defaultDevice(int port);

    explicit SerialCustomerDisplay(DeviceNames deviceOf = defaultDevice);
    ~SerialCustomerDisplay() override;

    bool init(int port, unsigned baud, QString &error) override;
    bool send(const QByteArray &bytes, QString &error) override;
    void rest() override;

private:
    DeviceNames m_deviceOf;
    std::unique_ptr<QSerialPort> m_port;
};

class ComKxLibrary final : public CustomerDisplayDriver
{
public:
    static QString fileName() { return QStringLiteral("libCOM_KX.so"); }

    // Loads the library and its three functions; null with `error` set when the file is
    // missing, does not load or lacks one of them.
    static std::unique_ptr<ComKxLibrary> load(const QString &path, QString &error);

    bool init(int port, unsigned baud, QString &error) override;
    bool send(const QByteArray &bytes, QString &error) override;
    void rest() override;

private:
    explicit ComKxLibrary(const QString &path);
    DeviceLibrary m_library;
    int (*m_init)(int, unsigned) = nullptr;
    int (*m_send)(const char *, int) = nullptr;
    int (*m_rest)() = nullptr;
};

// Keeps what each port was sent; can be told that a port is missing or busy.
class CustomerDisplaySimulator final : public CustomerDisplayDriver
{
public:
    bool init(int port, unsigned baud, QString &error) override;
    bool send(const QByteArray &bytes, QString &error) override;
    void rest() override;

    // While set, opening `port` fails with the reason.
    void refuse(int port, const QString &reason) { m_refused.insert(port, reason); }
    // "init 3 2400", "send 0c", "rest": every call in order, bytes in hex.
    QStringList calls() const { return m_calls; }
    QByteArray bytesSentTo(int port) const { return m_sent.value(port); }
    int openPort() const { return m_open; }   // 0 when none is open
    void clearRecords();

private:
    QMap<int, QString> m_refused;
    QMap<int, QByteArray> m_sent;
    QStringList m_calls;
    int m_open = 0;
};

// The COM_KX routines: each returns true, or false when the driver failed (errorString()
// then says why). Opening again closes the port that is open first.
class ComKx
{
public:
    explicit ComKx(std::shared_ptr<CustomerDisplayDriver> driver);

    bool COM_Open(int port, unsigned baud);     // init, then clear
    bool COM_Data(int lamp, double amount);     // lamp, then the amount
    bool COM_Clear();
    bool COM_Close();                           // clear, then rest

    bool isOpen() const { return m_open; }
    QString errorString() const { return m_error; }

private:
    bool send(const QByteArray &bytes);

    std::shared_ptr<CustomerDisplayDriver> m_driver;
    bool m_open = false;
    QString m_error;
};
