#pragma once
// Small pieces the dialogs share: Enter in a field doing the field's own next step, and a
// period kept in two date pickers and two time pickers.

#include <QDateTime>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QDateEdit;
class QTimeEdit;
class QWidget;

// Enter (either key) in `field` runs `action` instead of reaching the dialog's default
// button. The filter lives as long as the field.
void OnEnter(QWidget *field, std::function<void()> action);

// Enter on each of `buttons` while it has the focus presses it, where an Enter chain ends on
// a button that is no default button (the dialogs keep Enter in their fields from pressing one).
void EnterPresses(std::initializer_list<QAbstractButton *> buttons);

// A period from a date and a time to a date and a time.
struct PeriodPickers
{
    QDateEdit *fromDate;
    QTimeEdit *fromTime;
    QDateEdit *toDate;
    QTimeEdit *toTime;

    QDateTime start() const;
    QDateTime end() const;
    void set(const QDateTime &from, const QDateTime &to) const;
};
