#include "core/logic/session/pCCU.h"

#include <QCryptographicHash>
#include <QSet>
#include <QThread>

#include <atomic>
#include <utility>

namespace {

// Calls that change nothing, or whose repeat is harmless by itself (a sign-on signs on
// again; the daily update and the upgrade find nothing left to do; a member password is
// checked again): no request id.
bool carriesRequestId(const QString &method)
{
    static const QSet<QString> without = {
        QStringLiteral("EchoString"),    QStringLiteral("ReverseString"),  QStringLiteral("GetSearchData"),
        QStringLiteral("Select_wxSelectUser"), QStringLiteral("czydl"),    QStringLiteral("GetSignOnToken"),
        QStringLiteral("ResumeSignOn"),  QStringLiteral("Update_Dqhy"),    QStringLiteral("Update_Data"),
        QStringLiteral("CheckMemberPass"), QStringLiteral("CashierMember"),
    };
    return !without.contains(method);
}

// The money methods: their answer carries what the receipt and the SMS print.
bool answersFigures(const QString &method)
{
    static const QSet<QString> with = {
        QStringLiteral("SaveConsume"),      QStringLiteral("SaveReturn"),   QStringLiteral("SaveCountConsume"),
        QStringLiteral("SaveExchange"),     QStringLiteral("Update_Member_Money_PC"),
    };
    return with.contains(method);
}

std::atomic<quint64> g_callsMade{0};

bool isLongCall(const QString &method)
{
    return ReportCalls::active() || method == QLatin1String("ClearDatabase") || method == QLatin1String("Update_Data");
}

thread_local int t_reportCalls = 0;

} // namespace

ReportCalls::ReportCalls() { ++t_reportCalls; }
ReportCalls::~ReportCalls() { --t_reportCalls; }
bool ReportCalls::active() { return t_reportCalls > 0; }

void RequestIds::setClient(const QString &clientId)
{
    m_client = clientId;
    m_counter = 0;
    m_thisCall.clear();
    m_previousTry.clear();
    m_unknown.reset();
}

void RequestIds::beginCall()
{
    m_thisCall.clear();
    m_previousTry.clear();
    m_replayed = 0;
}

void RequestIds::beginRepeat()
{
    m_previousTry = std::exchange(m_thisCall, {});
    m_replayed = 0;
}

QString RequestIds::idFor(const QString &method, const QCborArray &params)
{
    // A digest, not the parameters: a packet may be large, and they may hold a password.
    Entry e{method, QCryptographicHash::hash(QCborValue(params).toCbor(), QCryptographicHash::Sha256), QString(),
            QThread::currentThreadId()};
    const qsizetype at = m_replayed++;
    if (at < m_previousTry.size() && m_previousTry[at].same(e))
        e.id = m_previousTry[at].id;
    else if (m_unknown && m_unknown->same(e))
        e.id = m_unknown->id;
    else
        e.id = QStringLiteral("%1-%2").arg(m_client).arg(++m_counter);
    m_thisCall.append(e);
    return e.id;
}

void RequestIds::answered()
{
    if (m_unknown && m_unknown->thread == QThread::currentThreadId())
        m_unknown.reset();
}

void RequestIds::outcomeUnknown(const QString &id)
{
    for (const Entry &e : std::as_const(m_thisCall)) {
        if (e.id == id)
            m_unknown = e;
    }
}

TServerMethods1Client::TServerMethods1Client(Rpc::Client &connection) : m_connection(connection) {}

TServerMethods1Client::TServerMethods1Client(Rpc::Client &connection, bool) : m_connection(connection) {}

TServerMethods1Client::~TServerMethods1Client() = default;

quint64 TServerMethods1Client::CallsMade()
{
    return g_callsMade.load(std::memory_order_relaxed);
}

void TServerMethods1Client::SetTimeouts(int callMs, int longCallMs)
{
    m_callMs = callMs;
    m_longCallMs = longCallMs;
}

QCborValue TServerMethods1Client::Execute(const char *method, QCborArray &params)
{
    auto it = FCommands.find(method);
    if (it == FCommands.end())
        it = FCommands.insert(method, QString::fromLatin1(method));
    const QString &name = *it;
    m_connection.setCallTimeout(isLongCall(name) ? m_longCallMs : m_callMs);
    const QString id = m_ids && carriesRequestId(name) ? m_ids->idFor(name, params) : QString();
    m_extra = QCborMap();
    g_callsMade.fetch_add(1, std::memory_order_relaxed);
    try {
        QCborValue result = m_connection.call(name, params, id, answersFigures(name) ? &m_extra : nullptr);
        if (!id.isEmpty())
            m_ids->answered();
        return result;
    } catch (const Rpc::RemoteError &) {
        if (!id.isEmpty())   // the server answered: it raised, so nothing was done
            m_ids->answered();
        throw;
    } catch (const Rpc::RpcError &) {
        if (!id.isEmpty())
            m_ids->outcomeUnknown(id);
        throw;
    }
}

QString TServerMethods1Client::EchoString(const QString &Value)
{
    return ToText(Invoke("EchoString", Value));
}

QString TServerMethods1Client::ReverseString(const QString &Value)
{
    return ToText(Invoke("ReverseString", Value));
}

int TServerMethods1Client::Exe_SQL(QString &Result_Str, const QString &SqlStr)
{
    return ToInt(Invoke("Exe_SQL", Out(Result_Str), SqlStr));
}

int TServerMethods1Client::GetSearchData(QString &Result_Str, const QString &SqlStr, QByteArray &V1)
{
    return ToInt(Invoke("GetSearchData", Out(Result_Str), SqlStr, Out(V1)));
}

int TServerMethods1Client::czydl(QString &Result_Str, const QString &U_Name, const QString &AppID, int Client_Ver, const QString &APassword)
{
    return ToInt(Invoke("czydl", Out(Result_Str), U_Name, AppID, Client_Ver, APassword));
}

int TServerMethods1Client::GetSignOnToken(QString &Token)
{
    return ToInt(Invoke("GetSignOnToken", Out(Token)));
}

int TServerMethods1Client::ResumeSignOn(QString &Result_Str, const QString &Token)
{
    return ToInt(Invoke("ResumeSignOn", Out(Result_Str), Token));
}

int TServerMethods1Client::Update_Dqhy(QString &Result_Str)
{
    return ToInt(Invoke("Update_Dqhy", Out(Result_Str)));
}

int TServerMethods1Client::Update_Data(QString &Result_Str)
{
    return ToInt(Invoke("Update_Data", Out(Result_Str)));
}

int TServerMethods1Client::Delete_Log_Work(QString &Result_Str)
{
    return ToInt(Invoke("Delete_Log_Work", Out(Result_Str)));
}

int TServerMethods1Client::AddOperator(const QString &AID, const QString &AName, const QString &APassword, const QString &APowerC, const QString &APowerM, const QString &APowerR, const QString &APowerP, const QString &APowerS, const QString &Chain_ID, const QString &Chain_Name)
{
    return ToInt(Invoke("AddOperator", AID, AName, APassword, APowerC, APowerM, APowerR, APowerP, APowerS, Chain_ID, Chain_Name));
}

int TServerMethods1Client::UpdateOperatorByID(const QString &AID, const QString &AName, const QString &APassword, const QString &APowerC, const QString &APowerM, const QString &APowerR, const QString &APowerP, const QString &APowerS, const QString &Chain_ID, const QString &Chain_Name)
{
    return ToInt(Invoke("UpdateOperatorByID", AID, AName, APassword, APowerC, APowerM, APowerR, APowerP, APowerS, Chain_ID, Chain_Name));
}

int TServerMethods1Client::DeleteOperatorByID(const QString &AID)
{
    return ToInt(Invoke("DeleteOperatorByID", AID));
}

int TServerMethods1Client::ChangePassword(QString &Result_Str, const QString &AOldPassword, const QString &ANewPassword)
{
    return ToInt(Invoke("ChangePassword", Out(Result_Str), AOldPassword, ANewPassword));
}

int TServerMethods1Client::CheckPassword(QString &Result_Str, const QString &APassword)
{
    return ToInt(Invoke("CheckPassword", Out(Result_Str), APassword));
}

int TServerMethods1Client::CheckMemberPass(QString &Result_Str, const QString &M_id, const QString &APass)
{
    return ToInt(Invoke("CheckMemberPass", Out(Result_Str), M_id, APass));
}

int TServerMethods1Client::ClearDatabase(int A1, const QString &AbDatetime, const QString &AeDatetime, const QString &ACzy)
{
    return ToInt(Invoke("ClearDatabase", A1, AbDatetime, AeDatetime, ACzy));
}

int TServerMethods1Client::Update_Image(QString &Result_Str, const QString &M_id, const ByteArrayVariant &v1)
{
    return ToInt(Invoke("Update_Image", Out(Result_Str), M_id, v1));
}

int TServerMethods1Client::Update_Member_PC(QString &Result_Str, const QByteArray &Hyxx)
{
    return ToInt(Invoke("Update_Member_PC", Out(Result_Str), Hyxx));
}

int TServerMethods1Client::CashierMember(QString &Result_Str, const QString &Text, bool ById, QString &SubCard,
                                         QByteArray &Member, QByteArray &Rebate, QByteArray &Photo, QByteArray &Bills,
                                         QByteArray &Lines, QByteArray &TopUps, QByteArray &Reminders, QByteArray &Exchanges)
{
    return ToInt(Invoke("CashierMember", Out(Result_Str), Text, ById, Out(SubCard), Out(Member), Out(Rebate), Out(Photo),
                        Out(Bills), Out(Lines), Out(TopUps), Out(Reminders), Out(Exchanges)));
}

int TServerMethods1Client::Select_wxSelectUser(QString &Result_Str, const QString &str, int wxSelect, QByteArray &v0)
{
    return ToInt(Invoke("Select_wxSelectUser", Out(Result_Str), str, wxSelect, Out(v0)));
}

int TServerMethods1Client::Import_WxUser(QString &Result_Str, const QByteArray &v0)
{
    return ToInt(Invoke("Import_WxUser", Out(Result_Str), v0));
}

int TServerMethods1Client::DeleteMemberByID(const QString &AID, const QString &AMName, const QString &ACzy)
{
    return ToInt(Invoke("DeleteMemberByID", AID, AMName, ACzy));
}

int TServerMethods1Client::AddRebate_Card(const QString &AID, const QString &AC_R_Name, double AC_Rebate, double C_UP, double C_Down)
{
    return ToInt(Invoke("AddRebate_Card", AID, AC_R_Name, AC_Rebate, C_UP, C_Down));
}

int TServerMethods1Client::UpdateRebate_CardByID(const QString &AID, const QString &AC_R_Name, double AC_Rebate, double C_UP, double C_Down)
{
    return ToInt(Invoke("UpdateRebate_CardByID", AID, AC_R_Name, AC_Rebate, C_UP, C_Down));
}

int TServerMethods1Client::AddBank_Card(const QString &AID, const QString &AC_B_Name, int AC_Class, double AC_Percent, double AC_Add, double AC_Encouragement, const QString &AC_Bz)
{
    return ToInt(Invoke("AddBank_Card", AID, AC_B_Name, AC_Class, AC_Percent, AC_Add, AC_Encouragement, AC_Bz));
}

int TServerMethods1Client::UpdateBank_CardByID(const QString &AID, const QString &AC_B_Name, int AC_Class, double AC_Percent, double AC_Add, double AC_Encouragement, const QString &AC_Bz)
{
    return ToInt(Invoke("UpdateBank_CardByID", AID, AC_B_Name, AC_Class, AC_Percent, AC_Add, AC_Encouragement, AC_Bz));
}

int TServerMethods1Client::AddDegree_Card(const QString &AID, const QString &AName, double APay, int ACounts, const QString &ANote)
{
    return ToInt(Invoke("AddDegree_Card", AID, AName, APay, ACounts, ANote));
}

int TServerMethods1Client::UpdateDeGree_Card(const QString &AID, const QString &AName, double APay, int ACounts, const QString &ANote)
{
    return ToInt(Invoke("UpdateDeGree_Card", AID, AName, APay, ACounts, ANote));
}

int TServerMethods1Client::DeleteRebate_CardByID(QString &Result_Str, const QString &AID)
{
    return ToInt(Invoke("DeleteRebate_CardByID", Out(Result_Str), AID));
}

int TServerMethods1Client::DeleteBank_CardByID(QString &Result_Str, const QString &AID)
{
    return ToInt(Invoke("DeleteBank_CardByID", Out(Result_Str), AID));
}

int TServerMethods1Client::DeleteDegree_CardByID(QString &Result_Str, const QString &AID)
{
    return ToInt(Invoke("DeleteDegree_CardByID", Out(Result_Str), AID));
}

int TServerMethods1Client::UpdateRebate_CardJfje(QString &Result_Str, const QString &AC_R_Name, Currency Ajfje)
{
    return ToInt(Invoke("UpdateRebate_CardJfje", Out(Result_Str), AC_R_Name, Ajfje));
}

int TServerMethods1Client::AddChainSet(QString &Result_Str, const QString &AID, const QString &AChain_Name, const QString &AChain_TEL, const QString &AChain_Address)
{
    return ToInt(Invoke("AddChainSet", Out(Result_Str), AID, AChain_Name, AChain_TEL, AChain_Address));
}

int TServerMethods1Client::UpdateChainSetByID(QString &Result_Str, const QString &AID, const QString &AChain_Name, const QString &AChain_TEL, const QString &AChain_Address)
{
    return ToInt(Invoke("UpdateChainSetByID", Out(Result_Str), AID, AChain_Name, AChain_TEL, AChain_Address));
}

int TServerMethods1Client::DeleteChainSetByID(QString &Result_Str, const QString &AID)
{
    return ToInt(Invoke("DeleteChainSetByID", Out(Result_Str), AID));
}

int TServerMethods1Client::Update_Member_Money_PC(QString &Result_Str, const QByteArray &Hyxx)
{
    return ToInt(Invoke("Update_Member_Money_PC", Out(Result_Str), Hyxx));
}

int TServerMethods1Client::ChangeCardNo(const QString &ANewCardNo, const QString &AOldCardNo, const QString &ABz, const QString &ACzy, const QString &AOldCardNo_ID)
{
    return ToInt(Invoke("ChangeCardNo", ANewCardNo, AOldCardNo, ABz, ACzy, AOldCardNo_ID));
}

int TServerMethods1Client::UpdateMemberIntegral(const QString &AMID, const QString &AMC, const QString &ACzy, const QString &ABz, int AAmount, int ASyjf, bool APrintFlag)
{
    return ToInt(Invoke("UpdateMemberIntegral", AMID, AMC, ACzy, ABz, AAmount, ASyjf, APrintFlag));
}

int TServerMethods1Client::Transfer(const QString &AFromCardNo, const QString &AToCardNo, const QString &ACzy, const QString &ABz, const QString &Chain_Name, double AAmount)
{
    return ToInt(Invoke("Transfer", AFromCardNo, AToCardNo, ACzy, ABz, Chain_Name, AAmount));
}

int TServerMethods1Client::Delete_Consume(QString &Result_Str, const QString &Consume_id, const QString &C_R_Name, const QString &Czy, bool AutoUp)
{
    return ToInt(Invoke("Delete_Consume", Out(Result_Str), Consume_id, C_R_Name, Czy, AutoUp));
}

int TServerMethods1Client::Delete_Exchange(QString &Result_Str, const QString &id)
{
    return ToInt(Invoke("Delete_Exchange", Out(Result_Str), id));
}

int TServerMethods1Client::SaveCountConsume(const QString &AM_ID, const QString &ACzy, const QString &AC_M_ID, const QString &ABz, const QString &AMC, const QString &AHylx, const QString &AC_Name, double AAmount, double ASycs, bool APrintFlag)
{
    return ToInt(Invoke("SaveCountConsume", AM_ID, ACzy, AC_M_ID, ABz, AMC, AHylx, AC_Name, AAmount, ASycs, APrintFlag));
}

int TServerMethods1Client::SaveExchange(const QString &AMID, const QString &ACzy, const QByteArray &V)
{
    return ToInt(Invoke("SaveExchange", AMID, ACzy, V));
}

int TServerMethods1Client::SaveConsume(const QDateTime &AOptDatetime, const QString &ACzy, const QString &AM_Id, const QString &AC_B_Name, const QString &ABz, const QString &AC_M_ID, const QString &AFkfs, const QString &AC_R_Name, const QString &AMC, const QString &AC_Name, const QString &ATemp_ID, double Axfze, double AYsze, double ACzk, double Axj, double Axyk, double Ajfje, double jf, double ASyje, const QByteArray &Vspxx, QString &Consume_id, QString &AMsg, bool AShow, bool APrintFlag, Currency FK_Djq, Currency FK_Zfb, Currency FK_Wx, Currency FK_Qt, const QByteArray &Vjssp)
{
    return ToInt(Invoke("SaveConsume", AOptDatetime, ACzy, AM_Id, AC_B_Name, ABz, AC_M_ID, AFkfs, AC_R_Name, AMC, AC_Name, ATemp_ID, Axfze, AYsze, ACzk, Axj, Axyk, Ajfje, jf, ASyje, Vspxx, Out(Consume_id), Out(AMsg), AShow, APrintFlag, FK_Djq, FK_Zfb, FK_Wx, FK_Qt, Vjssp));
}

int TServerMethods1Client::SaveReturn(const QDateTime &AOptDatetime, const QString &ACzy, const QString &AM_Id, const QString &AC_B_Name, const QString &ABz, const QString &AC_M_ID, const QString &AFkfs, const QString &AC_R_Name, const QString &AMC, const QString &AC_Name, double Axfze, double AYsze, double ACzk, double Axj, double Axyk, double Ajfje, double jf, double ASyje, double AKnje, double AHyjf, double Adjq, double AZfz, double AWx, double AQt, const QByteArray &V, const QString &AMsg, bool AShow, bool APrintFlag, QString &Consume_id)
{
    return ToInt(Invoke("SaveReturn", AOptDatetime, ACzy, AM_Id, AC_B_Name, ABz, AC_M_ID, AFkfs, AC_R_Name, AMC, AC_Name, Axfze, AYsze, ACzk, Axj, Axyk, Ajfje, jf, ASyje, AKnje, AHyjf, Adjq, AZfz, AWx, AQt, V, AMsg, AShow, APrintFlag, Out(Consume_id)));
}

int TServerMethods1Client::Save_Gd(QString &Result_Str, const QByteArray &djxx, const QByteArray &spxx, const QByteArray &jssp)
{
    return ToInt(Invoke("Save_Gd", Out(Result_Str), djxx, spxx, jssp));
}

int TServerMethods1Client::AddGood_Unit(const QString &AUnit)
{
    return ToInt(Invoke("AddGood_Unit", AUnit));
}

int TServerMethods1Client::Update_Good_Sort(QString &Result_Str, const QByteArray &Good_Sort)
{
    return ToInt(Invoke("Update_Good_Sort", Out(Result_Str), Good_Sort));
}

int TServerMethods1Client::Update_Sys_Setup(QString &Result_Str, const QByteArray &Setup)
{
    return ToInt(Invoke("Update_Sys_Setup", Out(Result_Str), Setup));
}

int TServerMethods1Client::Update_Everyday(QString &Result_Str, bool Everyday)
{
    return ToInt(Invoke("Update_Everyday", Out(Result_Str), Everyday));
}

int TServerMethods1Client::Update_Integral(QString &Result_Str, const QByteArray &Points)
{
    return ToInt(Invoke("Update_Integral", Out(Result_Str), Points));
}

int TServerMethods1Client::Update_SMS_SYS(QString &Result_Str, const QByteArray &Sms)
{
    return ToInt(Invoke("Update_SMS_SYS", Out(Result_Str), Sms));
}

int TServerMethods1Client::Update_Good(QString &Result_Str, const QByteArray &Good)
{
    return ToInt(Invoke("Update_Good", Out(Result_Str), Good));
}

int TServerMethods1Client::Update_Sptj(QString &Result_Str, const QByteArray &Good, const QByteArray &Good_Mx)
{
    return ToInt(Invoke("Update_Sptj", Out(Result_Str), Good, Good_Mx));
}

int TServerMethods1Client::Update_Good_Cgjh(QString &Result_Str, const QByteArray &Good)
{
    return ToInt(Invoke("Update_Good_Cgjh", Out(Result_Str), Good));
}

int TServerMethods1Client::Update_Good_Cgth(QString &Result_Str, const QByteArray &Good, bool MinusStock)
{
    return ToInt(Invoke("Update_Good_Cgth", Out(Result_Str), Good, MinusStock));
}

