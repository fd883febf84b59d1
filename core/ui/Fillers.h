#pragma once
// The combo fillers, the date-edit presets and the card reader into a search box
// (Fillers.cpp): the widget side of core/logic/session/Helpers.h.

#include <QStringList>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLineEdit;

// Fillers: append the first column of every row to the combo's list (kept as it was on a
// failed query).
void Load_Unit(QComboBox *Combobox);
void Load_C_D_Name(QComboBox *Combobox);
void Load_C_B_Name(QComboBox *Combobox);
void Load_Splx(QComboBox *Combobox);
void Load_U_Name(QComboBox *Combobox);
void Load_C_R_Name(QComboBox *Combobox);
// Branch names into the combo and their ids into FD_ID_Str, index-aligned; both replaced
// only when the query succeeds.
void Load_Chain(QComboBox *Combobox, QStringList &FD_ID_Str);

// Sets the range of preset zt and clicks Bit; an unknown zt does nothing.
void Set_Select_Date(QDateEdit *ds1, QDateEdit *ds2, QAbstractButton *Bit, int zt);

// The IC card number into R_Edit (all selected) by the [IC] settings of "Sys_Setup.ini";
// false when the reader is off, no card was read or no reader is present. Never a message.
bool Read_IC(QLineEdit *R_Edit);
