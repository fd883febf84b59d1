#pragma once
// The receipt printer: raw bytes (ESC/POS) sent unchanged, one spooler document per
// printout. A printer name is a CUPS queue, whose jobs go through in raw mode, or an
// absolute path of a device file such as /dev/usb/lp0. Tests and the demo install a
// simulator that keeps every finished document.
//
// Every failure is reported: opening gives no job and a reason; a failed write is kept
// by the job (later writes are dropped) and makes finish() fail; a job destroyed without
// finish() is cancelled, so nothing half-built reaches the printer through the spooler.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// One document on its way to the printer.
class RawPrintJob
{
public:
    virtual ~RawPrintJob() = default;
    void write(const QByteArray &bytes);
    // Ends the document; false (and errorString()) when a write or the end failed. Once.
    bool finish();
    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

protected:
    virtual bool writeBytes(const QByteArray &bytes, QString &error) = 0;
    virtual bool finishDocument(QString &error) = 0;
    // Called on destruction of a job that was never finished.
    virtual void cancel() {}
    void cancelIfUnfinished();

private:
    QString m_error;
    bool m_done = false;
};

class RawPrinterDriver
{
public:
    virtual ~RawPrinterDriver() = default;
    // Starts one document named documentName; null with `error` set when it cannot.
    virtual std::unique_ptr<RawPrintJob> start(const QString &printer, const QString &documentName,
                                               QString &error) = 0;
};

// A CUPS queue in raw mode (CUPS_FORMAT_RAW) on the local scheduler.
class CupsRawPrinter final : public RawPrinterDriver
{
public:
    std::unique_ptr<RawPrintJob> start(const QString &printer, const QString &documentName,
                                       QString &error) override;
    // True when the scheduler knows the queue.
    static bool queueExists(const QString &printer);
};

// A device file (the printer's character device), which must exist; a regular file is
// appended to.
class DeviceFilePrinter final : public RawPrinterDriver
{
public:
    std::unique_ptr<RawPrintJob> start(const QString &printer, const QString &documentName,
                                       QString &error) override;
};

// Keeps each finished document; can be told to fail the next opens or finishes.
class RawPrinterSimulator final : public RawPrinterDriver
{
public:
    struct Document
    {
        QString printer;
        QString name;
        QByteArray bytes;
    };

    RawPrinterSimulator();
    ~RawPrinterSimulator() override;

    std::unique_ptr<RawPrintJob> start(const QString &printer, const QString &documentName,
                                       QString &error) override;

    QList<Document> documents() const;
    int opens() const;          // documents started (finished or not)
    void clear();
    // While set (not empty), every start, or every finish, fails with this reason.
    void failOpen(const QString &reason);
    void failFinish(const QString &reason);

    struct State;   // shared with the jobs, which may outlive a reset of the simulator

private:
    std::shared_ptr<State> m_state;
};

namespace RawPrinter {

// Starts a document on the named printer through the installed driver (the simulator when
// one is installed, else a device file for an absolute path, else CUPS). An empty name is
// refused.
std::unique_ptr<RawPrintJob> open(const QString &printer, const QString &documentName, QString &error);

// Installs the driver every open() uses (tests, the demo); null restores the real ones.
// Returns the previous one.
std::shared_ptr<RawPrinterDriver> setDriver(std::shared_ptr<RawPrinterDriver> driver);

} // namespace RawPrinter
