// The session probe and the two methods that run the till's SQL text.

#include "platform/rpc/Values.h"
#include "server/methods/MethodRights.h"
#include "server/methods/Methods.h"

#include <algorithm>

void registerGenericMethods(MethodTable &t)
{
    t.implement(QStringLiteral("EchoString"), [](ServerContext &, QCborArray &p) -> QCborValue {
        return RpcValue::toText(p[0]);
    });
    t.implement(QStringLiteral("ReverseString"), [](ServerContext &, QCborArray &p) -> QCborValue {
        QString s = RpcValue::toText(p[0]);
        std::reverse(s.begin(), s.end());
        return s;
    });
    t.implement(QStringLiteral("GetSearchData"), [](ServerContext &c, QCborArray &p) -> QCborValue {
        const QString sql = RpcValue::toText(p[1]);
        const Store::TillStage stage = c.operatorName.isEmpty() ? Store::TillStage::BeforeSignOn : Store::TillStage::SignedOn;
        return withResultStr(p, [&] { p[2] = RpcValue::fromPacket(c.store.clientQuery(sql, stage)); });
    });
    t.implement(QStringLiteral("Exe_SQL"), [](ServerContext &c, QCborArray &p) -> QCborValue {
        const QString sql = RpcValue::toText(p[1]);
        return withResultStr(p, [&] { c.store.clientExec(sql, tillWriteRight(c)); });
    });
}
