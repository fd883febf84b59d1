/*
 * Builds a one-row settings packet and sends it to the server. Each builder call appends a cell
 * made of a column name, a kind and a value, in call order. packet() declares one field per cell
 * in that same order, creates the dataset, appends a single row and fills field i from cell i, so
 * fields and cells line up by position. SaveSettings sends the packet through the table's typed
 * method under ResultRule::ResultStr, where any nonzero result counts as a refusal.
 */
#include "core/logic/session/SettingsRow.h"

#include "core/logic/session/Gateway.h"
#include "platform/dataset/ClientDataSet.h"

SettingsRow &SettingsRow::flag(const char *column, bool on)
{
    m_cells.append({QLatin1String(column), Kind::Flag, on});
    return *this;
}

SettingsRow &SettingsRow::whole(const char *column, int value)
{
    m_cells.append({QLatin1String(column), Kind::Whole, value});
    return *this;
}

SettingsRow &SettingsRow::money(const char *column, Currency value)
{
    // The amount is stored as its raw integer, so the QVariant never holds a floating value;
    // packet() rebuilds it with Currency::fromRaw.
    m_cells.append({QLatin1String(column), Kind::Money, QVariant::fromValue(value.raw())});
    return *this;
}

SettingsRow &SettingsRow::text(const char *column, const QString &value)
{
    m_cells.append({QLatin1String(column), Kind::Text, value});
    return *this;
}

QByteArray SettingsRow::packet() const
{
    TClientDataSet ds;
    for (const Cell &c : m_cells) {
        const FieldType type = c.kind == Kind::Flag    ? FieldType::Boolean
                               : c.kind == Kind::Whole ? FieldType::Integer
                               : c.kind == Kind::Money ? FieldType::Currency
                                                       : FieldType::Memo;
        ds.AddFieldDef(c.column, type);
    }
    ds.CreateDataSet();
    ds.Append();
    // Field i was defined from cell i in the loop above, so Fields(i) is the field that belongs to
    // this cell.
    for (int i = 0; i < m_cells.size(); ++i) {
        const Cell &c = m_cells[i];
        TField f = ds.Fields(i);
        switch (c.kind) {
        case Kind::Flag: f.SetAsBoolean(c.value.toBool()); break;
        case Kind::Whole: f.SetAsInteger(c.value.toInt()); break;
        case Kind::Money: f.SetAsCurrency(Currency::fromRaw(c.value.toLongLong())); break;
        case Kind::Text: f.SetAsString(c.value.toString()); break;
        }
    }
    ds.Post();
    return ds.Data();
}

bool SaveSettings(SettingsTable table, const SettingsRow &row)
{
    const QByteArray packet = row.packet();
    return TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &text) {
        switch (table) {
        case SettingsTable::SysSetup: return s.Update_Sys_Setup(text, packet);
        case SettingsTable::Points: return s.Update_Integral(text, packet);
        case SettingsTable::Sms: return s.Update_SMS_SYS(text, packet);
        }
        // Reached only for a value outside the enum; such a row goes to Update_Sys_Setup.
        return s.Update_Sys_Setup(text, packet);
    });
}

bool SaveEveryday(bool on)
{
    return TypedCall(ResultRule::ResultStr, [on](TServerMethods1Client &s, QString &text) { return s.Update_Everyday(text, on); });
}
