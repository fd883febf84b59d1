/*
 * Subclasses QApplication so every event passes notify(), which notes shown windows in the file
 * named by QZORIN_WINDOW_LOG when set and delivers the event inside ExceptionFilter::guard. Free
 * functions set up the Chinese interface once per process and turn SIGTERM and SIGINT into a
 * normal exit through a pipe the event loop watches.
 */
#include "core/ui/Application.h"

#include "platform/msg/Msg.h"
#include "platform/text/Error.h"

#include <QDebug>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv), m_windowLog(qEnvironmentVariable("QZORIN_WINDOW_LOG"))
{
    UseChineseInterface();
}

// Lets a test of the whole program, on a screen nobody looks at, see which windows came up.
void Application::noteShownWindow(QObject *receiver) const
{
    const auto *w = qobject_cast<QWidget *>(receiver);
    // Child widgets get Show events too; only top-level windows are noted.
    if (!w || !w->isWindow())
        return;
    QFile log(m_windowLog);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QByteArray::number(QCoreApplication::applicationPid()) + ' ' + w->metaObject()->className() + '\n');
}

namespace {
// Read end watched by the event loop, write end used by the signal handler; -1 until the pipe
// exists.
int g_terminatePipe[2] = {-1, -1};
// A signal handler may do little beyond write(); the byte only wakes the loop, which exits outside
// the signal context.
void onTerminate(int) { [[maybe_unused]] auto n = ::write(g_terminatePipe[1], "x", 1); }
}

void QuitOnTerminate()
{
    // A second call finds the pipe open and does nothing; if pipe2 fails, the signals keep their
    // default action.
    if (g_terminatePipe[0] >= 0 || ::pipe2(g_terminatePipe, O_CLOEXEC) != 0)
        return;
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);
    auto *n = new QSocketNotifier(g_terminatePipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(n, &QSocketNotifier::activated, qApp, [] { QCoreApplication::exit(0); });
}

bool UseChineseInterface()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Installed once for the whole run; the translator outlives every window.
    static QTranslator qtTexts;
    // Runs on the first call only (the constructor's); later calls return that first result.
    static const bool loaded = [] {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!qtTexts.load(QStringLiteral("qtbase_zh_CN"), folder)) {
            qWarning().noquote() << "Qt's Chinese translations (qtbase_zh_CN.qm) are not in" << folder
                                 << "- install qt6-translations-l10n";
            return false;
        }
        return QCoreApplication::installTranslator(&qtTexts);
    }();
    return loaded;
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::Show && !m_windowLog.isEmpty())
        noteShownWindow(receiver);
    return ExceptionFilter::guard([&] { return QApplication::notify(receiver, event); });
}

namespace ExceptionFilter {

bool guard(const std::function<bool()> &handler)
{
    try {
        return handler();
    } catch (const PlatformError &e) {
        show(e.message());
    } catch (const std::exception &e) {
        show(QString::fromLocal8Bit(e.what()));
    }
    // Reached only after a caught error, so the event counts as not handled.
    return false;
}

void show(const QString &message)
{
    if (message.contains(DroppedText))
        return;
    Msg::show({Msg::applicationTitle(), message, Msg::Icon::Critical, {Msg::Button::Ok},
               Msg::Button::Ok});
}

} // namespace ExceptionFilter
