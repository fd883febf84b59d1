#include "platform/msg/Msg.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace Msg {
namespace {

QMutex g_hookMutex;
Hook g_hook;                  // under g_hookMutex
Presenter g_presenter;        // under g_hookMutex
QString g_applicationTitle;   // under g_hookMutex

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

Hook setHook(Hook hook)
{
    QMutexLocker lock(&g_hookMutex);
    Hook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

Presenter setPresenter(Presenter presenter)
{
    QMutexLocker lock(&g_hookMutex);
    Presenter old = std::move(g_presenter);
    g_presenter = std::move(presenter);
    return old;
}

Button show(const Shown &box)
{
    Hook hook;
    Presenter presenter;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_hook;
        presenter = g_presenter;
    }
    if (hook)
        return hook(box);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !presenter)
        return box.defaultButton;
    if (!onUiThread()) {
        QMetaObject::invokeMethod(app, [presenter, box] { presenter(box); }, Qt::QueuedConnection);
        return box.defaultButton;
    }
    return presenter(box);
}

void setApplicationTitle(const QString &title)
{
    QMutexLocker lock(&g_hookMutex);
    g_applicationTitle = title;
}

QString applicationTitle()
{
    QMutexLocker lock(&g_hookMutex);
    return g_applicationTitle;
}

void ShowMessage(const QString &text)
{
    show({applicationTitle(), text, Icon::None, {Button::Ok}, Button::Ok});
}

void Info(const QString &text)
{
    show({QStringLiteral("系统信息"), text, Icon::Information, {Button::Ok}, Button::Ok});
}

bool Confirm(const QString &text)
{
    return show({QStringLiteral("系统提示"), text, Icon::Question, {Button::Yes, Button::No}, Button::No}) == Button::Yes;
}

} // namespace Msg
