// The receipt printer: a real job through CUPS to a raw queue whose backend captures to a
// file (scripts/cups-test-queue sets it up), an unknown queue, device files (including one
// that refuses every write) and the simulator with its failures.

#include "platform/devices/RawPrinter.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The queue the setup script creates. Its backend writes each job to CaptureFile, which the test
// reads back.
const QString TestQueue = QStringLiteral("Qzorin_Test_POS");
const QString CaptureFile = QStringLiteral("/tmp/qzorin-cups/Qzorin_Test_POS.bin");

// Every byte value, so that nothing on the way may translate or drop one.
QByteArray allByteValues()
{
    // All 256 values, 0 through 255, in order.
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, so the polling loop simply keeps waiting until
    // its deadline.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CupsRawPrinter, JobReachesTheQueueByteForByte)
{
    // Without the queue the test is skipped locally but fails when CI is "true", so a CI machine
    // cannot pass it silently.
    if (!CupsRawPrinter::queueExists(TestQueue)) {
        if (qgetenv("CI") == "true")
            FAIL() << "CUPS queue " << TestQueue.toStdString() << " is missing: run scripts/cups-test-queue as root";
        GTEST_SKIP() << "CUPS queue " << TestQueue.toStdString()
                     << " is not set up (scripts/cups-test-queue, as root, creates it)";
    }
    // Other test runs may print to the same queue: a tag of our own finds this document.
    const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // The tag is in the first chunk, so indexOf finds where this job starts even when the capture
    // file also holds output from other runs.
    const QByteArray first = QByteArray("\x1b\x40") + "RAW-" + tag + "\n";
    const QByteArray second = allByteValues() + QByteArray("\x1b\x69", 2);

    QString error;
    // start returns null on failure, with the reason in error.
    std::unique_ptr<RawPrintJob> job = CupsRawPrinter().start(TestQueue, QStringLiteral("POS_Print"), error);
    ASSERT_TRUE(job) << error.toStdString();
    job->write(first);
    // Two separate writes must arrive as one contiguous document.
    job->write(second);
    ASSERT_TRUE(job->finish()) << job->errorString().toStdString();

    // The scheduler hands the job to the backend a moment after it was accepted.
    const QByteArray expected = first + second;
    QDeadlineTimer deadline(20000);
    QByteArray captured;
    // Re-read every 100 ms until the whole expected sequence is present or 20 s have passed.
    while (!(captured = readFile(CaptureFile)).contains(expected) && !deadline.hasExpired())
        QThread::msleep(100);
    const qsizetype at = captured.indexOf(first);
    ASSERT_GE(at, 0) << "the job did not reach " << CaptureFile.toStdString();
    // Compared as hex, so a mismatch prints readable bytes.
    EXPECT_EQ(captured.mid(at, expected.size()).toHex().toStdString(), expected.toHex().toStdString());
}

TEST(CupsRawPrinter, UnknownQueueIsRefusedWithItsName)
{
    const QString name = QStringLiteral("Qzorin_No_Such_Queue");
    QString error;
    EXPECT_FALSE(CupsRawPrinter().start(name, QStringLiteral("POS_Print"), error));
    EXPECT_TRUE(error.contains(name)) << error.toStdString();
    EXPECT_FALSE(CupsRawPrinter::queueExists(name));

    // The same through the choice of driver, which sends a plain name to CUPS.
    error.clear();
    // RawPrinter::open picks the driver from the name; a plain name like this one goes to CUPS.
    EXPECT_FALSE(RawPrinter::open(name, QStringLiteral("POS_Print"), error));
    EXPECT_TRUE(error.contains(name)) << error.toStdString();
}

TEST(DeviceFilePrinter, AbsolutePathAppendsEachDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The device file is created empty first, because open refuses a path that does not exist.
    const QString device = dir.filePath(QStringLiteral("lp0"));
    {
        QFile f(device);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The first document holds a zero byte, hence the explicit length 5. Each document is written
    // in two pieces, split after its third byte.
    for (const QByteArray &doc : {QByteArray("\x1b\x70\x00\x3c\x3f", 5), allByteValues()}) {
        QString error;
        std::unique_ptr<RawPrintJob> job = RawPrinter::open(device, QStringLiteral("POS_Print"), error);
        ASSERT_TRUE(job) << error.toStdString();
        job->write(doc.left(3));
        job->write(doc.mid(3));
        EXPECT_TRUE(job->finish());
    }
    // Both documents appear back to back, so each open appends to the device rather than
    // truncating it.
    EXPECT_EQ(readFile(device), QByteArray("\x1b\x70\x00\x3c\x3f", 5) + allByteValues());
}

TEST(DeviceFilePrinter, MissingDeviceAndFailedWritesAreReported)
{
    QString error;
    EXPECT_FALSE(RawPrinter::open(QStringLiteral("/nonexistent-dir/lp0"), QStringLiteral("POS_Print"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent-dir/lp0"))) << error.toStdString();
    // An unplugged printer's device is absent: no file may be made in its place.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // lp9 was never created: open must fail and must not create the file.
    EXPECT_FALSE(RawPrinter::open(dir.filePath(QStringLiteral("lp9")), QStringLiteral("POS_Print"), error));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("lp9"))));

    // On Linux /dev/full opens but fails every write for lack of space.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full to refuse writes";
    error.clear();
    std::unique_ptr<RawPrintJob> job = RawPrinter::open(QStringLiteral("/dev/full"), QStringLiteral("POS_Print"), error);
    ASSERT_TRUE(job) << error.toStdString();
    job->write(QByteArray("\x1b\x69", 2));
    // The failure is visible right after the write, before finish is called.
    EXPECT_TRUE(job->failed());
    EXPECT_FALSE(job->finish());
    EXPECT_TRUE(job->errorString().contains(QStringLiteral("/dev/full"))) << job->errorString().toStdString();
}

class SimulatedPrinter : public ::testing::Test
{
protected:
    // Routes every RawPrinter::open to the simulator. The previous driver is kept and put back in
    // TearDown, so other tests get the real one.
    void SetUp() override { previous = RawPrinter::setDriver(sim); }
    void TearDown() override { RawPrinter::setDriver(previous); }
    std::shared_ptr<RawPrinterSimulator> sim = std::make_shared<RawPrinterSimulator>();
    std::shared_ptr<RawPrinterDriver> previous;
};

TEST_F(SimulatedPrinter, KeepsFinishedDocumentsOnly)
{
    QString error;
    {
        auto job = RawPrinter::open(QStringLiteral("POS58"), QStringLiteral("POS_Print"), error);
        ASSERT_TRUE(job);
        job->write("ab");
        job->write("c");
        EXPECT_TRUE(job->finish());
        // Bytes written after finish must not reach the recorded document.
        job->write("late");   // after the end: dropped
    }
    {
        auto job = RawPrinter::open(QStringLiteral("POS58"), QStringLiteral("POS_Print"), error);
        ASSERT_TRUE(job);
        // The job is destroyed without finish, so no document is recorded.
        job->write("abandoned");   // never finished: cancelled
    }
    ASSERT_EQ(sim->documents().size(), 1);
    EXPECT_EQ(sim->documents()[0].bytes, QByteArray("abc"));
    EXPECT_EQ(sim->documents()[0].printer, QStringLiteral("POS58"));
    EXPECT_EQ(sim->documents()[0].name, QStringLiteral("POS_Print"));
    // Both opens are counted even though only one document was kept.
    EXPECT_EQ(sim->opens(), 2);
}

TEST_F(SimulatedPrinter, FailuresAndAnEmptyNameAreReported)
{
    QString error;
    // A name of only spaces is refused before it reaches the driver, which is why opens stays 0.
    EXPECT_FALSE(RawPrinter::open(QStringLiteral("  "), QStringLiteral("POS_Print"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(sim->opens(), 0);

    sim->failOpen(QStringLiteral("offline"));
    EXPECT_FALSE(RawPrinter::open(QStringLiteral("POS58"), QStringLiteral("POS_Print"), error));
    EXPECT_EQ(error, QStringLiteral("offline"));
    // An empty message turns the forced open failure off again.
    sim->failOpen(QString());

    sim->failFinish(QStringLiteral("paper out"));
    auto job = RawPrinter::open(QStringLiteral("POS58"), QStringLiteral("POS_Print"), error);
    ASSERT_TRUE(job);
    job->write("x");
    EXPECT_FALSE(job->finish());
    EXPECT_EQ(job->errorString(), QStringLiteral("paper out"));
    // A finish that fails keeps no document.
    EXPECT_TRUE(sim->documents().isEmpty());
}
