// The session probe and the two methods that run the till's SQL text.

#include "platform/rpc/Values.h"
#include "server/methods/MethodRights.h"
#include "server/methods/Methods.h"

#include <algorithm>

void registerGenericMethods(MethodTable &t)
{
    using W = MethodWork;
    using R = MethodRight;
    t.add<MethodList::EchoString>(W::Read, R::beforeSignOn(), [](ServerContext &, auto &p) -> QCborValue {
        return arg<"Value">(p);
    });
    t.add<MethodList::ReverseString>(W::Read, R::beforeSignOn(), [](ServerContext &, auto &p) -> QCborValue {
        QString s = arg<"Value">(p);
        std::reverse(s.begin(), s.end());
        return s;
    });
    // Before the sign-on the store lets only the settings and the operator list through.
    t.add<MethodList::GetSearchData>(W::Read, R::beforeSignOn(), [](ServerContext &c, auto &p) -> QCborValue {
        const QString sql = arg<"SqlStr">(p);
        const Store::TillStage stage = c.operatorName.isEmpty() ? Store::TillStage::BeforeSignOn : Store::TillStage::SignedOn;
        return withResultStr(p, [&] { setArg<"V1">(p, RpcValue::fromPacket(c.store.clientQuery(sql, stage))); });
    });
    // The store decides what the SQL text may write (tillWriteRight).
    t.add<MethodList::Exe_SQL>(W::Change, R::ownCheck(), [](ServerContext &c, auto &p) -> QCborValue {
        const QString sql = arg<"SqlStr">(p);
        return withResultStr(p, [&] { c.store.clientExec(sql, tillWriteRight(c)); });
    });
}
