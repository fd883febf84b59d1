// The combo fillers, the date-edit presets and the card reader into a search box.

#include "core/ui/Fillers.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace {

void FillCombo(QComboBox *combo, const QString &sql)
{
    TClientDataSet cds;
    // A null combo or failed query leaves the list alone; items are appended and never replace the
    // old ones.
    if (!combo || !Select_SQL(sql, cds))
        return;
    // Only column 0 is read, whatever else the query selects.
    for (cds.First(); !cds.Eof(); cds.Next())
        combo->addItem(cds.Fields(0).AsString());
}

} // namespace

// --- combo fillers ---

void Load_Unit(QComboBox *Combobox) { FillCombo(Combobox, PublicHelpers::UnitQuery); }
void Load_C_D_Name(QComboBox *Combobox) { FillCombo(Combobox, PublicHelpers::DegreeCardQuery); }
void Load_C_B_Name(QComboBox *Combobox) { FillCombo(Combobox, PublicHelpers::BankCardQuery); }
void Load_Splx(QComboBox *Combobox) { FillCombo(Combobox, PublicHelpers::GoodsSortQuery); }
void Load_U_Name(QComboBox *Combobox) { FillCombo(Combobox, PublicHelpers::UserNameQuery); }
void Load_C_R_Name(QComboBox *Combobox) { FillCombo(Combobox, PublicHelpers::RebateCardQuery); }

void Load_Chain(QComboBox *Combobox, QStringList &FD_ID_Str)
{
    HourGlass cursor;
    TClientDataSet cds;
    if (!Combobox || !Select_SQL(PublicHelpers::ChainQuery, cds))
        return;
    // Cleared only after a successful query, so a failure keeps the old names and ids.
    Combobox->clear();
    FD_ID_Str.clear();
    for (cds.First(); !cds.Eof(); cds.Next()) {
        Combobox->addItem(cds.FieldByName(QStringLiteral("Chain_Name")).AsString());
        // Both lists grow from the same row, so combo index i names the branch with id
        // FD_ID_Str[i].
        FD_ID_Str << cds.FieldByName(QStringLiteral("ID")).AsString();
    }
}

void Set_Select_Date(QDateEdit *ds1, QDateEdit *ds2, QAbstractButton *Bit, int zt)
{
    QDate from, to;
    // presetRange computes the range from today's date and is false for an unknown zt, which then
    // changes nothing.
    if (!ds1 || !ds2 || !PublicHelpers::presetRange(zt, QDate::currentDate(), &from, &to))
        return;
    ds1->setDate(from);
    ds2->setDate(to);
    // A null Bit just sets the dates without a click.
    if (Bit)
        Bit->click();
}

bool Read_IC(QLineEdit *R_Edit)
{
    const QString number = ReadICCard();
    // An empty number stands for every reader failure and leaves R_Edit unchanged.
    if (number.isEmpty() || !R_Edit)
        return false;
    R_Edit->setText(number);
    R_Edit->selectAll();
    return true;
}
