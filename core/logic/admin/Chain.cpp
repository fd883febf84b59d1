#include "core/logic/admin/Chain.h"

#include "core/logic/session/Gateway.h"
#include "platform/msg/Msg.h"

ChainEntry ChainEntry::trimmed() const
{
    return {id.trimmed(), name.trimmed(), tel.trimmed(), address.trimmed()};
}

ChainCheck CheckChainEntry(const ChainEntry &entry)
{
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

QString ChainInsertSQL(const ChainEntry &entry)
{
    const ChainEntry e = entry.trimmed();
    return QStringLiteral("insert into ChainSet(id,Chain_Name,Chain_TEL,Chain_Address) values(%1,%2,%3,%4)")
        .arg(QuotedStr(e.id), QuotedStr(e.name), QuotedStr(e.tel), QuotedStr(e.address));
}

QString ChainUpdateSQL(const ChainEntry &entry)
{
    const ChainEntry e = entry.trimmed();
    return QStringLiteral("update ChainSet set Chain_Name=%1,Chain_TEL=%2,Chain_Address=%3 where id=%4")
        .arg(QuotedStr(e.name), QuotedStr(e.tel), QuotedStr(e.address), QuotedStr(e.id));
}

ChainSave SaveChain(const ChainEntry &entry, bool adding)
{
    if (adding) {
        TClientDataSet found;
        if (!Select_SQL(ChainExistsQuery(entry.id), found))
            return ChainSave::NotChecked;
        if (!found.IsEmpty()) {
            Msg::Info(ChainText::NumberUsed);
            return ChainSave::NumberUsed;
        }
    }
    return Exec_SQL(adding ? ChainInsertSQL(entry) : ChainUpdateSQL(entry)) ? ChainSave::Written : ChainSave::NotWritten;
}
