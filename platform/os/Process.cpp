#include "platform/os/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The kernel's own name (comm) is cut to 15 characters, so the program file is taken from
// the exe link, or, where that is not readable (another user's process), from argv[0].
QString programFileOf(const QString &procDir)
{
    QString exe = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    if (!exe.isEmpty()) {
        // A program replaced on disk while running still counts as that program.
        const QLatin1String deleted(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        return exe;
    }
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray args = cmdline.read(64 * 1024);
    const qsizetype end = args.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? args : args.left(end));
}

} // namespace

namespace Process {

QStringList runningProgramFiles()
{
    QStringList files;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString file = programFileOf(proc.filePath(entry));
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

bool startDetached(const QString &folder, const QString &fileName)
{
    const QString path = QDir(folder).filePath(fileName);
    if (!QFileInfo(path).isExecutable())
        return false;
    return QProcess::startDetached(path, {});
}

} // namespace Process

bool FindProcess(const QString &AFileName)
{
    const QString wanted = AFileName.toUpper();
    if (wanted.isEmpty())
        return false;
    const QStringList files = Process::runningProgramFiles();
    for (const QString &file : files) {
        // argv[0] may carry a path or none at all; the last part is the file name either way.
        const QString name = file.mid(file.lastIndexOf(u'/') + 1);
        if (name.toUpper() == wanted || file.toUpper() == wanted)
            return true;
    }
    return false;
}
