/*
 * Checks, describes, saves, loads and deletes the three kinds of card type: discount, stored-value
 * and count. Each check returns a CardCheck that tests true only when no field was refused. Each
 * save trims the name and, for stored-value and count types, builds the note from the entry's
 * figures. It then makes one typed add or update call through cardCall. Each kind maps to its
 * table and to its name column in Member, and the delete uses that column to refuse a type that
 * members still hold before it asks for confirmation and calls the server.
 */
#include "members/logic/CardTypes.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/pCCU.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"
#include "rules/CardTypeRules.h"

namespace {

// Fixed two decimals, so 0.9 gives "0.90" and 12.345 gives a two-decimal text, as the editors show
// amounts.
QString money(double v) { return QString::number(v, 'f', 2); }

// Runs one server call through CodedCall, with CardTypeRules::text turning a coded refusal into
// its message.
bool cardCall(const std::function<int(TServerMethods1Client &)> &call) { return CodedCall(call, CardTypeRules::text); }

struct KindTexts
{
    QString inUse, confirm;
};

// The Degree case breaks to the shared return below, so any value other than Rebate or Bank gets
// the count-type texts.
KindTexts kindTexts(CardKind kind)
{
    switch (kind) {
    case CardKind::Rebate:
        return {QStringLiteral("该会员等级已经有会员在使用，不能删除！"), QStringLiteral("是否要删除该折扣卡?")};
    case CardKind::Bank:
        return {QStringLiteral("该优惠种类已经有会员在使用，不能删除！"), QStringLiteral("是否要删除该优惠种类?")};
    case CardKind::Degree:
        break;
    }
    return {QStringLiteral("该计次卡类型已经有会员在使用，不能删除！"), QStringLiteral("是否要删除该计次卡类型?")};
}

} // namespace

CardCheck CheckRebate(const RebateEntry &e)
{
    using F = CardCheck::Field;
    if (e.name.trimmed().isEmpty())
        return {F::Name, CardTypeText::RebateNameEmpty};
    // The rate must lie in 0..1 inclusive: 1.2 or -0.1 is refused, while 0 and 1 pass.
    if (e.rate > 1 || e.rate < 0)
        return {F::Rate, CardTypeText::RateOutOfRange};
    // Equal bounds pass; a start of 100 with an end of 50 is refused, and the focus goes to the
    // start field.
    if (e.rangeStart > e.rangeEnd)
        return {F::RangeStart, CardTypeText::RangeReversed};
    return {};
}

CardCheck CheckBank(const BankEntry &e)
{
    if (e.name.trimmed().isEmpty())
        return {CardCheck::Field::Name, CardTypeText::BankNameEmpty};
    return {};
}

CardCheck CheckDegree(const DegreeEntry &e)
{
    if (e.name.trimmed().isEmpty())
        return {CardCheck::Field::Name, CardTypeText::DegreeNameEmpty};
    return {};
}

QString BankDescription(const BankEntry &e)
{
    switch (e.cardClass) {
    // Deposit bonus: a percent of 1.1 gives a note ending "*1.10".
    case 1: return QStringLiteral("实际存入卡内金额=交费金额*") + money(e.percent);
    // Cash back: a threshold of 100 and a credit of 10 fill in "100.00" and "10.00".
    case 2: return QStringLiteral("单次消费满%1元,向卡内存入%2元").arg(money(e.threshold), money(e.credit));
    // Any other class, 0 included, gets an empty note.
    default: return QString();
    }
}

QString DegreeDescription(const DegreeEntry &e)
{
    return QStringLiteral("交费%1元，可使用%2次").arg(money(e.price)).arg(e.uses);
}

QString CardClassText(int cardClass)
{
    switch (cardClass) {
    case 1: return CardTypeText::ClassDeposit;
    case 2: return CardTypeText::ClassCashBack;
    // An unknown class shows as its number, for example "0".
    default: return QString::number(cardClass);
    }
}

bool SaveRebate(const RebateEntry &e, bool adding)
{
    const QString name = e.name.trimmed();
    // adding chooses between the add method and the update of the row with e.id; the name is sent
    // trimmed.
    return cardCall([&](TServerMethods1Client &s) {
        return adding ? s.AddRebate_Card(e.id, name, e.rate, e.rangeStart, e.rangeEnd)
                      : s.UpdateRebate_CardByID(e.id, name, e.rate, e.rangeStart, e.rangeEnd);
    });
}

bool SaveBank(BankEntry e, bool adding)
{
    // A percent of 0 is sent as 1, and because the note is built afterwards it reads "*1.00" too.
    // e is a copy, so the caller's entry keeps its 0.
    if (e.percent == 0)
        e.percent = 1;
    const QString name = e.name.trimmed();
    const QString note = BankDescription(e);
    return cardCall([&](TServerMethods1Client &s) {
        return adding ? s.AddBank_Card(e.id, name, e.cardClass, e.percent, e.threshold, e.credit, note)
                      : s.UpdateBank_CardByID(e.id, name, e.cardClass, e.percent, e.threshold, e.credit, note);
    });
}

bool SaveDegree(const DegreeEntry &e, bool adding)
{
    const QString name = e.name.trimmed();
    const QString note = DegreeDescription(e);
    return cardCall([&](TServerMethods1Client &s) {
        return adding ? s.AddDegree_Card(e.id, name, e.price, e.uses, note)
                      : s.UpdateDeGree_Card(e.id, name, e.price, e.uses, note);
    });
}

QString CardTypeTable(CardKind kind)
{
    switch (kind) {
    case CardKind::Rebate: return QStringLiteral("Rebate_Card");
    case CardKind::Bank: return QStringLiteral("Bank_Card");
    case CardKind::Degree: break;
    }
    return QStringLiteral("Degree_Card");
}

QString CardTypeNameColumn(CardKind kind)
{
    switch (kind) {
    case CardKind::Rebate: return QStringLiteral("C_R_Name");
    case CardKind::Bank: return QStringLiteral("C_B_Name");
    case CardKind::Degree: break;
    }
    return QStringLiteral("C_D_Name");
}

QString NewCardTypeId(CardKind kind) { return GetId(CardTypeTable(kind)); }

bool LoadCardTypes(CardKind kind, TClientDataSet &cds)
{
    // Rows are ordered by id. On failure the data set is closed, so the caller never sees stale
    // rows.
    if (Select_SQL(QStringLiteral("select * from %1 order by id").arg(CardTypeTable(kind)), cds))
        return true;
    cds.Close();
    return false;
}

bool DeleteCardType(CardKind kind, const QString &id, const QString &name)
{
    const KindTexts texts = kindTexts(kind);
    TClientDataSet cds;
    // Counts the members whose name column for this kind holds the quoted type name; a failed
    // query ends the delete with false.
    if (!Select_SQL(QStringLiteral("select count(*) from Member where %1=%2")
                        .arg(CardTypeNameColumn(kind), QuotedStr(name)), cds))
        return false;
    // A result with no rows counts as no member using the type.
    if (!cds.IsEmpty() && cds.Fields(0).AsInteger() > 0) {
        Msg::Info(texts.inUse);
        return false;
    }
    // Declining the question ends the delete without any server call.
    if (!Msg::Confirm(texts.confirm))
        return false;
    // The server asks again whether a member holds it (another till may have given it out since).
    return TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &resultStr) {
        // Degree falls through to the count-type delete after the switch.
        switch (kind) {
        case CardKind::Rebate: return s.DeleteRebate_CardByID(resultStr, id);
        case CardKind::Bank: return s.DeleteBank_CardByID(resultStr, id);
        case CardKind::Degree: break;
        }
        return s.DeleteDegree_CardByID(resultStr, id);
    });
}
