#pragma once
// One row of the shop's settings as a settings window saves it through its typed method
// (Update_Sys_Setup, Update_Integral, Update_SMS_SYS): each value a column of the row, in the
// kinds of rules/Settings.h. The server checks the operator's right and every value's bounds,
// and names the setting it refuses.

#include "platform/text/Currency.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

class SettingsRow
{
public:
    SettingsRow &flag(const char *column, bool on);
    SettingsRow &whole(const char *column, int value);
    SettingsRow &money(const char *column, Currency value);
    SettingsRow &text(const char *column, const QString &value);
    // The data packet: one row, a field per column in the order set.
    QByteArray packet() const;

private:
    enum class Kind { Flag, Whole, Money, Text };
    struct Cell
    {
        QString column;
        Kind kind;
        QVariant value;
    };
    QList<Cell> m_cells;
};

enum class SettingsTable { SysSetup, Points, Sms };

// Saves the row through the table's method, the way every typed call goes (hourglass, a
// refusal shown with the server's text). False when it was not saved.
bool SaveSettings(SettingsTable table, const SettingsRow &row);
// The daily list's switch (Sys_Setup.Everyday), which needs no right.
bool SaveEveryday(bool on);
