/*
 * Builds the single method table that every session dispatches through: each signature text is
 * parsed into a name, parameter kinds and in-out marks, and the register functions then attach
 * handlers to names already declared. ServerSession checks a call's method name and argument count
 * against that table, runs the handler with its own context, and turns store errors into platform
 * errors for the caller. LogWork adds one operation-log row under the session's operator. Every
 * signature must be declared before any handler is implemented, because implement asserts that the
 * name is known.
 */
#include "server/Methods.h"

#include "platform/text/TextFormat.h"

#include <QDateTime>
#include <QDebug>

namespace {

// name(kinds): '&' marks an in-out parameter; "-> text" a text result.
const char *const Signatures[] = {
    "EchoString(Value:text) -> text",
    "ReverseString(Value:text) -> text",
    "Exe_SQL(&Result_Str:text, SqlStr:text)",
    "GetSearchData(&Result_Str:text, SqlStr:text, &V1:packet)",
    "czydl(&Result_Str:text, U_Name:text, AppID:text, Client_Ver:int, APassword:text)",
    "Update_Dqhy(&Result_Str:text)",
    "Update_Data(&Result_Str:text)",
    "AddOperator(AID:text, AName:text, APassword:text, APowerC:text, APowerM:text, APowerR:text, APowerP:text, APowerS:text, Chain_ID:text, Chain_Name:text)",
    "UpdateOperatorByID(AID:text, AName:text, APassword:text, APowerC:text, APowerM:text, APowerR:text, APowerP:text, APowerS:text, Chain_ID:text, Chain_Name:text)",
    "DeleteOperatorByID(AID:text)",
    "ChangePassword(&Result_Str:text, AOldPassword:text, ANewPassword:text)",
    "ClearDatabase(A1:int, AbDatetime:text, AeDatetime:text, ACzy:text)",
    "Update_Image(&Result_Str:text, M_id:text, v1:bytes)",
    "Update_Member_PC(&Result_Str:text, Hyxx:packet)",
    "Select_wxSelectUser(&Result_Str:text, str:text, wxSelect:int, &v0:packet)",
    "DeleteMemberByID(AID:text, AMName:text, ACzy:text)",
    "AddRebate_Card(AID:text, AC_R_Name:text, AC_Rebate:dbl, C_UP:dbl, C_Down:dbl)",
    "UpdateRebate_CardByID(AID:text, AC_R_Name:text, AC_Rebate:dbl, C_UP:dbl, C_Down:dbl)",
    "AddBank_Card(AID:text, AC_B_Name:text, AC_Class:int, AC_Percent:dbl, AC_Add:dbl, AC_Encouragement:dbl, AC_Bz:text)",
    "UpdateBank_CardByID(AID:text, AC_B_Name:text, AC_Class:int, AC_Percent:dbl, AC_Add:dbl, AC_Encouragement:dbl, AC_Bz:text)",
    "AddDegree_Card(AID:text, AName:text, APay:dbl, ACounts:int, ANote:text)",
    "UpdateDeGree_Card(AID:text, AName:text, APay:dbl, ACounts:int, ANote:text)",
    "Update_Member_Money_PC(&Result_Str:text, Hyxx:packet)",
    "ChangeCardNo(ANewCardNo:text, AOldCardNo:text, ABz:text, ACzy:text, AOldCardNo_ID:text)",
    "UpdateMemberIntegral(AMID:text, AMC:text, ACzy:text, ABz:text, AAmount:int, ASyjf:int, APrintFlag:bool)",
    "Transfer(AFromCardNo:text, AToCardNo:text, ACzy:text, ABz:text, Chain_Name:text, AAmount:dbl)",
    "Delete_Consume(&Result_Str:text, Consume_id:text, C_R_Name:text, Czy:text, AutoUp:bool)",
    "Delete_Exchange(&Result_Str:text, id:text)",
    "SaveCountConsume(AM_ID:text, ACzy:text, AC_M_ID:text, ABz:text, AMC:text, AHylx:text, AC_Name:text, AAmount:dbl, ASycs:dbl, APrintFlag:bool)",
    "SaveExchange(AMID:text, ACzy:text, V:packet)",
    "SaveConsume(AOptDatetime:time, ACzy:text, AM_Id:text, AC_B_Name:text, ABz:text, AC_M_ID:text, AFkfs:text, AC_R_Name:text, AMC:text, AC_Name:text, ATemp_ID:text, "
    "Axfze:dbl, AYsze:dbl, ACzk:dbl, Axj:dbl, Axyk:dbl, Ajfje:dbl, jf:dbl, ASyje:dbl, Vspxx:packet, &Consume_id:text, AMsg:text, AShow:bool, APrintFlag:bool, "
    "FK_Djq:cur, FK_Zfb:cur, FK_Wx:cur, FK_Qt:cur, Vjssp:packet)",
    "SaveReturn(AOptDatetime:time, ACzy:text, AM_Id:text, AC_B_Name:text, ABz:text, AC_M_ID:text, AFkfs:text, AC_R_Name:text, AMC:text, AC_Name:text, "
    "Axfze:dbl, AYsze:dbl, ACzk:dbl, Axj:dbl, Axyk:dbl, Ajfje:dbl, jf:dbl, ASyje:dbl, AKnje:dbl, AHyjf:dbl, Adjq:dbl, AZfz:dbl, AWx:dbl, AQt:dbl, "
    "V:packet, AMsg:text, AShow:bool, APrintFlag:bool, &Consume_id:text)",
    "Save_Gd(&Result_Str:text, djxx:packet, spxx:packet, jssp:packet)",
    "AddGood_Unit(AUnit:text)",
    "Update_Good_Sort(&Result_Str:text, Good_Sort:packet)",
    "Update_Good(&Result_Str:text, Good:packet)",
    "Update_Sptj(&Result_Str:text, Good:packet, Good_Mx:packet)",
    "Update_Good_Cgjh(&Result_Str:text, Good:packet)",
    "Update_Good_Cgth(&Result_Str:text, Good:packet, MinusStock:bool)",
    "CheckMemberPass(&Result_Str:text, M_id:text, APass:text)",
};

// The kind words are the ones the signature texts use after the colon; a word missing from this
// table stops a debug build with the word in the message.
ParamKind kindOf(const QString &k)
{
    static const QHash<QString, ParamKind> kinds = {
        {QStringLiteral("text"), ParamKind::Text}, {QStringLiteral("int"), ParamKind::Int},
        {QStringLiteral("dbl"), ParamKind::Dbl},   {QStringLiteral("bool"), ParamKind::Bool},
        {QStringLiteral("cur"), ParamKind::Cur},   {QStringLiteral("time"), ParamKind::Time},
        {QStringLiteral("packet"), ParamKind::Packet}, {QStringLiteral("bytes"), ParamKind::Bytes},
    };
    const auto it = kinds.find(k);
    Q_ASSERT_X(it != kinds.end(), "MethodTable", qPrintable(k));
    return *it;
}

} // namespace

// All signatures are declared before any register function runs, because implement refuses
// undeclared names. A declared method that no register function implements stays callable by name
// but is answered as unsupported.
MethodTable::MethodTable()
{
    for (const char *s : Signatures)
        declare(QString::fromLatin1(s));
    registerGenericMethods(*this);
    registerSessionMethods(*this);
    registerLoginMethods(*this);
    registerImageMethods(*this);
    registerOperatorMethods(*this);
    registerMaintenanceMethods(*this);
    registerSaleMethods(*this);
    registerMemberPassMethods(*this);
}

// The table is built once, on first use, and is only read afterwards, so the pointers that
// signature and handler return stay valid.
const MethodTable &MethodTable::instance()
{
    static const MethodTable table;
    return table;
}

// Example: "czydl(&Result_Str:text, U_Name:text, …)" gives the name "czydl" and a first parameter
// Result_Str of kind Text with inOut set. "EchoString(Value:text) -> text" sets textResult,
// because the text from the last ')' onward contains "-> text". Parameters are split at commas, so
// no name or kind may hold one. A name declared twice keeps only the later signature.
void MethodTable::declare(const QString &signature)
{
    MethodSignature m;
    const int open = signature.indexOf(QLatin1Char('('));
    const int close = signature.lastIndexOf(QLatin1Char(')'));
    m.name = signature.left(open).trimmed();
    m.textResult = signature.mid(close).contains(QLatin1String("-> text"));
    const QString inner = signature.mid(open + 1, close - open - 1);
    for (QString p : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        p = p.trimmed();
        ParamSignature ps;
        if (p.startsWith(QLatin1Char('&'))) {
            ps.inOut = true;
            p.remove(0, 1);
        }
        const int colon = p.indexOf(QLatin1Char(':'));
        ps.name = p.left(colon);
        ps.kind = kindOf(p.mid(colon + 1));
        m.params.push_back(ps);
    }
    m_specs.insert(m.name, m);
}

// Returns null for an undeclared name; ServerSession::call treats that as an unknown method.
const MethodSignature *MethodTable::signature(const QString &name) const
{
    const auto it = m_specs.constFind(name);
    return it == m_specs.constEnd() ? nullptr : &*it;
}

// Null means the name is declared but has no handler.
const MethodHandler *MethodTable::handler(const QString &name) const
{
    const auto it = m_handlers.constFind(name);
    return it == m_handlers.constEnd() ? nullptr : &*it;
}

// Lists declared methods, including those without a handler.
QStringList MethodTable::names() const { return m_specs.keys(); }

void MethodTable::implement(const QString &name, MethodHandler h)
{
    Q_ASSERT_X(m_specs.contains(name), "MethodTable::implement", qPrintable(name));
    m_handlers.insert(name, std::move(h));
}

// The operator name starts empty; in this program only a successful czydl sets it on the context.
ServerSession::ServerSession(const QString &databaseFile, const QString &clientId)
    : m_store(databaseFile), m_ctx{m_store, clientId, QString()}
{
}

void ServerSession::interrupt()
{
    m_store.interrupt();
}

// The checks run in a fixed order: an unknown name, then a wrong argument count, then a missing
// handler. For example, czydl declares five parameters, so a call with four is refused with "需要 5
// 个参数，收到 4 个" before any handler runs. Only StoreError is logged and rethrown as PlatformError
// here; any other exception passes through unchanged.
QCborValue ServerSession::call(const QString &method, QCborArray &params, const Rpc::CallInfo &)
{
    const MethodTable &t = MethodTable::instance();
    const MethodSignature *sig = t.signature(method);
    if (!sig)
        throw PlatformError(QStringLiteral("服务器没有方法“%1”").arg(method));
    if (params.size() != qsizetype(sig->params.size()))
        throw PlatformError(QStringLiteral("方法“%1”需要 %2 个参数，收到 %3 个")
                                .arg(method).arg(sig->params.size()).arg(params.size()));
    const MethodHandler *h = t.handler(method);
    if (!h)
        throw PlatformError(QStringLiteral("服务器暂不支持方法“%1”").arg(method));
    try {
        return (*h)(m_ctx, params);
    } catch (const StoreError &e) {
        qWarning().noquote() << "method" << method << "failed:" << e.message();
        throw PlatformError(e.message());
    }
}

// When no operator has signed on, the row is written under "系统". The insert goes through the
// store's exec, so when a caller such as czydl or ClearDatabase holds an open transaction, the log
// row commits or rolls back together with that caller's work.
void LogWork(ServerContext &ctx, const QString &content)
{
    ctx.store.exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES (?, ?, ?)"),
                   {TextFormat::dateTimeText(QDateTime::currentDateTime()), content,
                    ctx.operatorName.isEmpty() ? QStringLiteral("系统") : ctx.operatorName});
}
