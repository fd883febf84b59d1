#include "core/ui/Application.h"

#include "platform/msg/Msg.h"
#include "platform/text/Error.h"

#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    UseChineseInterface();
}

bool UseChineseInterface()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Installed once for the whole run; the translator outlives every window.
    static QTranslator qtTexts;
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
