#pragma once
// TServerMethods1Client: the proxy of the server's methods, one operation per method the
// program calls. Each parameter goes where the method's row of rules/MethodList.h puts its
// name, the server's table being made from the same rows; in-out parameters come back into
// the caller's variables. Transport errors and server exceptions are not caught
// here: they reach the caller as PlatformError (Rpc::RpcError / Rpc::RemoteError).
// A proxy is valid only for the connection it was made on.

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "rules/MethodList.h"

#include <QByteArray>
#include <QCborMap>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <type_traits>

// The request ids of the till's writes. Every write carries an id of its own ("qzorin-…-n")
// that the server keeps with its answer, so that a write made again with the same id is
// answered with the first result and not done twice. The same id is used again
//  - when a typed call is made again after a reconnect (the writes it makes, in order), and
//  - for the next write with the same method and parameters after one whose outcome is
//    unknown (the connection failed or the answer did not come in time): the user's second
//    try of what seemed to fail. Any other write answered on that thread ends that (the
//    birthday worker's writes leave the user's pending one alone).
// Used under the session lock only; it outlives the proxies.
class RequestIds
{
public:
    void setClient(const QString &clientId);    // a new start: ids begin again
    void beginCall();                           // a typed call starts
    void beginRepeat();                         // the same typed call again, after a reconnect
    QString idFor(const QString &method, const QCborArray &params);
    void answered();                            // a write got its answer
    void outcomeUnknown(const QString &id);

private:
    struct Entry
    {
        QString method;
        QByteArray params;   // digest
        QString id;
        Qt::HANDLE thread;
        bool same(const Entry &o) const { return method == o.method && params == o.params && thread == o.thread; }
    };
    QString m_client;
    quint64 m_counter = 0;
    QList<Entry> m_thisCall;
    QList<Entry> m_previousTry;
    qsizetype m_replayed = 0;
    std::optional<Entry> m_unknown;
};

// While one lives on a thread, calls made there may take as long as a report: the report
// windows hold one around their queries.
class ReportCalls
{
public:
    ReportCalls();
    ~ReportCalls();
    ReportCalls(const ReportCalls &) = delete;
    ReportCalls &operator=(const ReportCalls &) = delete;
    static bool active();
};

// A byte array, or "empty" (no bytes at all, which clears a stored picture).
struct ByteArrayVariant
{
    QByteArray bytes;
    bool empty = true;
    static ByteArrayVariant of(const QByteArray &b) { return {b, false}; }
};

class TServerMethods1Client
{
public:
    explicit TServerMethods1Client(Rpc::Client &connection);
    TServerMethods1Client(Rpc::Client &connection, bool instanceOwner);
    ~TServerMethods1Client();
    TServerMethods1Client(const TServerMethods1Client &) = delete;
    TServerMethods1Client &operator=(const TServerMethods1Client &) = delete;

    // How long a call waits for its answer (milliseconds): lookups and writes, and the long
    // ones (the report scope above, clearing and upgrading the database). And where the
    // request ids of the writes come from (none: writes carry no id).
    void SetTimeouts(int callMs, int longCallMs);
    void SetRequestIds(RequestIds *ids) { m_ids = ids; }
    // What the last money method's answer carried beside its parameters: the figures it read
    // after its change (see AnsweredFigures); empty after any other call, a refusal, or from a
    // server that sends none.
    const QCborMap &LastFigures() const { return m_extra; }
    // Calls sent to a server by every proxy of this process (for the counts of round trips).
    static quint64 CallsMade();

    QString EchoString(const QString &Value);
    QString ReverseString(const QString &Value);
    int Exe_SQL(QString &Result_Str, const QString &SqlStr);
    int GetSearchData(QString &Result_Str, const QString &SqlStr, QByteArray &V1);
    int czydl(QString &Result_Str, const QString &U_Name, const QString &AppID, int Client_Ver, const QString &APassword);
    // The sign-on token of this connection's last good czydl (0), once; kept in memory only.
    int GetSignOnToken(QString &Token);
    // Signs this connection on again as the operator of the token: 0 done.
    int ResumeSignOn(QString &Result_Str, const QString &Token);
    int Update_Dqhy(QString &Result_Str);
    int Update_Data(QString &Result_Str);
    // Empties the operation log; the server leaves the row that says who did it. 0 done.
    int Delete_Log_Work(QString &Result_Str);
    int AddOperator(const QString &AID, const QString &AName, const QString &APassword, const QString &APowerC, const QString &APowerM, const QString &APowerR, const QString &APowerP, const QString &APowerS, const QString &Chain_ID, const QString &Chain_Name);
    int UpdateOperatorByID(const QString &AID, const QString &AName, const QString &APassword, const QString &APowerC, const QString &APowerM, const QString &APowerR, const QString &APowerP, const QString &APowerS, const QString &Chain_ID, const QString &Chain_Name);
    int DeleteOperatorByID(const QString &AID);
    int ChangePassword(QString &Result_Str, const QString &AOldPassword, const QString &ANewPassword);
    int CheckPassword(QString &Result_Str, const QString &APassword);
    // 0 when APass is the member's password, 1 when not (answered after a pause), 2 no such member.
    int CheckMemberPass(QString &Result_Str, const QString &M_id, const QString &APass);
    int ClearDatabase(int A1, const QString &AbDatetime, const QString &AeDatetime, const QString &ACzy);
    int Update_Image(QString &Result_Str, const QString &M_id, const ByteArrayVariant &v1);
    int Update_Member_PC(QString &Result_Str, const QByteArray &Hyxx);
    int Select_wxSelectUser(QString &Result_Str, const QString &str, int wxSelect, QByteArray &v0);
    // Adds the WeChat followers of the packet (OpenID, NickName, Address) or replaces their
    // nickname and address; 0 when every one was taken, otherwise none is.
    int Import_WxUser(QString &Result_Str, const QByteArray &v0);
    int DeleteMemberByID(const QString &AID, const QString &AMName, const QString &ACzy);
    int AddRebate_Card(const QString &AID, const QString &AC_R_Name, double AC_Rebate, double C_UP, double C_Down);
    int UpdateRebate_CardByID(const QString &AID, const QString &AC_R_Name, double AC_Rebate, double C_UP, double C_Down);
    int AddBank_Card(const QString &AID, const QString &AC_B_Name, int AC_Class, double AC_Percent, double AC_Add, double AC_Encouragement, const QString &AC_Bz);
    int UpdateBank_CardByID(const QString &AID, const QString &AC_B_Name, int AC_Class, double AC_Percent, double AC_Add, double AC_Encouragement, const QString &AC_Bz);
    int AddDegree_Card(const QString &AID, const QString &AName, double APay, int ACounts, const QString &ANote);
    int UpdateDeGree_Card(const QString &AID, const QString &AName, double APay, int ACounts, const QString &ANote);
    // Delete a card type that no member holds; 0 done, otherwise the reason in Result_Str.
    int DeleteRebate_CardByID(QString &Result_Str, const QString &AID);
    int DeleteBank_CardByID(QString &Result_Str, const QString &AID);
    int DeleteDegree_CardByID(QString &Result_Str, const QString &AID);
    // A level's money per point (0: the level earns no points); 0 done.
    int UpdateRebate_CardJfje(QString &Result_Str, const QString &AC_R_Name, Currency Ajfje);
    // The branches; a branch that an operator or a bill names is not deleted. 0 done.
    int AddChainSet(QString &Result_Str, const QString &AID, const QString &AChain_Name, const QString &AChain_TEL, const QString &AChain_Address);
    int UpdateChainSetByID(QString &Result_Str, const QString &AID, const QString &AChain_Name, const QString &AChain_TEL, const QString &AChain_Address);
    int DeleteChainSetByID(QString &Result_Str, const QString &AID);
    int Update_Member_Money_PC(QString &Result_Str, const QByteArray &Hyxx);
    int ChangeCardNo(const QString &ANewCardNo, const QString &AOldCardNo, const QString &ABz, const QString &ACzy, const QString &AOldCardNo_ID);
    int UpdateMemberIntegral(const QString &AMID, const QString &AMC, const QString &ACzy, const QString &ABz, int AAmount, int ASyjf, bool APrintFlag);
    int Transfer(const QString &AFromCardNo, const QString &AToCardNo, const QString &ACzy, const QString &ABz, const QString &Chain_Name, double AAmount);
    int Delete_Consume(QString &Result_Str, const QString &Consume_id, const QString &C_R_Name, const QString &Czy, bool AutoUp);
    int Delete_Exchange(QString &Result_Str, const QString &id);
    int SaveCountConsume(const QString &AM_ID, const QString &ACzy, const QString &AC_M_ID, const QString &ABz, const QString &AMC, const QString &AHylx, const QString &AC_Name, double AAmount, double ASycs, bool APrintFlag);
    int SaveExchange(const QString &AMID, const QString &ACzy, const QByteArray &V);
    int SaveConsume(const QDateTime &AOptDatetime, const QString &ACzy, const QString &AM_Id, const QString &AC_B_Name, const QString &ABz, const QString &AC_M_ID, const QString &AFkfs, const QString &AC_R_Name, const QString &AMC, const QString &AC_Name, const QString &ATemp_ID, double Axfze, double AYsze, double ACzk, double Axj, double Axyk, double Ajfje, double jf, double ASyje, const QByteArray &Vspxx, QString &Consume_id, QString &AMsg, bool AShow, bool APrintFlag, Currency FK_Djq, Currency FK_Zfb, Currency FK_Wx, Currency FK_Qt, const QByteArray &Vjssp);
    int SaveReturn(const QDateTime &AOptDatetime, const QString &ACzy, const QString &AM_Id, const QString &AC_B_Name, const QString &ABz, const QString &AC_M_ID, const QString &AFkfs, const QString &AC_R_Name, const QString &AMC, const QString &AC_Name, double Axfze, double AYsze, double ACzk, double Axj, double Axyk, double Ajfje, double jf, double ASyje, double AKnje, double AHyjf, double Adjq, double AZfz, double AWx, double AQt, const QByteArray &V, const QString &AMsg, bool AShow, bool APrintFlag, QString &Consume_id);
    int Save_Gd(QString &Result_Str, const QByteArray &djxx, const QByteArray &spxx, const QByteArray &jssp);
    int AddGood_Unit(const QString &AUnit);
    int Update_Good_Sort(QString &Result_Str, const QByteArray &Good_Sort);
    int Update_Good(QString &Result_Str, const QByteArray &Good);
    int Update_Sptj(QString &Result_Str, const QByteArray &Good, const QByteArray &Good_Mx);
    int Update_Good_Cgjh(QString &Result_Str, const QByteArray &Good);
    int Update_Good_Cgth(QString &Result_Str, const QByteArray &Good, bool MinusStock);
    // The settings windows' saves: the columns of one row of Sys_Setup (其它设置), Integral
    // (积分设置; its first row too) or SMS_SYS (the SMS centre), each field of the packet a
    // column; and the daily list's switch of Sys_Setup.Everyday. 0 done; the server checks
    // the right and the bounds and names the setting it refuses.
    int Update_Sys_Setup(QString &Result_Str, const QByteArray &Setup);
    int Update_Everyday(QString &Result_Str, bool Everyday);
    int Update_Integral(QString &Result_Str, const QByteArray &Points);
    int Update_SMS_SYS(QString &Result_Str, const QByteArray &Sms);
    // The cashier's member lookup in one call: the members found by `Text` (by card number
    // alone with ById, else by card or inner number, else as a sub card: SubCard is then its
    // number), and for one member found its level's rate, photo and history tabs. 0 done.
    int CashierMember(QString &Result_Str, const QString &Text, bool ById, QString &SubCard, QByteArray &Member,
                      QByteArray &Rebate, QByteArray &Photo, QByteArray &Bills, QByteArray &Lines, QByteArray &TopUps,
                      QByteArray &Reminders, QByteArray &Exchanges);
private:
    // A parameter by its name in the method's row of rules/MethodList.h: Arg for one the
    // call only sends, Out for an in-out one whose answer comes back into the variable.
    template <MethodList::ParamName N, typename T> struct InArg { static constexpr auto name = N; static constexpr bool out = false; const T &v; };
    template <MethodList::ParamName N, typename T> struct OutArg { static constexpr auto name = N; static constexpr bool out = true; T *ref; };
    template <MethodList::ParamName N, typename T> static InArg<N, T> Arg(const T &v) { return {v}; }
    template <MethodList::ParamName N, typename T> static OutArg<N, T> Out(T &v) { return {&v}; }

    template <typename> static constexpr bool NoKind = false;
    // The kind of the row a C++ type travels as.
    template <typename T>
    static consteval MethodList::Kind KindOf()
    {
        using K = MethodList::Kind;
        if constexpr (std::is_same_v<T, QString>) return K::Text;
        else if constexpr (std::is_same_v<T, int>) return K::Int;
        else if constexpr (std::is_same_v<T, double>) return K::Dbl;
        else if constexpr (std::is_same_v<T, bool>) return K::Bool;
        else if constexpr (std::is_same_v<T, Currency>) return K::Cur;
        else if constexpr (std::is_same_v<T, QDateTime>) return K::Time;
        else if constexpr (std::is_same_v<T, QByteArray>) return K::Packet;
        else if constexpr (std::is_same_v<T, ByteArrayVariant>) return K::Bytes;
        else static_assert(NoKind<T>, "a type no parameter kind travels as");
    }
    template <typename T> struct ValueOf;
    template <MethodList::ParamName N, typename T> struct ValueOf<InArg<N, T>> { using type = T; };
    template <MethodList::ParamName N, typename T> struct ValueOf<OutArg<N, T>> { using type = T; };

    // Each parameter of the row given once, by a name of the row, as its kind and in-out as
    // the row says: checked when the proxy compiles.
    template <const MethodList::Method &M, typename... A>
    static consteval bool FitsRow()
    {
        constexpr std::size_t at[] = {MethodList::At<M, A::name>...};
        constexpr bool kinds[] = {(M.params[MethodList::At<M, A::name>].kind == KindOf<typename ValueOf<A>::type>())...};
        constexpr bool inOut[] = {(M.params[MethodList::At<M, A::name>].inOut == A::out)...};
        for (std::size_t i = 0; i < sizeof...(A); ++i) {
            if (!kinds[i] || !inOut[i])
                return false;
            for (std::size_t j = 0; j < i; ++j) {
                if (at[i] == at[j])
                    return false;
            }
        }
        return sizeof...(A) == M.params.size();
    }

    static QCborValue Enc(const QString &v) { return v; }
    static QCborValue Enc(int v) { return qint64(v); }
    static QCborValue Enc(double v) { return v; }
    static QCborValue Enc(bool v) { return v; }
    static QCborValue Enc(Currency v) { return RpcValue::fromCurrency(v); }
    static QCborValue Enc(const QDateTime &v) { return RpcValue::fromDateTime(v); }
    static QCborValue Enc(const QByteArray &v) { return RpcValue::fromPacket(v); }
    static QCborValue Enc(const ByteArrayVariant &v) { return v.empty ? QCborValue() : RpcValue::fromBytes(v.bytes); }
    template <MethodList::ParamName N, typename T> static QCborValue Enc(const InArg<N, T> &a) { return Enc(a.v); }
    template <MethodList::ParamName N, typename T> static QCborValue Enc(const OutArg<N, T> &o) { return Enc(*o.ref); }

    static void Back(const QCborValue &v, QString *ref) { *ref = RpcValue::toText(v); }
    static void Back(const QCborValue &v, QByteArray *ref) { *ref = RpcValue::toPacket(v); }
    template <MethodList::ParamName N, typename T> static void Back(const QCborValue &v, const OutArg<N, T> &o) { Back(v, o.ref); }
    template <MethodList::ParamName N, typename T> static void Back(const QCborValue &, const InArg<N, T> &) {}

    static int ToInt(const QCborValue &v) { return int(RpcValue::toInt(v)); }
    static QString ToText(const QCborValue &v) { return RpcValue::toText(v); }

    // The call of method M: each parameter goes where the row puts its name.
    template <const MethodList::Method &M, typename... A>
    QCborValue Invoke(const A &...args)
    {
        static_assert(FitsRow<M, A...>(), "the parameters are not those of the method's row");
        QCborArray params;
        for (std::size_t i = 0; i < M.params.size(); ++i)
            params.append(QCborValue());
        ((params[qsizetype(MethodList::At<M, A::name>)] = Enc(args)), ...);
        const QCborValue result = Execute(M.name.data(), M.write(), params);
        (Back(params.at(qsizetype(MethodList::At<M, A::name>)), args), ...);
        return result;
    }

    // The cached command of a method: made on its first call through this proxy. A write
    // carries a request id.
    QCborValue Execute(const char *method, bool write, QCborArray &params);

    Rpc::Client &m_connection;
    QHash<const char *, QString> FCommands;
    RequestIds *m_ids = nullptr;
    QCborMap m_extra;
    int m_callMs = 15000;
    int m_longCallMs = 300000;
};
