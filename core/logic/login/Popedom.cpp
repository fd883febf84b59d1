/*
 * Builds the permission tables from the Rights tables and decides whether the signed-on operator
 * holds a flag. The tables are built once, on first use, and shared read-only. HasPopedom reads
 * Czy and Qx under the state lock and, on refusal, may call ShowPopedomNotice. That notice goes to
 * a test hook if one is installed, else to the dialog function registered at start.
 */
#include "core/logic/login/Popedom.h"

#include "core/logic/session/State.h"
#include "rules/Names.h"

#include <QCoreApplication>
#include <QMutex>
#include <QReadLocker>
#include <QThread>

namespace {

QList<PopedomFlag> buildFlags()
{
    QList<PopedomFlag> flags;
    for (const Rights::FlagText &f : Rights::Flags)
        flags.append({f.flag.area, f.flag.pos, QString::fromUtf16(f.caption)});
    return flags;
}

QList<PopedomAreaInfo> buildAreas()
{
    QList<PopedomAreaInfo> areas;
    for (const Rights::AreaText &a : Rights::Areas)
        areas.append({a.area, QString::fromLatin1(a.column), QString::fromUtf16(a.caption), Rights::flagCount(a.area)});
    return areas;
}

QMutex g_hookMutex;
PopedomNoticeHook g_hook;                // under g_hookMutex
// Unlike g_hook it is not guarded, so it is set once at start, before any notice can be shown.
std::function<void()> g_noticeWindow;    // set at start

// Case-insensitive, so "ADMIN" also holds every flag.
bool isAdmin(const QString &name) { return name.compare(QStringView(Names::Admin), Qt::CaseInsensitive) == 0; }

} // namespace

const QList<PopedomFlag> &PopedomFlags()
{
    // A function-local static is initialized once, on the first call, even when several threads
    // make that call.
    static const QList<PopedomFlag> flags = buildFlags();
    return flags;
}

const QList<PopedomAreaInfo> &PopedomAreas()
{
    static const QList<PopedomAreaInfo> areas = buildAreas();
    return areas;
}

QString PopedomCaption(int area, int pos)
{
    for (const PopedomFlag &f : PopedomFlags())
        if (f.area == area && f.pos == pos)
            return f.caption;
    return QString();
}

bool HasPopedom(Rights::Flag flag, PopedomNotice notice)
{
    bool allowed = false;
    // A flag outside the table leaves allowed false without reading the state, and can still show
    // the notice.
    if (Rights::isFlag(flag)) {
        // Czy and Qx are shared session state, read together under one read lock.
        QReadLocker lock(&StateLock());
        allowed = isAdmin(Czy) || Rights::grants(Qx[flag.area], flag);
    }
    if (!allowed && notice == PopedomNotice::Show)
        ShowPopedomNotice();
    return allowed;
}

bool HasPopedom(int area, int pos, PopedomNotice notice) { return HasPopedom(Rights::Flag{area, pos}, notice); }

void ShowPopedomNotice()
{
    PopedomNoticeHook hook;
    {
        QMutexLocker lock(&g_hookMutex);
        // The hook is copied and called outside the lock, so a hook may call SetPopedomNoticeHook
        // without deadlocking on the non-recursive mutex.
        hook = g_hook;
    }
    if (hook) {
        hook();
        return;
    }
    // A window only on the user-interface thread; the guarded actions all run there.
    const QCoreApplication *app = QCoreApplication::instance();
    // The notice is skipped silently without a registered window, without an application object,
    // or off the application's thread.
    if (!g_noticeWindow || !app || QThread::currentThread() != app->thread())
        return;
    g_noticeWindow();
}

void SetPopedomNoticeWindow(std::function<void()> show) { g_noticeWindow = std::move(show); }

PopedomNoticeHook SetPopedomNoticeHook(PopedomNoticeHook hook)
{
    QMutexLocker lock(&g_hookMutex);
    PopedomNoticeHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}
