/*
 * Checks and writes the branches behind the branch editor and the branch list. CheckChainEntry
 * refuses an empty number, then an empty name. SaveChain, when adding, first looks the number up
 * with ChainExistsQuery, then sends the trimmed values to the server's add or update method.
 * DeleteChain sends only the number.
 */
#include "core/logic/admin/Chain.h"

#include "core/logic/session/Gateway.h"
#include "platform/msg/Msg.h"

ChainEntry ChainEntry::trimmed() const
{
    return {id.trimmed(), name.trimmed(), tel.trimmed(), address.trimmed()};
}

ChainCheck CheckChainEntry(const ChainEntry &entry)
{
    // The number is tested before the name, so the editor's focus goes to the first empty field of
    // the two.
    if (entry.id.trimmed().isEmpty())
        return {ChainCheck::Field::Number, ChainText::EmptyNumber};
    if (entry.name.trimmed().isEmpty())
        return {ChainCheck::Field::Name, ChainText::EmptyName};
    return {};
}

QString ChainExistsQuery(const QString &id)
{
    return QStringLiteral("select id from ChainSet where id=") + QuotedStr(id.trimmed());
}

ChainSave SaveChain(const ChainEntry &entry, bool adding)
{
    if (adding) {
        TClientDataSet found;
        // A failed look-up returns NotChecked before anything is sent, so no branch is written
        // without the check.
        if (!Select_SQL(ChainExistsQuery(entry.id), found))
            return ChainSave::NotChecked;
        if (!found.IsEmpty()) {
            Msg::Info(ChainText::NumberUsed);
            return ChainSave::NumberUsed;
        }
    }
    // Only the written values are trimmed here; ChainExistsQuery trims the looked-up number on its
    // own.
    const ChainEntry e = entry.trimmed();
    const bool written = TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &resultStr) {
        return adding ? s.AddChainSet(resultStr, e.id, e.name, e.tel, e.address)
                      : s.UpdateChainSetByID(resultStr, e.id, e.name, e.tel, e.address);
    });
    return written ? ChainSave::Written : ChainSave::NotWritten;
}

bool DeleteChain(const QString &id)
{
    return TypedCall(ResultRule::ResultStr,
                     [&](TServerMethods1Client &s, QString &resultStr) { return s.DeleteChainSetByID(resultStr, id); });
}
