#pragma once
// Driving modal dialogs from a test: the code under test runs exec(), and these act on the
// dialog once it is the active modal widget.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

// How long a dialog may stay open after the test has acted on it: far longer than any dialog
// of ours takes to close, far shorter than the test runner's limit.
inline int &DialogWatchdogMs()
{
    static int ms = 60000;
    return ms;
}

// Fails the test and rejects the dialog when it is still open DialogWatchdogMs() after the test
// acted on it, so that a dialog that never closes ends its test instead of hanging it.
inline void WatchDialog(QDialog *dialog, const char *type)
{
    QPointer<QDialog> watched(dialog);
    auto *watchdog = new QTimer(dialog);   // goes with the dialog when it closes in time
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &QTimer::timeout, [watchdog, watched, type] {
        watchdog->deleteLater();
        if (watched && watched->isVisible()) {
            ADD_FAILURE() << type << " is still open " << DialogWatchdogMs() << " ms after the test acted on it";
            watched->reject();
        }
    });
    watchdog->start(DialogWatchdogMs());
}

// Runs `act` once, on the first modal dialog of type D that shows.
template <typename D>
void WhenShown(std::function<void(D &)> act)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            WatchDialog(d, D::staticMetaObject.className());
            act(*d);
        }
    });
    timer->start(10);
}

// Closes every modal dialog as soon as it shows, after `inspect` has looked at it, while it
// lives; `opened` keeps their object names in order.
class ModalCloser
{
public:
    explicit ModalCloser(std::function<void(QDialog &)> inspect = {}) : m_inspect(std::move(inspect))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened << d->objectName();
                if (m_inspect)
                    m_inspect(*d);
                d->reject();
            }
        });
        m_timer.start(0);
    }
    QStringList opened;

private:
    QTimer m_timer;
    std::function<void(QDialog &)> m_inspect;
};
