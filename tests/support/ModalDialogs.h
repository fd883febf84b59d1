#pragma once
// Driving modal dialogs from a test: the code under test runs exec(), and these act on the
// dialog once it is the active modal widget.

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <functional>

// Runs `act` once, on the first modal dialog of type D that shows.
template <typename D>
void WhenShown(std::function<void(D &)> act)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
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
