// The till's proxy against the real server's method table: every server method has one
// operation of the proxy and every operation a server method; each operation declares the
// server's parameter kinds (in-out ones as references the answer comes back into), and when
// called against the real server process it sends the method's name and one value of the
// declared kind per parameter, which the server takes without a "no such method" or a
// "wrong number of parameters"; a write goes with a request id.

#include "../support/Relay.h"
#include "../support/ServerProcess.h"

#include "core/logic/session/pCCU.h"
#include "rules/MethodList.h"
#include "server/methods/Methods.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QSet>

#include <algorithm>
#include <functional>
#include <iostream>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

struct Param
{
    ParamKind kind;
    bool inOut;
    bool operator==(const Param &) const = default;
};

template <typename>
constexpr bool NoKind = false;

// The server's kind of a proxy parameter of C++ type T: a non-const reference is in-out.
template <typename T>
constexpr Param paramOf()
{
    using V = std::remove_cvref_t<T>;
    constexpr bool inOut = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<V, QString>)
        return {ParamKind::Text, inOut};
    else if constexpr (std::is_same_v<V, int>)
        return {ParamKind::Int, inOut};
    else if constexpr (std::is_same_v<V, double>)
        return {ParamKind::Dbl, inOut};
    else if constexpr (std::is_same_v<V, bool>)
        return {ParamKind::Bool, inOut};
    else if constexpr (std::is_same_v<V, Currency>)
        return {ParamKind::Cur, inOut};
    else if constexpr (std::is_same_v<V, QDateTime>)
        return {ParamKind::Time, inOut};
    else if constexpr (std::is_same_v<V, QByteArray>)
        return {ParamKind::Packet, inOut};
    else if constexpr (std::is_same_v<V, ByteArrayVariant>)
        return {ParamKind::Bytes, inOut};
    else
        static_assert(NoKind<T>, "a proxy parameter of a type the server has no kind for");
}

// One value of each kind, each telling its kind apart on the wire (a packet and bytes are
// not empty, a time is valid).
template <typename V>
V sample()
{
    if constexpr (std::is_same_v<V, QString>)
        return QString();
    else if constexpr (std::is_same_v<V, int>)
        return 0;
    else if constexpr (std::is_same_v<V, double>)
        return 0.5;
    else if constexpr (std::is_same_v<V, bool>)
        return false;
    else if constexpr (std::is_same_v<V, Currency>)
        return Currency();
    else if constexpr (std::is_same_v<V, QDateTime>)
        return QDateTime(QDate(2024, 5, 20), QTime(10, 0));
    else if constexpr (std::is_same_v<V, QByteArray>)
        return QByteArray("packet");
    else
        return ByteArrayVariant::of("bytes");
}

// A value of the i-th parameter that tells it apart from the others of its kind (a bool
// cannot), and how the proxy sends it.
template <typename V>
V marked(std::size_t i)
{
    if constexpr (std::is_same_v<V, QString>)
        return QStringLiteral("p%1").arg(i);
    else if constexpr (std::is_same_v<V, int>)
        return 1000 + int(i);
    else if constexpr (std::is_same_v<V, double>)
        return double(i) + 0.25;
    else if constexpr (std::is_same_v<V, bool>)
        return true;
    else if constexpr (std::is_same_v<V, Currency>)
        return Currency::fromInt(int64_t(i) + 1);
    else if constexpr (std::is_same_v<V, QDateTime>)
        return QDateTime(QDate(2024, 5, 20), QTime(10, 0)).addSecs(qint64(i));
    else if constexpr (std::is_same_v<V, QByteArray>)
        return QByteArray("packet") + QByteArray::number(qulonglong(i));
    else
        return ByteArrayVariant::of(QByteArray("bytes") + QByteArray::number(qulonglong(i)));
}

template <typename V>
QCborValue markOnWire(std::size_t i)
{
    const V v = marked<V>(i);
    if constexpr (std::is_same_v<V, QString> || std::is_same_v<V, double> || std::is_same_v<V, bool>)
        return QCborValue(v);
    else if constexpr (std::is_same_v<V, int>)
        return QCborValue(qint64(v));
    else if constexpr (std::is_same_v<V, Currency>)
        return RpcValue::fromCurrency(v);
    else if constexpr (std::is_same_v<V, QDateTime>)
        return RpcValue::fromDateTime(v);
    else if constexpr (std::is_same_v<V, QByteArray>)
        return RpcValue::fromPacket(v);
    else
        return RpcValue::fromBytes(v.bytes);
}

bool onWireAs(const QCborValue &v, ParamKind kind)
{
    switch (kind) {
    case ParamKind::Text:
        return v.isString();
    case ParamKind::Int:
        return v.isInteger();
    case ParamKind::Dbl:
        return v.isDouble();
    case ParamKind::Bool:
        return v.isBool();
    case ParamKind::Cur:
        return v.isTag() && v.tag() == QCborTag(QCborKnownTags::Decimal);
    case ParamKind::Time:
        return v.isString() && QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid();
    case ParamKind::Packet:
        return v.isTag() && v.tag() == QCborTag(QCborKnownTags::EncodedCbor);
    case ParamKind::Bytes:
        return v.isByteArray();
    }
    return false;
}

struct Operation
{
    QString name;
    std::vector<Param> params;                          // from the C++ declaration
    std::function<void(TServerMethods1Client &)> call;  // with a sample of each parameter
    // With the i-th C++ parameter marked(i), and what each should be on the wire.
    std::function<void(TServerMethods1Client &)> callMarked;
    std::vector<QCborValue> marks;
};

template <typename R, typename... A, std::size_t... I>
Operation operation(const char *name, R (TServerMethods1Client::*method)(A...), std::index_sequence<I...>)
{
    return {QString::fromLatin1(name), {paramOf<A>()...},
            [method](TServerMethods1Client &proxy) {
                std::tuple<std::remove_cvref_t<A>...> values{sample<std::remove_cvref_t<A>>()...};
                std::apply([&](auto &...v) { (proxy.*method)(v...); }, values);
            },
            [method](TServerMethods1Client &proxy) {
                std::tuple<std::remove_cvref_t<A>...> values{marked<std::remove_cvref_t<A>>(I)...};
                std::apply([&](auto &...v) { (proxy.*method)(v...); }, values);
            },
            {markOnWire<std::remove_cvref_t<A>>(I)...}};
}

template <typename R, typename... A>
Operation operation(const char *name, R (TServerMethods1Client::*method)(A...))
{
    return operation(name, method, std::index_sequence_for<A...>{});
}

#define OPERATION(name) operation(#name, &TServerMethods1Client::name)

// The proxy's operations by name; their parameters come from their declarations. A name
// that is not an operation does not compile, and the first test holds the list against the
// server's methods, so a method added on one side only fails here.
const std::vector<Operation> &proxyOperations()
{
    static const std::vector<Operation> ops = {
        OPERATION(EchoString),          OPERATION(ReverseString),         OPERATION(Exe_SQL),
        OPERATION(GetSearchData),       OPERATION(czydl),                 OPERATION(GetSignOnToken),
        OPERATION(ResumeSignOn),        OPERATION(Update_Dqhy),           OPERATION(Update_Data),
        OPERATION(Delete_Log_Work),
        OPERATION(AddOperator),         OPERATION(UpdateOperatorByID),    OPERATION(DeleteOperatorByID),
        OPERATION(ChangePassword),      OPERATION(CheckPassword),         OPERATION(ClearDatabase),
        OPERATION(Update_Image),        OPERATION(Update_Member_PC),      OPERATION(Select_wxSelectUser),
        OPERATION(DeleteMemberByID),    OPERATION(AddRebate_Card),        OPERATION(UpdateRebate_CardByID),
        OPERATION(AddBank_Card),        OPERATION(UpdateBank_CardByID),   OPERATION(AddDegree_Card),
        OPERATION(UpdateDeGree_Card),   OPERATION(Update_Member_Money_PC), OPERATION(ChangeCardNo),
        OPERATION(UpdateMemberIntegral), OPERATION(Transfer),             OPERATION(Delete_Consume),
        OPERATION(Delete_Exchange),     OPERATION(SaveCountConsume),      OPERATION(SaveExchange),
        OPERATION(SaveConsume),         OPERATION(SaveReturn),            OPERATION(Save_Gd),
        OPERATION(AddGood_Unit),        OPERATION(Update_Good_Sort),      OPERATION(Update_Good),
        OPERATION(Update_Sptj),         OPERATION(Update_Good_Cgjh),      OPERATION(Update_Good_Cgth),
        OPERATION(CheckMemberPass),     OPERATION(Import_WxUser),         OPERATION(CashierMember),
        OPERATION(DeleteRebate_CardByID), OPERATION(DeleteBank_CardByID), OPERATION(DeleteDegree_CardByID),
        OPERATION(UpdateRebate_CardJfje), OPERATION(AddChainSet),         OPERATION(UpdateChainSetByID),
        OPERATION(DeleteChainSetByID),
        OPERATION(Update_Sys_Setup),    OPERATION(Update_Everyday),       OPERATION(Update_Integral),
        OPERATION(Update_SMS_SYS),
    };
    return ops;
}

// The frames in `bytes` (each a 4-byte big-endian length and one CBOR value).
QList<QCborValue> frames(const QByteArray &bytes)
{
    QList<QCborValue> out;
    qsizetype at = 0;
    while (bytes.size() - at >= 4) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const qsizetype length = qsizetype(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
        if (bytes.size() - at - 4 < length)
            break;
        out.append(QCborValue::fromCbor(bytes.mid(at + 4, length)));
        at += 4 + length;
    }
    return out;
}

} // namespace

TEST(ProxyAndMethodTable, EveryServerMethodHasOneOperationAndNoOther)
{
    QSet<QString> proxy;
    for (const Operation &op : proxyOperations()) {
        EXPECT_FALSE(proxy.contains(op.name)) << "listed twice: " << op.name.toStdString();
        proxy.insert(op.name);
    }
    const QStringList names = MethodTable::instance().names();
    const QSet<QString> server(names.begin(), names.end());
    for (const QString &name : server - proxy)
        ADD_FAILURE() << "the proxy has no operation for the server's method " << name.toStdString();
    for (const QString &name : proxy - server)
        ADD_FAILURE() << "the server has no method for the proxy's operation " << name.toStdString();
}

TEST(ProxyAndMethodTable, EachOperationDeclaresTheServersParameterKinds)
{
    for (const Operation &op : proxyOperations()) {
        SCOPED_TRACE(op.name.toStdString());
        const MethodSignature *sig = MethodTable::instance().signature(op.name);
        if (!sig)
            continue;   // named by the test above
        std::vector<Param> server;
        for (const ParamSignature &p : sig->params)
            server.push_back({p.kind, p.inOut});
        EXPECT_EQ(op.params.size(), server.size());
        for (size_t i = 0; i < std::min(server.size(), op.params.size()); ++i) {
            EXPECT_EQ(int(op.params[i].kind), int(server[i].kind)) << "parameter " << sig->params[i].name.toStdString();
            EXPECT_EQ(op.params[i].inOut, server[i].inOut) << "parameter " << sig->params[i].name.toStdString();
        }
    }
}

TEST(ProxyAndMethodTable, EachOperationCallsItsMethodOnTheRealServer)
{
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Relay relay(server.port(), Relay::Sight::Plain);   // to read the frames
    Rpc::Client connection;
    connection.open(QStringLiteral("127.0.0.1"), relay.port(), QStringLiteral("qzorin-proxy-test"), ServerProcess::password());
    TServerMethods1Client proxy(connection);
    RequestIds ids;
    ids.setClient(QStringLiteral("qzorin-proxy-test"));
    proxy.SetRequestIds(&ids);
    relay.setRecording(true);

    QStringList notYetServed;
    for (const Operation &op : proxyOperations()) {
        SCOPED_TRACE(op.name.toStdString());
        const qsizetype before = relay.tillBytes().size();
        ids.beginCall();
        QString refusal;
        try {
            op.call(proxy);
        } catch (const Rpc::RemoteError &e) {
            refusal = e.message();   // the method ran and raised, or the server refused the call
        } catch (const Rpc::RpcError &e) {
            FAIL() << "the connection failed: " << e.message().toStdString();
        }
        EXPECT_FALSE(refusal.startsWith(QStringLiteral("服务器没有方法"))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("个参数，收到"))) << refusal.toStdString();
        if (refusal.startsWith(QStringLiteral("服务器暂不支持方法")))
            notYetServed << op.name;

        // What went over the wire: [seq, "TServerMethods1.<name>", [params], ...].
        const QList<QCborValue> sent = frames(relay.tillBytes().mid(before));
        if (sent.size() != 1) {
            ADD_FAILURE() << "frames sent: " << sent.size();
            continue;
        }
        const QCborArray frame = sent[0].toArray();
        EXPECT_EQ(frame.at(1).toString(), QStringLiteral("TServerMethods1.") + op.name);
        const QCborArray params = frame.at(2).toArray();
        EXPECT_EQ(params.size(), qsizetype(op.params.size()));
        for (qsizetype i = 0; i < std::min(params.size(), qsizetype(op.params.size())); ++i)
            EXPECT_TRUE(onWireAs(params.at(i), op.params[size_t(i)].kind)) << "parameter " << i;
        // Without its id a write tried again after a lost answer would be done twice.
        const MethodSignature *sig = MethodTable::instance().signature(op.name);
        if (sig && sig->write) {
            EXPECT_FALSE(frame.at(3).toMap().value(QStringLiteral("rid")).toString().isEmpty())
                << "a write without a request id";
        }
    }
    // Declared for the till but not served yet: shown, not a failure.
    if (!notYetServed.isEmpty())
        std::cout << "not served yet: " << notYetServed.join(QStringLiteral(", ")).toStdString() << '\n';
}

// The server's table is the shared list, row for row: the same methods, each with the same
// parameters by name, kind and in-out, in the same order, and a handler for each.
TEST(ProxyAndMethodTable, TheServersTableIsTheSharedList)
{
    const MethodTable &t = MethodTable::instance();
    QSet<QString> listed;
    for (const MethodList::Method *m : MethodList::All) {
        const QString name = QString::fromLatin1(m->name.data(), qsizetype(m->name.size()));
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(listed.contains(name)) << "listed twice";
        listed.insert(name);
        const MethodSignature *sig = t.signature(name);
        ASSERT_NE(sig, nullptr);
        EXPECT_NE(t.handler(name), nullptr);
        EXPECT_EQ(sig->write, m->write());
        EXPECT_EQ(sig->textResult, m->answer == MethodList::Answer::Text);
        ASSERT_EQ(sig->params.size(), m->params.size());
        for (std::size_t i = 0; i < m->params.size(); ++i) {
            EXPECT_EQ(sig->params[i].name.toStdString(), std::string(m->params[i].name)) << "parameter " << i;
            EXPECT_EQ(int(sig->params[i].kind), int(m->params[i].kind)) << "parameter " << i;
            EXPECT_EQ(sig->params[i].inOut, m->params[i].inOut) << "parameter " << i;
        }
    }
    const QStringList names = t.names();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), listed);
}

// Each operation of the till's proxy sends each of its C++ parameters where the server's row
// has that parameter's name: the value the server's handler reads as "Axj" is the till's
// cash, not its card amount, although both are doubles. Sent to the real server (which
// refuses them, no one being signed on) and read off the wire.
TEST(ProxyAndMethodTable, EachOperationPutsEachParameterWhereTheServersRowNamesIt)
{
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Relay relay(server.port(), Relay::Sight::Plain);
    Rpc::Client connection;
    connection.open(QStringLiteral("127.0.0.1"), relay.port(), QStringLiteral("qzorin-proxy-test"), ServerProcess::password());
    TServerMethods1Client proxy(connection);
    relay.setRecording(true);
    for (const Operation &op : proxyOperations()) {
        SCOPED_TRACE(op.name.toStdString());
        const MethodSignature *sig = MethodTable::instance().signature(op.name);
        ASSERT_NE(sig, nullptr);
        const qsizetype before = relay.tillBytes().size();
        try {
            op.callMarked(proxy);
        } catch (const Rpc::RemoteError &) {
            // refused or failed on the server: what was sent is what counts
        } catch (const Rpc::RpcError &e) {
            FAIL() << "the connection failed: " << e.message().toStdString();
        }
        const QList<QCborValue> sent = frames(relay.tillBytes().mid(before));
        ASSERT_EQ(sent.size(), 1);
        const QCborArray params = sent[0].toArray().at(2).toArray();
        ASSERT_EQ(params.size(), qsizetype(op.marks.size()));
        for (qsizetype i = 0; i < params.size(); ++i)
            EXPECT_EQ(params.at(i), op.marks[size_t(i)]) << "the proxy's parameter " << i << " is not sent as the server's "
                                                         << sig->params[size_t(i)].name.toStdString();
    }
}
