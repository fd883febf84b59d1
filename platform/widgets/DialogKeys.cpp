#include "platform/widgets/DialogKeys.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QTimeEdit>

namespace {

class EnterFilter : public QObject
{
public:
    EnterFilter(QWidget *field, std::function<void()> action) : QObject(field), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_action();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

void OnEnter(QWidget *field, std::function<void()> action)
{
    field->installEventFilter(new EnterFilter(field, std::move(action)));
}

void EnterPresses(std::initializer_list<QAbstractButton *> buttons)
{
    for (QAbstractButton *b : buttons)
        OnEnter(b, [b] { b->click(); });
}

QDateTime PeriodPickers::start() const { return QDateTime(fromDate->date(), fromTime->time()); }
QDateTime PeriodPickers::end() const { return QDateTime(toDate->date(), toTime->time()); }

void PeriodPickers::set(const QDateTime &from, const QDateTime &to) const
{
    fromDate->setDate(from.date());
    fromTime->setTime(from.time());
    toDate->setDate(to.date());
    toTime->setTime(to.time());
}
