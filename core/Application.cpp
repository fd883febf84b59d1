#include "core/Application.h"

#include "platform/text/Error.h"
#include "platform/widgets/Msg.h"

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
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
    Msg::show({QApplication::applicationDisplayName(), message, Msg::Icon::Critical, {Msg::Button::Ok},
               Msg::Button::Ok});
}

} // namespace ExceptionFilter
