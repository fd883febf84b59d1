/*
 * Sends raw bytes to a receipt printer as a job with write, finish and cancel steps, over CUPS, a
 * device file or a simulator. RawPrintJob holds the shared bookkeeping. The first write error
 * sticks and turns later writes into no-ops. finish runs once and cancels instead of finishing
 * when a write failed. Each concrete job cancels in its destructor if finish never ran.
 * RawPrinter::open uses the installed driver if one is set, else a device file for an absolute
 * path, else a CUPS queue by name.
 */
#include "platform/devices/RawPrinter.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

// --- the job ---

void RawPrintJob::write(const QByteArray &bytes)
{
    // Once finished or failed, writes are dropped silently, so the first error is the one
    // reported.
    if (m_done || failed() || bytes.isEmpty())
        return;
    QString error;
    // A driver that fails without a reason still leaves a non-empty message.
    if (!writeBytes(bytes, error))
        m_error = error.isEmpty() ? QStringLiteral("写入打印机失败") : error;
}

bool RawPrintJob::finish()
{
    // A second finish repeats the first outcome without touching the printer again.
    if (m_done)
        return !failed();
    // m_done is set before any work, so cancelIfUnfinished never cancels a job that finish has
    // handled, even one whose finishing failed.
    m_done = true;
    if (failed()) {
        cancel();
        return false;
    }
    QString error;
    if (!finishDocument(error)) {
        m_error = error.isEmpty() ? QStringLiteral("打印文档未能结束") : error;
        return false;
    }
    return true;
}

void RawPrintJob::cancelIfUnfinished()
{
    if (!m_done) {
        m_done = true;
        cancel();
    }
}

// --- CUPS ---

namespace {

QString cupsError(const QString &what)
{
    return QStringLiteral("%1：%2").arg(what, QString::fromUtf8(cupsLastErrorString()));
}

class CupsJob final : public RawPrintJob
{
public:
    CupsJob(http_t *http, QByteArray queue, int jobId) : m_http(http), m_queue(std::move(queue)), m_jobId(jobId) {}
    ~CupsJob() override
    {
        cancelIfUnfinished();
        if (m_http)
            httpClose(m_http);
    }

protected:
    bool writeBytes(const QByteArray &bytes, QString &error) override
    {
        // cupsWriteRequestData answers HTTP_STATUS_CONTINUE while the document stream still
        // accepts data; anything else is a failure.
        if (cupsWriteRequestData(m_http, bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
            error = cupsError(QStringLiteral("向打印队列 %1 写入失败").arg(QString::fromUtf8(m_queue)));
            return false;
        }
        return true;
    }
    bool finishDocument(QString &error) override
    {
        const ipp_status_t status = cupsFinishDocument(m_http, m_queue.constData());
        // IPP status codes up to IPP_STATUS_OK_EVENTS_COMPLETE are the successful range; anything
        // above counts as refusal.
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            error = cupsError(QStringLiteral("打印队列 %1 未接受打印文档").arg(QString::fromUtf8(m_queue)));
            return false;
        }
        return true;
    }
    void cancel() override
    {
        // The job's own connection is mid-request: drop it, then cancel over a fresh one.
        if (m_http) {
            httpClose(m_http);
            m_http = nullptr;
        }
        // The cancel goes over the library's default connection; the final 0 cancels the job
        // without purging it.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, m_queue.constData(), m_jobId, 0);
    }

private:
    http_t *m_http;
    QByteArray m_queue;
    int m_jobId;
};

} // namespace

std::unique_ptr<RawPrintJob> CupsRawPrinter::start(const QString &printer, const QString &documentName,
                                                  QString &error)
{
    const QByteArray queue = printer.toUtf8();
    const QByteArray title = documentName.toUtf8();
    // A connection of the job's own, so that a failed job can be dropped mid-document.
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http) {
        error = QStringLiteral("打印队列 %1：无法连接打印服务 (CUPS) %2").arg(printer, QString::fromUtf8(cupsServer()));
        return nullptr;
    }
    // Job ids are positive; 0 or less means CUPS refused the job, and the connection is closed
    // before returning.
    const int jobId = cupsCreateJob(http, queue.constData(), title.constData(), 0, nullptr);
    if (jobId <= 0) {
        error = cupsError(QStringLiteral("打印队列 %1 无法建立打印任务").arg(printer));
        httpClose(http);
        return nullptr;
    }
    if (cupsStartDocument(http, queue.constData(), jobId, title.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        error = cupsError(QStringLiteral("打印队列 %1 无法开始打印文档").arg(printer));
        httpClose(http);
        // The job already exists on the server, so after dropping the connection it is cancelled
        // over the default one.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), jobId, 0);
        return nullptr;
    }
    // From here the CupsJob owns the connection and closes it in cancel or in its destructor.
    return std::make_unique<CupsJob>(http, queue, jobId);
}

bool CupsRawPrinter::queueExists(const QString &printer)
{
    // Only existence is tested; the looked-up destination is freed at once.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

// --- device file ---

namespace {

class DeviceFileJob final : public RawPrintJob
{
public:
    explicit DeviceFileJob(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}
    ~DeviceFileJob() override { cancelIfUnfinished(); }

protected:
    bool writeBytes(const QByteArray &bytes, QString &error) override
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const qint64 n = m_file->write(bytes.constData() + done, bytes.size() - done);
            // A zero-byte write counts as failure too, so the loop cannot spin on a device that
            // stops taking bytes.
            if (n <= 0) {
                error = QStringLiteral("写入打印机设备 %1 失败：%2").arg(m_file->fileName(), m_file->errorString());
                return false;
            }
            done += n;
        }
        return true;
    }
    bool finishDocument(QString &error) override
    {
        if (!m_file->flush()) {
            error = QStringLiteral("写入打印机设备 %1 失败：%2").arg(m_file->fileName(), m_file->errorString());
            return false;
        }
        m_file->close();
        return true;
    }

private:
    std::unique_ptr<QFile> m_file;
};

} // namespace

std::unique_ptr<RawPrintJob> DeviceFilePrinter::start(const QString &printer, const QString &, QString &error)
{
    // Never created here: a printer that is unplugged must fail, not fill a new file.
    auto file = std::make_unique<QFile>(printer);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly;
    // A regular file is appended to rather than overwritten, so receipts written to a plain file
    // follow each other; a device node is opened without Append.
    if (QFileInfo(printer).isFile())
        mode |= QIODevice::Append;
    // ExistingOnly makes the open fail for a missing path.
    if (!file->open(mode)) {
        error = QStringLiteral("无法打开打印机设备 %1：%2").arg(printer, file->errorString());
        return nullptr;
    }
    return std::make_unique<DeviceFileJob>(std::move(file));
}

// --- simulator ---

struct RawPrinterSimulator::State
{
    QList<Document> documents;
    int opens = 0;
    QString openFailure;
    QString finishFailure;
};

namespace {

class SimulatedJob final : public RawPrintJob
{
public:
    SimulatedJob(std::shared_ptr<RawPrinterSimulator::State> state, RawPrinterSimulator::Document doc)
        : m_state(std::move(state)), m_doc(std::move(doc))
    {
    }
    ~SimulatedJob() override { cancelIfUnfinished(); }

protected:
    bool writeBytes(const QByteArray &bytes, QString &) override
    {
        m_doc.bytes += bytes;
        return true;
    }
    bool finishDocument(QString &error) override;

private:
    std::shared_ptr<RawPrinterSimulator::State> m_state;
    RawPrinterSimulator::Document m_doc;
};

} // namespace

RawPrinterSimulator::RawPrinterSimulator() : m_state(std::make_shared<State>()) {}
RawPrinterSimulator::~RawPrinterSimulator() = default;

bool SimulatedJob::finishDocument(QString &error)
{
    // A set finish failure keeps the document out of documents(), as a refused print would.
    if (!m_state->finishFailure.isEmpty()) {
        error = m_state->finishFailure;
        return false;
    }
    m_state->documents.append(m_doc);
    return true;
}

std::unique_ptr<RawPrintJob> RawPrinterSimulator::start(const QString &printer, const QString &documentName,
                                                       QString &error)
{
    // A refused open is not counted in opens.
    if (!m_state->openFailure.isEmpty()) {
        error = m_state->openFailure;
        return nullptr;
    }
    ++m_state->opens;
    // The job shares the simulator's State, so it records into valid memory even if it outlives
    // the simulator; its document joins documents() only when finish succeeds.
    return std::make_unique<SimulatedJob>(m_state, Document{printer, documentName, QByteArray()});
}

QList<RawPrinterSimulator::Document> RawPrinterSimulator::documents() const { return m_state->documents; }
int RawPrinterSimulator::opens() const { return m_state->opens; }
void RawPrinterSimulator::clear()
{
    m_state->documents.clear();
    // Configured failures are kept; only the records are cleared.
    m_state->opens = 0;
}
// An empty reason turns the failure off again.
void RawPrinterSimulator::failOpen(const QString &reason) { m_state->openFailure = reason; }
void RawPrinterSimulator::failFinish(const QString &reason) { m_state->finishFailure = reason; }

// --- choice of driver ---

namespace {

std::mutex &driverMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<RawPrinterDriver> &installedDriver()
{
    static std::shared_ptr<RawPrinterDriver> d;
    return d;
}

} // namespace

std::shared_ptr<RawPrinterDriver> RawPrinter::setDriver(std::shared_ptr<RawPrinterDriver> driver)
{
    std::lock_guard lock(driverMutex());
    // The swap hands back the previous driver, null if none was installed; installing null
    // restores the built-in choice in open.
    std::swap(installedDriver(), driver);
    return driver;
}

std::unique_ptr<RawPrintJob> RawPrinter::open(const QString &printer, const QString &documentName, QString &error)
{
    // A blank or whitespace-only name is refused before any driver sees it.
    if (printer.trimmed().isEmpty()) {
        error = QStringLiteral("未设置小票打印机");
        return nullptr;
    }
    std::shared_ptr<RawPrinterDriver> driver;
    {
        std::lock_guard lock(driverMutex());
        // The driver is copied under the lock and used outside it, so a concurrent setDriver
        // cannot destroy it while a job is being started.
        driver = installedDriver();
    }
    if (driver)
        return driver->start(printer, documentName, error);
    // e.g. "/dev/usb/lp0" goes to the device file, while a queue name such as "Receipt" goes to
    // CUPS.
    if (QDir::isAbsolutePath(printer))
        return DeviceFilePrinter().start(printer, documentName, error);
    return CupsRawPrinter().start(printer, documentName, error);
}
