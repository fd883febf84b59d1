/*
 * Implements the proxy of the server methods and the bookkeeping of request ids for writes. Each
 * typed method hands its named parameters to Invoke, which builds the parameter array and calls
 * Execute. Execute picks the timeout, takes an id from RequestIds when the method is a write and
 * ids are installed, counts the call and sends it on the shared Rpc::Client. How the call ends
 * tells RequestIds whether the write's outcome is known: an answer settles it, and a transport
 * failure keeps the entry so that the same write made again reuses its id. ReportCalls is a
 * per-thread counter that gives every call on its thread the long timeout.
 */
#include "core/logic/session/pCCU.h"

#include <QCryptographicHash>
#include <QThread>

#include <atomic>
#include <utility>

namespace {

// The money methods: their answer carries what the receipt and the SMS print.
bool answersFigures(const QString &method)
{
    // Execute passes m_extra to the connection only for these names, so every other method leaves
    // LastFigures as the empty map Execute reset it to.
    static const QSet<QString> with = {
        QStringLiteral("SaveConsume"),      QStringLiteral("SaveReturn"),   QStringLiteral("SaveCountConsume"),
        QStringLiteral("SaveExchange"),     QStringLiteral("Update_Member_Money_PC"),
    };
    return with.contains(method);
}

// A process-wide tally shared by every proxy on every thread; relaxed order is enough because
// nothing else is read or written in step with it.
std::atomic<quint64> g_callsMade{0};

// A call is long either by scope (any ReportCalls alive on the calling thread) or by name (the two
// maintenance methods), whatever its parameters.
bool isLongCall(const QString &method)
{
    return ReportCalls::active() || method == QLatin1String("ClearDatabase") || method == QLatin1String("Update_Data");
}

// A nesting depth, not a flag: two guards alive on one thread give 2, and the scope stays long
// until both are destroyed; other threads keep their own count at 0.
thread_local int t_reportCalls = 0;

} // namespace

ReportCalls::ReportCalls() { ++t_reportCalls; }
ReportCalls::~ReportCalls() { --t_reportCalls; }
bool ReportCalls::active() { return t_reportCalls > 0; }

// After setClient("abc") the first fresh id is "abc-1"; the pending unknown write is dropped with
// the rest, so no id of the previous client is used again.
void RequestIds::setClient(const QString &clientId)
{
    m_client = clientId;
    m_counter = 0;
    m_thisCall.clear();
    m_previousTry.clear();
    m_unknown.reset();
}

// Both lists are cleared so that a new typed call never replays the ids of an earlier one;
// m_unknown is kept, so a write whose outcome was unknown can still be matched in this call.
void RequestIds::beginCall()
{
    m_thisCall.clear();
    m_previousTry.clear();
    m_replayed = 0;
}

// The writes of the failed attempt become the list to replay, in the order they were sent, and
// m_thisCall starts empty to record the repeat.
void RequestIds::beginRepeat()
{
    m_previousTry = std::exchange(m_thisCall, {});
    m_replayed = 0;
}

// Matches by position: the n-th write of a repeat is compared only with the n-th write of the
// previous try, then with the pending unknown one, before a fresh id is made.
QString RequestIds::idFor(const QString &method, const QCborArray &params)
{
    // A digest, not the parameters: a packet may be large, and they may hold a password.
    Entry e{method, QCryptographicHash::hash(QCborValue(params).toCbor(), QCryptographicHash::Sha256), QString(),
            QThread::currentThreadId()};
    // Advanced for every write, matched or not, so a write that differs at one position does not
    // shift the positions of the writes after it.
    const qsizetype at = m_replayed++;
    // Example: the previous try sent SaveConsume as c-7 and UpdateMemberIntegral as c-8. A repeat
    // with the same parameters on the same thread gets c-7 and then c-8. If the first write's
    // digest differs, it gets a fresh c-9, and the second is still compared with c-8.
    if (at < m_previousTry.size() && m_previousTry[at].same(e))
        e.id = m_previousTry[at].id;
    else if (m_unknown && m_unknown->same(e))
        e.id = m_unknown->id;
    else
        e.id = QStringLiteral("%1-%2").arg(m_client).arg(++m_counter);
    // Every id handed out is recorded, fresh or reused, so that beginRepeat and outcomeUnknown can
    // find it later.
    m_thisCall.append(e);
    return e.id;
}

// Only a pending write from this same thread is settled; writes answered on other threads leave it
// pending.
void RequestIds::answered()
{
    if (m_unknown && m_unknown->thread == QThread::currentThreadId())
        m_unknown.reset();
}

// Looks the id up only among this call's writes; an id not there leaves m_unknown as it was.
void RequestIds::outcomeUnknown(const QString &id)
{
    for (const Entry &e : std::as_const(m_thisCall)) {
        if (e.id == id)
            m_unknown = e;
    }
}

// Only a reference is kept: the connection must outlive the proxy, and every proxy made on it
// shares its timeout setting.
TServerMethods1Client::TServerMethods1Client(Rpc::Client &connection) : m_connection(connection) {}

TServerMethods1Client::TServerMethods1Client(Rpc::Client &connection, bool) : m_connection(connection) {}

TServerMethods1Client::~TServerMethods1Client() = default;

// The sum for every proxy in the process, not just this one.
quint64 TServerMethods1Client::CallsMade()
{
    return g_callsMade.load(std::memory_order_relaxed);
}

// The values are applied to the connection at the start of each Execute, so a change takes effect
// from the next call.
void TServerMethods1Client::SetTimeouts(int callMs, int longCallMs)
{
    m_callMs = callMs;
    m_longCallMs = longCallMs;
}

QCborValue TServerMethods1Client::Execute(const char *method, bool write, QCborArray &params)
{
    // The cache is keyed by the pointer, not by the text; Invoke always passes the row's own name
    // data, so one method maps to one entry.
    auto it = FCommands.find(method);
    if (it == FCommands.end())
        it = FCommands.insert(method, QString::fromLatin1(method));
    const QString &name = *it;
    // Set on every call, because the connection is shared and the previous call may have left the
    // long timeout in place.
    m_connection.setCallTimeout(isLongCall(name) ? m_longCallMs : m_callMs);
    // Lookups, and all calls made when no RequestIds is installed, carry an empty id; the empty id
    // also tells the handlers below to skip the bookkeeping.
    const QString id = m_ids && write ? m_ids->idFor(name, params) : QString();
    // Reset before sending, so a call that throws leaves no figures from an earlier money call
    // behind.
    m_extra = QCborMap();
    // Counted before sending, so calls that fail or time out are counted too.
    g_callsMade.fetch_add(1, std::memory_order_relaxed);
    try {
        // params is passed by reference; after this returns, Invoke reads the in-out values back
        // from it.
        QCborValue result = m_connection.call(name, params, id, answersFigures(name) ? &m_extra : nullptr);
        // An answer means the server has carried out this write, so any write pending from this
        // thread is settled.
        if (!id.isEmpty())
            m_ids->answered();
        return result;
    } catch (const Rpc::RemoteError &) {
        if (!id.isEmpty())   // the server answered: it raised, so nothing was done
            m_ids->answered();
        // RemoteError is caught first, so a refusal by the server is never recorded as an unknown
        // outcome.
        throw;
    } catch (const Rpc::RpcError &) {
        // A transport failure or timeout: the server may or may not have done the write, so its
        // entry is kept and the next identical write reuses the same id.
        if (!id.isEmpty())
            m_ids->outcomeUnknown(id);
        throw;
    }
}

// The value goes out as the "Value" slot of the row, and the answer is converted to text.
QString TServerMethods1Client::EchoString(const QString &Value)
{
    return ToText(Invoke<MethodList::EchoString>(Arg<"Value">(Value)));
}

QString TServerMethods1Client::ReverseString(const QString &Value)
{
    return ToText(Invoke<MethodList::ReverseString>(Arg<"Value">(Value)));
}

// Result_Str is in-out: its current contents are sent and then replaced by the answer's value for
// that slot.
int TServerMethods1Client::Exe_SQL(QString &Result_Str, const QString &SqlStr)
{
    return ToInt(Invoke<MethodList::Exe_SQL>(Out<"Result_Str">(Result_Str), Arg<"SqlStr">(SqlStr)));
}

int TServerMethods1Client::GetSearchData(QString &Result_Str, const QString &SqlStr, QByteArray &V1)
{
    return ToInt(Invoke<MethodList::GetSearchData>(Out<"Result_Str">(Result_Str), Arg<"SqlStr">(SqlStr), Out<"V1">(V1)));
}

// If this method's row marks it as a write, idFor keeps only a SHA-256 digest of the parameters,
// so the password is not held in the id lists.
int TServerMethods1Client::czydl(QString &Result_Str, const QString &U_Name, const QString &AppID, int Client_Ver, const QString &APassword)
{
    return ToInt(Invoke<MethodList::czydl>(Out<"Result_Str">(Result_Str), Arg<"U_Name">(U_Name), Arg<"AppID">(AppID), Arg<"Client_Ver">(Client_Ver), Arg<"APassword">(APassword)));
}

int TServerMethods1Client::GetSignOnToken(QString &Token)
{
    return ToInt(Invoke<MethodList::GetSignOnToken>(Out<"Token">(Token)));
}

int TServerMethods1Client::ResumeSignOn(QString &Result_Str, const QString &Token)
{
    return ToInt(Invoke<MethodList::ResumeSignOn>(Out<"Result_Str">(Result_Str), Arg<"Token">(Token)));
}

int TServerMethods1Client::Update_Dqhy(QString &Result_Str)
{
    return ToInt(Invoke<MethodList::Update_Dqhy>(Out<"Result_Str">(Result_Str)));
}

// The name matches isLongCall, so this call waits for m_longCallMs (300000 ms unless SetTimeouts
// changed it).
int TServerMethods1Client::Update_Data(QString &Result_Str)
{
    return ToInt(Invoke<MethodList::Update_Data>(Out<"Result_Str">(Result_Str)));
}

int TServerMethods1Client::Delete_Log_Work(QString &Result_Str)
{
    return ToInt(Invoke<MethodList::Delete_Log_Work>(Out<"Result_Str">(Result_Str)));
}

int TServerMethods1Client::AddOperator(const QString &AID, const QString &AName, const QString &APassword, const QString &APowerC, const QString &APowerM, const QString &APowerR, const QString &APowerP, const QString &APowerS, const QString &Chain_ID, const QString &Chain_Name)
{
    return ToInt(Invoke<MethodList::AddOperator>(Arg<"AID">(AID), Arg<"AName">(AName), Arg<"APassword">(APassword), Arg<"APowerC">(APowerC), Arg<"APowerM">(APowerM), Arg<"APowerR">(APowerR), Arg<"APowerP">(APowerP), Arg<"APowerS">(APowerS), Arg<"Chain_ID">(Chain_ID), Arg<"Chain_Name">(Chain_Name)));
}

int TServerMethods1Client::UpdateOperatorByID(const QString &AID, const QString &AName, const QString &APassword, const QString &APowerC, const QString &APowerM, const QString &APowerR, const QString &APowerP, const QString &APowerS, const QString &Chain_ID, const QString &Chain_Name)
{
    return ToInt(Invoke<MethodList::UpdateOperatorByID>(Arg<"AID">(AID), Arg<"AName">(AName), Arg<"APassword">(APassword), Arg<"APowerC">(APowerC), Arg<"APowerM">(APowerM), Arg<"APowerR">(APowerR), Arg<"APowerP">(APowerP), Arg<"APowerS">(APowerS), Arg<"Chain_ID">(Chain_ID), Arg<"Chain_Name">(Chain_Name)));
}

int TServerMethods1Client::DeleteOperatorByID(const QString &AID)
{
    return ToInt(Invoke<MethodList::DeleteOperatorByID>(Arg<"AID">(AID)));
}

int TServerMethods1Client::ChangePassword(QString &Result_Str, const QString &AOldPassword, const QString &ANewPassword)
{
    return ToInt(Invoke<MethodList::ChangePassword>(Out<"Result_Str">(Result_Str), Arg<"AOldPassword">(AOldPassword), Arg<"ANewPassword">(ANewPassword)));
}

int TServerMethods1Client::CheckPassword(QString &Result_Str, const QString &APassword)
{
    return ToInt(Invoke<MethodList::CheckPassword>(Out<"Result_Str">(Result_Str), Arg<"APassword">(APassword)));
}

int TServerMethods1Client::CheckMemberPass(QString &Result_Str, const QString &M_id, const QString &APass)
{
    return ToInt(Invoke<MethodList::CheckMemberPass>(Out<"Result_Str">(Result_Str), Arg<"M_id">(M_id), Arg<"APass">(APass)));
}

// Like Update_Data, this call always gets the long timeout because of its name.
int TServerMethods1Client::ClearDatabase(int A1, const QString &AbDatetime, const QString &AeDatetime, const QString &ACzy)
{
    return ToInt(Invoke<MethodList::ClearDatabase>(Arg<"A1">(A1), Arg<"AbDatetime">(AbDatetime), Arg<"AeDatetime">(AeDatetime), Arg<"ACzy">(ACzy)));
}

// A default ByteArrayVariant travels as a null CBOR value, while
// ByteArrayVariant::of(QByteArray()) sends zero bytes; Enc keeps these two cases apart.
int TServerMethods1Client::Update_Image(QString &Result_Str, const QString &M_id, const ByteArrayVariant &v1)
{
    return ToInt(Invoke<MethodList::Update_Image>(Out<"Result_Str">(Result_Str), Arg<"M_id">(M_id), Arg<"v1">(v1)));
}

int TServerMethods1Client::Update_Member_PC(QString &Result_Str, const QByteArray &Hyxx)
{
    return ToInt(Invoke<MethodList::Update_Member_PC>(Out<"Result_Str">(Result_Str), Arg<"Hyxx">(Hyxx)));
}

// Only Text and ById are sent as plain inputs; the other ten parameters are in-out, and each is
// replaced from the answer.
int TServerMethods1Client::CashierMember(QString &Result_Str, const QString &Text, bool ById, QString &SubCard,
                                         QByteArray &Member, QByteArray &Rebate, QByteArray &Photo, QByteArray &Bills,
                                         QByteArray &Lines, QByteArray &TopUps, QByteArray &Reminders, QByteArray &Exchanges)
{
    return ToInt(Invoke<MethodList::CashierMember>(Out<"Result_Str">(Result_Str), Arg<"Text">(Text), Arg<"ById">(ById), Out<"SubCard">(SubCard), Out<"Member">(Member), Out<"Rebate">(Rebate), Out<"Photo">(Photo), Out<"Bills">(Bills), Out<"Lines">(Lines), Out<"TopUps">(TopUps), Out<"Reminders">(Reminders), Out<"Exchanges">(Exchanges)));
}

int TServerMethods1Client::Select_wxSelectUser(QString &Result_Str, const QString &str, int wxSelect, QByteArray &v0)
{
    return ToInt(Invoke<MethodList::Select_wxSelectUser>(Out<"Result_Str">(Result_Str), Arg<"str">(str), Arg<"wxSelect">(wxSelect), Out<"v0">(v0)));
}

int TServerMethods1Client::Import_WxUser(QString &Result_Str, const QByteArray &v0)
{
    return ToInt(Invoke<MethodList::Import_WxUser>(Out<"Result_Str">(Result_Str), Arg<"v0">(v0)));
}

int TServerMethods1Client::DeleteMemberByID(const QString &AID, const QString &AMName, const QString &ACzy)
{
    return ToInt(Invoke<MethodList::DeleteMemberByID>(Arg<"AID">(AID), Arg<"AMName">(AMName), Arg<"ACzy">(ACzy)));
}

// The order of the Arg list need not follow the row: Invoke places each value by its name, and
// FitsRow fails the build if a name is missing, repeated or of the wrong kind.
int TServerMethods1Client::AddRebate_Card(const QString &AID, const QString &AC_R_Name, double AC_Rebate, double C_UP, double C_Down)
{
    return ToInt(Invoke<MethodList::AddRebate_Card>(Arg<"AID">(AID), Arg<"AC_R_Name">(AC_R_Name), Arg<"AC_Rebate">(AC_Rebate), Arg<"C_UP">(C_UP), Arg<"C_Down">(C_Down)));
}

int TServerMethods1Client::UpdateRebate_CardByID(const QString &AID, const QString &AC_R_Name, double AC_Rebate, double C_UP, double C_Down)
{
    return ToInt(Invoke<MethodList::UpdateRebate_CardByID>(Arg<"AID">(AID), Arg<"AC_R_Name">(AC_R_Name), Arg<"AC_Rebate">(AC_Rebate), Arg<"C_UP">(C_UP), Arg<"C_Down">(C_Down)));
}

int TServerMethods1Client::AddBank_Card(const QString &AID, const QString &AC_B_Name, int AC_Class, double AC_Percent, double AC_Add, double AC_Encouragement, const QString &AC_Bz)
{
    return ToInt(Invoke<MethodList::AddBank_Card>(Arg<"AID">(AID), Arg<"AC_B_Name">(AC_B_Name), Arg<"AC_Class">(AC_Class), Arg<"AC_Percent">(AC_Percent), Arg<"AC_Add">(AC_Add), Arg<"AC_Encouragement">(AC_Encouragement), Arg<"AC_Bz">(AC_Bz)));
}

int TServerMethods1Client::UpdateBank_CardByID(const QString &AID, const QString &AC_B_Name, int AC_Class, double AC_Percent, double AC_Add, double AC_Encouragement, const QString &AC_Bz)
{
    return ToInt(Invoke<MethodList::UpdateBank_CardByID>(Arg<"AID">(AID), Arg<"AC_B_Name">(AC_B_Name), Arg<"AC_Class">(AC_Class), Arg<"AC_Percent">(AC_Percent), Arg<"AC_Add">(AC_Add), Arg<"AC_Encouragement">(AC_Encouragement), Arg<"AC_Bz">(AC_Bz)));
}

int TServerMethods1Client::AddDegree_Card(const QString &AID, const QString &AName, double APay, int ACounts, const QString &ANote)
{
    return ToInt(Invoke<MethodList::AddDegree_Card>(Arg<"AID">(AID), Arg<"AName">(AName), Arg<"APay">(APay), Arg<"ACounts">(ACounts), Arg<"ANote">(ANote)));
}

int TServerMethods1Client::UpdateDeGree_Card(const QString &AID, const QString &AName, double APay, int ACounts, const QString &ANote)
{
    return ToInt(Invoke<MethodList::UpdateDeGree_Card>(Arg<"AID">(AID), Arg<"AName">(AName), Arg<"APay">(APay), Arg<"ACounts">(ACounts), Arg<"ANote">(ANote)));
}

int TServerMethods1Client::DeleteRebate_CardByID(QString &Result_Str, const QString &AID)
{
    return ToInt(Invoke<MethodList::DeleteRebate_CardByID>(Out<"Result_Str">(Result_Str), Arg<"AID">(AID)));
}

int TServerMethods1Client::DeleteBank_CardByID(QString &Result_Str, const QString &AID)
{
    return ToInt(Invoke<MethodList::DeleteBank_CardByID>(Out<"Result_Str">(Result_Str), Arg<"AID">(AID)));
}

int TServerMethods1Client::DeleteDegree_CardByID(QString &Result_Str, const QString &AID)
{
    return ToInt(Invoke<MethodList::DeleteDegree_CardByID>(Out<"Result_Str">(Result_Str), Arg<"AID">(AID)));
}

// Ajfje travels through RpcValue::fromCurrency, so it is not converted to a double on the way.
int TServerMethods1Client::UpdateRebate_CardJfje(QString &Result_Str, const QString &AC_R_Name, Currency Ajfje)
{
    return ToInt(Invoke<MethodList::UpdateRebate_CardJfje>(Out<"Result_Str">(Result_Str), Arg<"AC_R_Name">(AC_R_Name), Arg<"Ajfje">(Ajfje)));
}

int TServerMethods1Client::AddChainSet(QString &Result_Str, const QString &AID, const QString &AChain_Name, const QString &AChain_TEL, const QString &AChain_Address)
{
    return ToInt(Invoke<MethodList::AddChainSet>(Out<"Result_Str">(Result_Str), Arg<"AID">(AID), Arg<"AChain_Name">(AChain_Name), Arg<"AChain_TEL">(AChain_TEL), Arg<"AChain_Address">(AChain_Address)));
}

int TServerMethods1Client::UpdateChainSetByID(QString &Result_Str, const QString &AID, const QString &AChain_Name, const QString &AChain_TEL, const QString &AChain_Address)
{
    return ToInt(Invoke<MethodList::UpdateChainSetByID>(Out<"Result_Str">(Result_Str), Arg<"AID">(AID), Arg<"AChain_Name">(AChain_Name), Arg<"AChain_TEL">(AChain_TEL), Arg<"AChain_Address">(AChain_Address)));
}

int TServerMethods1Client::DeleteChainSetByID(QString &Result_Str, const QString &AID)
{
    return ToInt(Invoke<MethodList::DeleteChainSetByID>(Out<"Result_Str">(Result_Str), Arg<"AID">(AID)));
}

// This name is in answersFigures, so after a good call LastFigures holds what the server read
// after the change.
int TServerMethods1Client::Update_Member_Money_PC(QString &Result_Str, const QByteArray &Hyxx)
{
    return ToInt(Invoke<MethodList::Update_Member_Money_PC>(Out<"Result_Str">(Result_Str), Arg<"Hyxx">(Hyxx)));
}

int TServerMethods1Client::ChangeCardNo(const QString &ANewCardNo, const QString &AOldCardNo, const QString &ABz, const QString &ACzy, const QString &AOldCardNo_ID)
{
    return ToInt(Invoke<MethodList::ChangeCardNo>(Arg<"ANewCardNo">(ANewCardNo), Arg<"AOldCardNo">(AOldCardNo), Arg<"ABz">(ABz), Arg<"ACzy">(ACzy), Arg<"AOldCardNo_ID">(AOldCardNo_ID)));
}

int TServerMethods1Client::UpdateMemberIntegral(const QString &AMID, const QString &AMC, const QString &ACzy, const QString &ABz, int AAmount, int ASyjf, bool APrintFlag)
{
    return ToInt(Invoke<MethodList::UpdateMemberIntegral>(Arg<"AMID">(AMID), Arg<"AMC">(AMC), Arg<"ACzy">(ACzy), Arg<"ABz">(ABz), Arg<"AAmount">(AAmount), Arg<"ASyjf">(ASyjf), Arg<"APrintFlag">(APrintFlag)));
}

int TServerMethods1Client::Transfer(const QString &AFromCardNo, const QString &AToCardNo, const QString &ACzy, const QString &ABz, const QString &Chain_Name, double AAmount)
{
    return ToInt(Invoke<MethodList::Transfer>(Arg<"AFromCardNo">(AFromCardNo), Arg<"AToCardNo">(AToCardNo), Arg<"ACzy">(ACzy), Arg<"ABz">(ABz), Arg<"Chain_Name">(Chain_Name), Arg<"AAmount">(AAmount)));
}

int TServerMethods1Client::Delete_Consume(QString &Result_Str, const QString &Consume_id, const QString &C_R_Name, const QString &Czy, bool AutoUp)
{
    return ToInt(Invoke<MethodList::Delete_Consume>(Out<"Result_Str">(Result_Str), Arg<"Consume_id">(Consume_id), Arg<"C_R_Name">(C_R_Name), Arg<"Czy">(Czy), Arg<"AutoUp">(AutoUp)));
}

int TServerMethods1Client::Delete_Exchange(QString &Result_Str, const QString &id)
{
    return ToInt(Invoke<MethodList::Delete_Exchange>(Out<"Result_Str">(Result_Str), Arg<"id">(id)));
}

// A money method: its answer's figures are kept in m_extra, and as a write it carries a request id
// when ids are installed.
int TServerMethods1Client::SaveCountConsume(const QString &AM_ID, const QString &ACzy, const QString &AC_M_ID, const QString &ABz, const QString &AMC, const QString &AHylx, const QString &AC_Name, double AAmount, double ASycs, bool APrintFlag)
{
    return ToInt(Invoke<MethodList::SaveCountConsume>(Arg<"AM_ID">(AM_ID), Arg<"ACzy">(ACzy), Arg<"AC_M_ID">(AC_M_ID), Arg<"ABz">(ABz), Arg<"AMC">(AMC), Arg<"AHylx">(AHylx), Arg<"AC_Name">(AC_Name), Arg<"AAmount">(AAmount), Arg<"ASycs">(ASycs), Arg<"APrintFlag">(APrintFlag)));
}

// V is a packet (QByteArray), encoded through RpcValue::fromPacket, not as raw bytes.
int TServerMethods1Client::SaveExchange(const QString &AMID, const QString &ACzy, const QByteArray &V)
{
    return ToInt(Invoke<MethodList::SaveExchange>(Arg<"AMID">(AMID), Arg<"ACzy">(ACzy), Arg<"V">(V)));
}

// Consume_id and AMsg are in-out here, so both are overwritten from the answer; the four Currency
// payments travel as the Cur kind.
int TServerMethods1Client::SaveConsume(const QDateTime &AOptDatetime, const QString &ACzy, const QString &AM_Id, const QString &AC_B_Name, const QString &ABz, const QString &AC_M_ID, const QString &AFkfs, const QString &AC_R_Name, const QString &AMC, const QString &AC_Name, const QString &ATemp_ID, double Axfze, double AYsze, double ACzk, double Axj, double Axyk, double Ajfje, double jf, double ASyje, const QByteArray &Vspxx, QString &Consume_id, QString &AMsg, bool AShow, bool APrintFlag, Currency FK_Djq, Currency FK_Zfb, Currency FK_Wx, Currency FK_Qt, const QByteArray &Vjssp)
{
    return ToInt(Invoke<MethodList::SaveConsume>(Arg<"AOptDatetime">(AOptDatetime), Arg<"ACzy">(ACzy), Arg<"AM_Id">(AM_Id), Arg<"AC_B_Name">(AC_B_Name), Arg<"ABz">(ABz), Arg<"AC_M_ID">(AC_M_ID), Arg<"AFkfs">(AFkfs), Arg<"AC_R_Name">(AC_R_Name), Arg<"AMC">(AMC), Arg<"AC_Name">(AC_Name), Arg<"ATemp_ID">(ATemp_ID), Arg<"Axfze">(Axfze), Arg<"AYsze">(AYsze), Arg<"ACzk">(ACzk), Arg<"Axj">(Axj), Arg<"Axyk">(Axyk), Arg<"Ajfje">(Ajfje), Arg<"jf">(jf), Arg<"ASyje">(ASyje), Arg<"Vspxx">(Vspxx), Out<"Consume_id">(Consume_id), Out<"AMsg">(AMsg), Arg<"AShow">(AShow), Arg<"APrintFlag">(APrintFlag), Arg<"FK_Djq">(FK_Djq), Arg<"FK_Zfb">(FK_Zfb), Arg<"FK_Wx">(FK_Wx), Arg<"FK_Qt">(FK_Qt), Arg<"Vjssp">(Vjssp)));
}

// Unlike SaveConsume, AMsg is only sent here and Consume_id alone comes back; FitsRow enforces
// this split against the row.
int TServerMethods1Client::SaveReturn(const QDateTime &AOptDatetime, const QString &ACzy, const QString &AM_Id, const QString &AC_B_Name, const QString &ABz, const QString &AC_M_ID, const QString &AFkfs, const QString &AC_R_Name, const QString &AMC, const QString &AC_Name, double Axfze, double AYsze, double ACzk, double Axj, double Axyk, double Ajfje, double jf, double ASyje, double AKnje, double AHyjf, double Adjq, double AZfz, double AWx, double AQt, const QByteArray &V, const QString &AMsg, bool AShow, bool APrintFlag, QString &Consume_id)
{
    return ToInt(Invoke<MethodList::SaveReturn>(Arg<"AOptDatetime">(AOptDatetime), Arg<"ACzy">(ACzy), Arg<"AM_Id">(AM_Id), Arg<"AC_B_Name">(AC_B_Name), Arg<"ABz">(ABz), Arg<"AC_M_ID">(AC_M_ID), Arg<"AFkfs">(AFkfs), Arg<"AC_R_Name">(AC_R_Name), Arg<"AMC">(AMC), Arg<"AC_Name">(AC_Name), Arg<"Axfze">(Axfze), Arg<"AYsze">(AYsze), Arg<"ACzk">(ACzk), Arg<"Axj">(Axj), Arg<"Axyk">(Axyk), Arg<"Ajfje">(Ajfje), Arg<"jf">(jf), Arg<"ASyje">(ASyje), Arg<"AKnje">(AKnje), Arg<"AHyjf">(AHyjf), Arg<"Adjq">(Adjq), Arg<"AZfz">(AZfz), Arg<"AWx">(AWx), Arg<"AQt">(AQt), Arg<"V">(V), Arg<"AMsg">(AMsg), Arg<"AShow">(AShow), Arg<"APrintFlag">(APrintFlag), Out<"Consume_id">(Consume_id)));
}

// The three packets are sent as they are; only Result_Str comes back.
int TServerMethods1Client::Save_Gd(QString &Result_Str, const QByteArray &djxx, const QByteArray &spxx, const QByteArray &jssp)
{
    return ToInt(Invoke<MethodList::Save_Gd>(Out<"Result_Str">(Result_Str), Arg<"djxx">(djxx), Arg<"spxx">(spxx), Arg<"jssp">(jssp)));
}

int TServerMethods1Client::AddGood_Unit(const QString &AUnit)
{
    return ToInt(Invoke<MethodList::AddGood_Unit>(Arg<"AUnit">(AUnit)));
}

int TServerMethods1Client::Update_Good_Sort(QString &Result_Str, const QByteArray &Good_Sort)
{
    return ToInt(Invoke<MethodList::Update_Good_Sort>(Out<"Result_Str">(Result_Str), Arg<"Good_Sort">(Good_Sort)));
}

int TServerMethods1Client::Update_Sys_Setup(QString &Result_Str, const QByteArray &Setup)
{
    return ToInt(Invoke<MethodList::Update_Sys_Setup>(Out<"Result_Str">(Result_Str), Arg<"Setup">(Setup)));
}

// Everyday travels as the Bool kind; the row has no packet for this switch.
int TServerMethods1Client::Update_Everyday(QString &Result_Str, bool Everyday)
{
    return ToInt(Invoke<MethodList::Update_Everyday>(Out<"Result_Str">(Result_Str), Arg<"Everyday">(Everyday)));
}

int TServerMethods1Client::Update_Integral(QString &Result_Str, const QByteArray &Points)
{
    return ToInt(Invoke<MethodList::Update_Integral>(Out<"Result_Str">(Result_Str), Arg<"Points">(Points)));
}

int TServerMethods1Client::Update_SMS_SYS(QString &Result_Str, const QByteArray &Sms)
{
    return ToInt(Invoke<MethodList::Update_SMS_SYS>(Out<"Result_Str">(Result_Str), Arg<"Sms">(Sms)));
}

int TServerMethods1Client::Update_Good(QString &Result_Str, const QByteArray &Good)
{
    return ToInt(Invoke<MethodList::Update_Good>(Out<"Result_Str">(Result_Str), Arg<"Good">(Good)));
}

int TServerMethods1Client::Update_Sptj(QString &Result_Str, const QByteArray &Good, const QByteArray &Good_Mx)
{
    return ToInt(Invoke<MethodList::Update_Sptj>(Out<"Result_Str">(Result_Str), Arg<"Good">(Good), Arg<"Good_Mx">(Good_Mx)));
}

int TServerMethods1Client::Update_Good_Cgjh(QString &Result_Str, const QByteArray &Good)
{
    return ToInt(Invoke<MethodList::Update_Good_Cgjh>(Out<"Result_Str">(Result_Str), Arg<"Good">(Good)));
}

int TServerMethods1Client::Update_Good_Cgth(QString &Result_Str, const QByteArray &Good, bool MinusStock)
{
    // MinusStock is sent as a Bool next to the packet, and Result_Str is replaced by the server's
    // answer.
    return ToInt(Invoke<MethodList::Update_Good_Cgth>(Out<"Result_Str">(Result_Str), Arg<"Good">(Good), Arg<"MinusStock">(MinusStock)));
}

