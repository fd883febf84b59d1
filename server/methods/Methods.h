#pragma once
// The method table of TServerMethods1: one row for each method the till calls. The row takes
// the method's name and parameters from the list the till's proxy is made from
// (rules/MethodList.h) and adds how it runs against the store, who may call it and its
// handler; the dispatch, the rights check and the sign-on rule all read it. Every method that
// changes data runs in one transaction of the store, opened around it by the table, so that
// none can forget it (only the password checks open their own: see MethodWork). A handler
// reads its parameters by name (arg<"ACzy">(p)), never by position.

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "platform/text/AmountLimits.h"
#include "platform/text/Currency.h"
#include "rules/MethodList.h"
#include "rules/Names.h"
#include "rules/Rights.h"
#include "server/store/Store.h"
#include "server/store/StorePool.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using ParamKind = MethodList::Kind;

class PasswordTurn;

struct ParamSignature
{
    ParamKind kind;
    bool inOut = false;
    QString name;
};

// How a method runs against the store.
enum class MethodWork {
    Change,           // in one transaction, committed when it succeeds (see inOneTransaction)
    Read,             // only reads: no transaction
    OwnTransaction,   // opens its own: a password check comes before the write lock
};

// Who may call a method; checked before it runs (see MethodRights.h).
struct MethodRight
{
    enum class Who {
        BeforeSignOn,   // any connection, before its operator has signed on too
        SignedOn,       // a signed-on operator; no flag is needed
        OwnCheck,       // a signed-on operator; the method checks a right itself, with answers of its own
        AnyFlag,        // a signed-on operator who holds one of the flags
    };
    Who who = Who::SignedOn;
    std::vector<Rights::Flag> flags{};

    static MethodRight beforeSignOn() { return {Who::BeforeSignOn}; }
    static MethodRight signedOn() { return {Who::SignedOn}; }
    static MethodRight ownCheck() { return {Who::OwnCheck}; }
    static MethodRight anyOf(std::initializer_list<Rights::Flag> flags) { return {Who::AnyFlag, flags}; }
};

struct MethodSignature
{
    QString name;
    std::vector<ParamSignature> params;
    bool textResult = false;     // EchoString and ReverseString answer text
    // A write: when the till sends a request id, the answer is kept with it in the write's
    // own transaction, and a repeat of that id gets the kept answer without a second run.
    bool write = false;
    MethodWork work = MethodWork::Change;
    bool hasResultStr() const { return !params.empty() && params[0].inOut && params[0].name == QLatin1String("Result_Str"); }
    MethodRight right{};
};

// What the server's settings let one call carry (section [server] of its settings file).
struct MethodLimits
{
    AmountLimits amounts;        // max_price, max_quantity, max_tender, max_topup
    int maxBillLines = 2000;     // max_bill_lines: goods lines of one bill, ordinary and timed
    // The pause before the next till SQL statement from a peer (an operator on an address)
    // whose statements ran into their time limit: sql_limit_pause_ms after the first in a row, doubling up to
    // sql_limit_pause_max_ms, so that a runaway is not sent again at full speed.
    qint64 sqlLimitPauseMs = 1000;
    qint64 sqlLimitPauseMaxMs = 60000;
    // max_packet_lines: rows of any one data packet a write takes (bills keep max_bill_lines),
    // checked before its transaction opens.
    int maxPacketLines = 20000;
    // write_seconds: the longest a method's write transaction stays open; past it the write
    // is rolled back whole and refused, so that no call holds every other till's writes.
    int writeSeconds = 10;
};

// What a method may know about the connection that called it.
struct ServerContext
{
    Store &store;
    QString clientId;            // the session user (the till's id for this start)
    QString operatorName;        // set by a good sign-on on this connection
    QString signOnToken;         // issued by the last good czydl, until the till has taken it
    MethodLimits limits{};
    QString peerAddress;         // where the connection comes from, without the port
    // Waits on the connection's own thread until the time; false when the call is
    // interrupted meanwhile (the peer hung up, the server stops).
    std::function<bool(std::chrono::steady_clock::time_point)> waitUntil;
    // The signed-on operator's Users row, and its U_Pass as it was when it signed on: the
    // connection holds as long as the row is there with that password (see OperatorsMoved).
    QString operatorId{};
    QString operatorStamp{};
    // Set by a method that deleted an operator, renamed one or changed a password: once it is
    // done, every connection looks at its operator's row again before its next call.
    bool operatorsChanged = false;
    // What a money method read after its change, inside its transaction, for the receipt and
    // the SMS (see MemberFigures.h); answered to a till that asks, dropped with a refusal.
    QCborMap answerExtra{};
    // Set for a call whose thread serves other connections too (before sign-on): a password
    // check that has to wait defers the call (Rpc::CallLater) instead; this runs it again.
    std::function<void()> wake{};
    // The call's password check and its place in line, kept while the call is deferred.
    std::shared_ptr<PasswordTurn> passwordTurn{};
    // The earliest time the call may be answered: a wrong password's answer waits out its pause.
    std::chrono::steady_clock::time_point answerNotBefore{};
};

using MethodHandler = std::function<QCborValue(ServerContext &, QCborArray &)>;

// A handler's view of its call's parameters, made from its method's row: it reads each by
// its name with arg<"Name">(p) (rawArg for the value as it came) and answers an in-out one
// with setArg<"Name">(p, value). There is no way to a parameter by its position, and a name
// that is not in the row, a kind that is not the row's or an answer into a parameter that is
// not in-out does not compile.
template <const MethodList::Method &M>
class MethodArgs
{
public:
    explicit MethodArgs(QCborArray &params) : m_params(params) {}
    MethodArgs(const MethodArgs &) = delete;
    MethodArgs &operator=(const MethodArgs &) = delete;

private:
    friend struct MethodArgAccess;
    QCborArray &m_params;
};

// For the functions below only.
struct MethodArgAccess
{
    template <const MethodList::Method &M, MethodList::ParamName N>
    static QCborValue get(const MethodArgs<M> &a)
    {
        return a.m_params.at(qsizetype(MethodList::At<M, N>));
    }
    template <const MethodList::Method &M, MethodList::ParamName N>
    static void put(MethodArgs<M> &a, const QCborValue &v)
    {
        static_assert(M.params[MethodList::At<M, N>].inOut, "only an in-out parameter takes an answer");
        a.m_params[qsizetype(MethodList::At<M, N>)] = v;
    }
};

// The parameter as its row's kind reads it: Text a QString, Int a qint64, Dbl a double,
// Bool, Cur a Currency, Time a QDateTime, Packet and Bytes a QByteArray (RpcValue's readers).
template <MethodList::ParamName N, const MethodList::Method &M>
auto arg(const MethodArgs<M> &p)
{
    const QCborValue v = MethodArgAccess::get<M, N>(p);
    constexpr ParamKind kind = M.params[MethodList::At<M, N>].kind;
    if constexpr (kind == ParamKind::Text)
        return RpcValue::toText(v);
    else if constexpr (kind == ParamKind::Int)
        return qint64(RpcValue::toInt(v));
    else if constexpr (kind == ParamKind::Dbl)
        return RpcValue::toDouble(v);
    else if constexpr (kind == ParamKind::Bool)
        return RpcValue::toBool(v);
    else if constexpr (kind == ParamKind::Cur)
        return RpcValue::toCurrency(v);
    else if constexpr (kind == ParamKind::Time)
        return RpcValue::toDateTime(v);
    else if constexpr (kind == ParamKind::Packet)
        return RpcValue::toPacket(v);
    else
        return RpcValue::toBytes(v);
}

template <MethodList::ParamName N, const MethodList::Method &M>
QCborValue rawArg(const MethodArgs<M> &p)
{
    return MethodArgAccess::get<M, N>(p);
}

template <MethodList::ParamName N, const MethodList::Method &M>
void setArg(MethodArgs<M> &p, const QCborValue &v)
{
    MethodArgAccess::put<M, N>(p, v);
}

class MethodTable
{
public:
    static const MethodTable &instance();

    const MethodSignature *signature(const QString &name) const;
    const MethodHandler *handler(const QString &name) const;
    QStringList names() const;

    // The row of method M, made once when the table is built: how it runs, who may call it,
    // and its handler, called as h(ServerContext &, MethodArgs<M> &). A method that changes
    // data gets its transaction here.
    template <const MethodList::Method &M, typename H>
    void add(MethodWork work, MethodRight right, H h)
    {
        install(M.name, work, std::move(right), [h = std::move(h)](ServerContext &ctx, QCborArray &params) -> QCborValue {
            MethodArgs<M> p(params);
            return h(ctx, p);
        });
    }

private:
    MethodTable();
    void install(std::string_view name, MethodWork work, MethodRight right, MethodHandler h);
    QHash<QString, MethodSignature> m_specs;
    QHash<QString, MethodHandler> m_handlers;
};

// One connection's session and its context. Until its operator signs on, each call borrows a
// store of the shared pool (what a connection may do then is small: see refuseBeforeSignOn);
// from the first call after the sign-on it has a store connection of its own, on the file of
// the pool.
class ServerSession : public Rpc::Session
{
public:
    ServerSession(std::shared_ptr<StorePool> stores, const QString &clientId, const MethodLimits &limits = {});
    ~ServerSession() override;
    // A call that has to wait where it may not (info.wake) is deferred: while its password
    // check waits for its turn, and while its answer waits for its time, which is kept here.
    QCborValue call(const QString &method, QCborArray &params, const Rpc::CallInfo &info) override;
    void interrupt() override;
    bool signedOn() const override { return m_ctx && !m_ctx->operatorName.isEmpty(); }
    QCborMap answerExtra() override { return m_ctx ? std::exchange(m_ctx->answerExtra, QCborMap()) : QCborMap(); }

private:
    class StoreTurn;
    struct HeldAnswer
    {
        QCborArray params;
        QCborValue result;
        QCborMap extra;
        std::chrono::steady_clock::time_point at;
    };
    QCborValue callOnStore(const QString &method, QCborArray &params, const Rpc::CallInfo &info);
    // The context from now on works on `store`, keeping what the session knows.
    void bindStore(Store &store);
    Store &store() { return m_ctx->store; }

    // Throws "请先登录操作员！" for a method this connection may not call yet.
    void refuseBeforeSignOn(const MethodSignature &sig) const;
    // When an operator was deleted, renamed or given another password since this connection
    // last looked: its own operator again, by the row. One that is gone or has another
    // password signs the connection off: from this call on it may do only what a connection
    // before its sign-on may, and is refused the rest with "请先登录操作员！".
    void followOperator();
    // The growing pause before till SQL from a peer whose statements ran into their limit.
    void pauseAfterTimeLimits();
    QString peerKey() const;
    QCborValue rememberedCall(const QString &method, const MethodSignature &sig, const MethodHandler &h,
                              QCborArray &params, const QString &requestId);

    std::shared_ptr<StorePool> m_stores;
    std::unique_ptr<Store> m_own;     // opened at the first call after the sign-on
    QString m_clientId;
    MethodLimits m_limits;
    std::optional<ServerContext> m_ctx;   // on the store of the call (kept between calls)
    std::optional<HeldAnswer> m_held;     // of the deferred call, until its time
    std::mutex m_storeMutex;
    Store *m_running = nullptr;       // the store of the call that runs, for interrupt()
    quint64 m_operatorsSeen = 0;      // the count of operator changes this connection has followed
    std::atomic<bool> m_interrupted{false};
    std::mutex m_waitMutex;
    std::condition_variable m_wake;   // an interrupt ends a wait (ServerContext::waitUntil)
};

// Refuses a write whose data packets carry more rows than max_packet_lines, before anything
// is opened or written: with Result_Str its answer is 1 and the reason (params[0] is set, true
// is returned); otherwise the reason is thrown as a PlatformError. False when the packets fit.
bool refuseOversizedPackets(const MethodSignature &sig, QCborArray &params, const MethodLimits &limits);

// Whether a method's answer is a refusal: with Result_Str a result other than 0, without it
// a negative result or false. A refusal writes nothing, and its answer is not kept.
bool isRefusal(const MethodSignature &sig, const QCborValue &result);

// The whole work of a method in one transaction of the store, begun at its first statement
// (what it does before, such as hashing a password, holds up no other till's writes):
// committed when the method succeeded; rolled back when it refused (isRefusal) or failed
// with an error. A commit that fails is the method's failure: with Result_Str its reason
// and 1, otherwise the error.
MethodHandler inOneTransaction(const MethodSignature &sig, MethodHandler h);

// Runs the body of a method that has Result_Str: 0 when done, otherwise 1 with the reason
// in Result_Str.
template <const MethodList::Method &M, typename F>
QCborValue withResultStr(MethodArgs<M> &p, F &&body)
{
    try {
        body();
        setArg<"Result_Str">(p, QString());
        return 0;
    } catch (const StoreError &e) {
        setArg<"Result_Str">(p, e.message());
        return 1;
    } catch (const PlatformError &e) {
        setArg<"Result_Str">(p, e.message());
        return 1;
    }
}

// Domain files register their handlers here (called once when the table is built).
void registerGenericMethods(MethodTable &t);
void registerSessionMethods(MethodTable &t);   // daily member update
void registerLoginMethods(MethodTable &t);     // operator sign-on and its token
void registerImageMethods(MethodTable &t);     // member photo
void registerOperatorMethods(MethodTable &t);  // operators and their permissions
void registerMaintenanceMethods(MethodTable &t); // clearing and upgrading the database
void registerSaleMethods(MethodTable &t);       // sales, returns and hung bills
void registerMemberPassMethods(MethodTable &t); // the member password check
void registerCardMethods(MethodTable &t);       // the three kinds of card type
void registerChainMethods(MethodTable &t);      // the branches
void registerMemberListMethods(MethodTable &t); // deleting a member
void registerMemberMethods(MethodTable &t);     // the member record and its sub cards
void registerBillMethods(MethodTable &t);       // deleting bills and points exchanges
void registerGoodsMethods(MethodTable &t);      // goods, categories, units and level prices
void registerStockMethods(MethodTable &t);      // purchases and returns to suppliers
void registerTopUpMethods(MethodTable &t);      // top-ups of stored value and uses
void registerMemberChangeMethods(MethodTable &t); // transfer, card change, manual points
void registerCountExchangeMethods(MethodTable &t); // count-card uses and points exchanges
void registerCashierLookupMethods(MethodTable &t); // the cashier's member lookup in one call
void registerSettingsMethods(MethodTable &t);   // the settings windows' saves

// One row of the operation log, written inside the caller's transaction. An empty operator
// (a call made before any sign-on) is logged as "系统".
void LogWork(ServerContext &ctx, const QString &content);

// The branch of the operator signed on on this connection (C_Name of its Users row).
QString OperatorBranch(ServerContext &ctx);

// The points and the uses a member holds are read by the tills as 32-bit numbers: every write
// that adds to M_Integral or M_Degree keeps the result at or below this, in the condition of
// its update, so that no figure a till reads ever wraps.
inline constexpr qint64 MaxPointsOrUses = std::numeric_limits<qint32>::max();

// Whether a member's card may be spent from (stored value, points, uses) by the server's date:
// not when it is disabled (M_State not 0), nor when its expiry date End_Data ("yyyy-mm-dd")
// lies before today. The daily member update disables such a card at the first start of a
// till each day; until then it is as good as disabled. A card that expires today is good
// today; the walk-in member never expires (the daily update leaves it alone).
enum class CardState { Usable, Disabled, Expired };
CardState CardStateOf(const QString &memberId, int mState, const QString &endData);
// Why a card may not be spent, for the server's log and the methods that answer with a text.
QString CardStateText(CardState state);

// How long a sign-on token lets a till that reconnects stay signed on (24 h unless set).
void SetSignOnLifetime(qint64 seconds);
qint64 SignOnLifetime();
// Inside the caller's transaction: a new token of this till for the operator signed on on
// this connection, in place of the till's tokens before; it waits in ctx.signOnToken until
// the till takes it (GetSignOnToken).
void IssueSignOnToken(ServerContext &ctx);
// Inside the caller's transaction: every token of the operator's row goes (the operator is
// deleted, or its password changed), and the other connections look at their operators again.
void ForgetSignOns(ServerContext &ctx, const QString &operatorId);

// A new bill number: the time "yyyyMMddhhmmss" and a six-digit running number within that
// second (20 characters). Call it inside the write transaction that inserts the bill.
QString newConsumeId(ServerContext &ctx, const QDateTime &now);

// What a bill does to its member beyond the balances, for the savers and for deleting a bill,
// inside the caller's transaction:
// - AutoUp: the member is raised to the level whose range holds his accumulated consumption
//   (the highest start when ranges overlap) when that range starts above the one of his own
//   level. A level is never lowered this way: a small sale, a return or a deleted bill leaves
//   a level given by hand, or reached earlier, as it is;
// - the introducer's point for each multiple of Integral.Introducer that the member's earned
//   points (Intro_Integral `before`, changed by `earned`) pass, taken back (at most what the
//   introducer holds) when they fall back under one; an M_Integral row with `note` for each
//   change. Returns the introducer's change.
void FollowLevel(ServerContext &ctx, const QString &memberId);
qint64 CreditIntroducer(ServerContext &ctx, const QString &introducer, qint64 before, qint64 earned, const QString &time,
                        const QString &note);

// Moves the stock of goods `gId` by `change` (negative: out of stock), on the current row and
// rounded to four decimals as every stock figure is, so that 0.3 less three times 0.1 is 0.
// Unless `mayGoBelowZero`, a change that would leave the stock below 0 is refused: false, and
// nothing changed. False too when the goods are not there. Every writer of stock uses it.
bool MoveStock(Store &s, const QString &gId, Currency change, bool mayGoBelowZero);

// The walk-in member of the built-in rows: the sales without a card are his, and no change
// of card, transfer or deletion may touch him.
inline const QString WalkIn = QString::fromUtf16(Names::WalkInMember);

// A member without a discount level: an empty C_R_Name, or "无", which the tills show for
// none. Any other name must be a Rebate_Card row, or nothing may be priced by it.
inline bool IsNoLevel(const QString &level)
{
    const QString l = level.trimmed();
    return l.isEmpty() || l == QStringLiteral("无");
}

// Thrown inside a method body and turned into the method's answer by the file's own runner:
// result is the method's number for it, detail the text it answers with (Result_Str) or,
// for a method that answers with a number alone, what its log line says.
struct Refusal
{
    explicit Refusal(int result, QString detail = {}) : result(result), detail(std::move(detail)) {}
    int result;
    QString detail;
};

// The text when it fits the `width` bytes (GBK) of its column; otherwise throws
// Refusal(tooWide) whose detail names the field ("备注超过200个字节") when `what` is given,
// else is the text itself.
QString checkedText(const QString &value, int width, int tooWide, const QString &what = {});
