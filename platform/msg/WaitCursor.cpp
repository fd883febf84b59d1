#include "platform/msg/WaitCursor.h"

#include <QCoreApplication>
#include <QThread>

namespace WaitCursor {
namespace {
// Set at start and read on the user-interface thread only.
Indicator g_indicator;
} // namespace

Indicator setIndicator(Indicator indicator)
{
    Indicator old = std::move(g_indicator);
    g_indicator = std::move(indicator);
    return old;
}

bool begin()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !g_indicator)
        return false;
    g_indicator(true);
    return true;
}

void end()
{
    if (g_indicator)
        g_indicator(false);
}

} // namespace WaitCursor
