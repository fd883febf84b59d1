#include "platform/widgets/Msg.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QThread>

namespace Msg {
namespace {

QMutex g_hookMutex;
Hook g_hook;
QString g_applicationTitle;   // under g_hookMutex

QMessageBox::StandardButton toStandard(Button b)
{
    switch (b) {
    case Button::Ok: return QMessageBox::Ok;
    case Button::Yes: return QMessageBox::Yes;
    case Button::No: return QMessageBox::No;
    case Button::Cancel: return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

Button fromStandard(int b)
{
    switch (b) {
    case QMessageBox::Yes: return Button::Yes;
    case QMessageBox::No: return Button::No;
    case QMessageBox::Cancel: return Button::Cancel;
    default: return Button::Ok;
    }
}

Button showBox(const Shown &box)
{
    QMessageBox mb;
    mb.setWindowTitle(box.caption);
    mb.setText(box.text);
    switch (box.icon) {
    case Icon::Information: mb.setIcon(QMessageBox::Information); break;
    case Icon::Question: mb.setIcon(QMessageBox::Question); break;
    case Icon::Warning: mb.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: mb.setIcon(QMessageBox::Critical); break;
    case Icon::None: break;
    }
    QMessageBox::StandardButtons buttons;
    for (Button b : box.buttons)
        buttons |= toStandard(b);
    mb.setStandardButtons(buttons ? buttons : QMessageBox::Ok);
    mb.setDefaultButton(toStandard(box.defaultButton));
    return fromStandard(mb.exec());
}

bool onUiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

} // namespace

Hook setHook(Hook hook)
{
    QMutexLocker lock(&g_hookMutex);
    Hook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

Button show(const Shown &box)
{
    Hook hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        return hook(box);
    if (!qApp)
        return box.defaultButton;
    if (!onUiThread()) {
        QMetaObject::invokeMethod(qApp, [box] { showBox(box); }, Qt::QueuedConnection);
        return box.defaultButton;
    }
    return showBox(box);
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
