// Changes to one member outside a sale: Transfer (stored value from one member to another),
// ChangeCardNo (a new card number) and UpdateMemberIntegral (points added or taken away by
// hand). Each runs in the one transaction the method table opens around it, with its row of
// the operation log; a refusal writes nothing.
//
// What the server decides, whatever a till sends:
// - Balances and points change only by differences, through conditional updates on the
//   current values: a transfer takes only what the source holds at that moment, a decrease
//   never takes the points below 0. Nothing a till read earlier is written back.
// - The operator is the one signed on on this connection (ACzy is not used), the branch its
//   own (Chain_Name is not used); the remaining points after a manual change are the
//   server's (ASyjf is not used) and are the result.
// - A transfer moves whole cents only (an amount with more than two decimals is refused),
//   between members whose cards may be used (CardStateOf: not disabled, not expired by the
//   server's date), and writes its two M_Transfer rows, one for each member, in the same
//   transaction as the balances: the ledger of a member's stored value holds every cent a
//   transfer moved.
// - A card change moves every row that refers to the member by card number with it, and
//   the new number (and the new ID card's inner number) must be free.
//
// The methods have no Result_Str: a refusal is the negative result itself, and the till
// (members/logic/MemberChanges.cpp) keeps the same numbers and their texts.

#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"
#include "server/methods/MethodRights.h"
#include "server/methods/Methods.h"

#include <QDateTime>
#include <QDebug>

#include <cmath>

namespace {

enum ChangeResult {
    Done = 0,
    NotSignedOn = -1,
    NoSuchMember = -2,
    MemberDisabled = -3,
    BadAmount = -4,
    NotEnoughMoney = -5,
    NotEnoughPoints = -6,
    SameMember = -7,
    WalkInMember = -8,
    NoStoredValueCard = -9,
    CardNoTaken = -10,
    BadCardNo = -11,
    BadText = -12,
    StoreFailed = -13,
};

// Widths of the texts as the tables hold them (bytes in GBK).
constexpr int CardWidth = 50;
constexpr int RemarkWidth = 200;

void requireOperator(const ServerContext &ctx)
{
    if (ctx.operatorName.isEmpty())
        throw Refusal{NotSignedOn, {}};
}

struct MemberRow
{
    QString id;   // as stored
    QString bankCard;
    CardState state = CardState::Usable;
};

// The member's row; refused when the card is unknown.
MemberRow findMember(Store &s, const QString &mId)
{
    const QList<QVariantList> r =
        s.rows(QStringLiteral("SELECT M_id, C_B_Name, M_State, End_Data FROM Member WHERE M_id = ?"), {mId});
    if (r.isEmpty())
        throw Refusal{NoSuchMember, mId};
    const QString id = r[0][0].toString();
    return MemberRow{id, r[0][1].toString().trimmed(), CardStateOf(id, r[0][2].toInt(), r[0][3].toString())};
}

// Stored value moves only between members whose cards may be used.
MemberRow usableMember(Store &s, const QString &mId)
{
    const MemberRow m = findMember(s, mId);
    if (m.state != CardState::Usable)
        throw Refusal{MemberDisabled, mId + QStringLiteral("：") + CardStateText(m.state)};
    return m;
}

// Runs one method body; a refusal or a failing store becomes the (negative) result.
template <typename F>
QCborValue run(const char *method, F &&body)
{
    try {
        return body();
    } catch (const Refusal &r) {
        qInfo().noquote() << method << "refused:" << int(r.result) << r.detail;
        return int(r.result);
    } catch (const PlatformError &e) {   // a parameter of the wrong kind
        qInfo().noquote() << method << "refused:" << e.message();
        return int(BadAmount);
    } catch (const StoreError &e) {
        qWarning().noquote() << method << "failed:" << e.message();
        return int(StoreFailed);
    }
}

// The transfer's two ledger rows: the source's (the amount taken, negative) first, whose id
// numbers the transfer, then the target's.
void writeTransferRows(ServerContext &ctx, const QString &from, const QString &to, Currency amount, const QString &remark)
{
    Store &s = ctx.store;
    const QString time = TextFormat::dateTimeText(QDateTime::currentDateTime());
    const QString branch = OperatorBranch(ctx);
    const QString insert = QStringLiteral(
        "INSERT INTO M_Transfer (Transfer_No, M_id, Other_M_id, Transfer_Money, Transfer_Bz, Transfer_DateTime, U_Name, C_Name) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    s.exec(insert, {0, from, to, (-amount).toDouble(), remark, time, ctx.operatorName, branch});
    const qint64 number = s.lastInsertId();
    s.exec(QStringLiteral("UPDATE M_Transfer SET Transfer_No = id WHERE id = ?"), {number});
    s.exec(insert, {number, to, from, amount.toDouble(), remark, time, ctx.operatorName, branch});
}

// Transfer(AFromCardNo, AToCardNo, ACzy, ABz, Chain_Name, AAmount in yuan)
QCborValue transfer(ServerContext &ctx, MethodArgs<MethodList::Transfer> &p)
{
    return run("Transfer", [&]() -> QCborValue {
        requireOperator(ctx);
        const QString from = checkedText(arg<"AFromCardNo">(p).trimmed(), CardWidth, NoSuchMember);
        const QString to = checkedText(arg<"AToCardNo">(p).trimmed(), CardWidth, NoSuchMember);
        const QString remark = checkedText(arg<"ABz">(p).trimmed(), RemarkWidth, BadText);
        const double yuan = arg<"AAmount">(p);
        if (!std::isfinite(yuan) || yuan > 1e12)
            throw Refusal{BadAmount, QString::number(yuan)};
        const Currency amount = Currency::fromDouble(yuan);
        if (amount.raw() <= 0 || amount.raw() % 100 != 0)
            throw Refusal{BadAmount, QString::number(yuan, 'g', 17)};
        if (from.isEmpty() || to.isEmpty())
            throw Refusal{NoSuchMember, {}};
        if (from.compare(WalkIn, Qt::CaseInsensitive) == 0 || to.compare(WalkIn, Qt::CaseInsensitive) == 0)
            throw Refusal{WalkInMember, {}};
        if (from.compare(to, Qt::CaseInsensitive) == 0)
            throw Refusal{SameMember, from};

        Store &s = ctx.store;
        const MemberRow source = usableMember(s, from);
        const MemberRow target = usableMember(s, to);
        if (target.bankCard.isEmpty())
            throw Refusal{NoStoredValueCard, to};
        if (s.exec(QStringLiteral("UPDATE Member SET M_Money = round(M_Money - ?1, 4) "
                                  "WHERE M_id = ?2 AND M_State = 0 AND round(M_Money, 4) >= ?1"),
                   {amount.toDouble(), from}) != 1)
            throw Refusal{NotEnoughMoney, from};
        if (s.exec(QStringLiteral("UPDATE Member SET M_Money = round(M_Money + ?1, 4) WHERE M_id = ?2 AND M_State = 0"),
                   {amount.toDouble(), to}) != 1)
            throw Refusal{NoSuchMember, to};
        writeTransferRows(ctx, source.id, target.id, amount, remark);
        QString log = QStringLiteral("会员转帐：卡号%1转入卡号%2，金额%3").arg(source.id, target.id, TextFormat::money2(amount));
        if (!remark.isEmpty())
            log += QStringLiteral("，备注：") + remark;
        LogWork(ctx, log);
        return int(Done);
    });
}

// A row of a table that refers to a member by card number.
struct CardReference
{
    const char *table;
    const char *column;
};

// Every column that holds a member's card number, the member's own row and the sub-card
// numbers (Child_Member.C_M_ID) apart. The photo is a column of the member's row.
const CardReference CardReferences[] = {
    {"Member", "M_Introducer"},   // the members this one introduced
    {"Child_Member", "M_ID"},     // its sub cards
    {"M_Consume", "M_id"},        // bills
    {"StockChange", "M_id"},      // their goods lines
    {"M_Money", "M_id"},          // top-ups
    {"M_Integral", "M_id"},       // manual and introducer points
    {"M_Remind", "M_id"},         // reminders
    {"ExchangeGoods", "M_id"},    // points exchanges
    {"M_Transfer", "M_id"},       // transfers, its own side
    {"M_Transfer", "Other_M_id"}, // and the other member's
    {"Tel_Record", "M_id"},       // calls that found the member
};

// ChangeCardNo(ANewCardNo, AOldCardNo, ABz, ACzy, AOldCardNo_ID): AOldCardNo_ID is the inner
// number of the new ID card, '' when none was entered. It replaces the old card's inner
// number either way: the old card must no longer find the member.
QCborValue changeCardNo(ServerContext &ctx, MethodArgs<MethodList::ChangeCardNo> &p)
{
    return run("ChangeCardNo", [&]() -> QCborValue {
        requireOperator(ctx);
        const QString newId = checkedText(arg<"ANewCardNo">(p).trimmed(), CardWidth, BadCardNo);
        const QString oldId = arg<"AOldCardNo">(p).trimmed();
        const QString remark = checkedText(arg<"ABz">(p).trimmed(), RemarkWidth, BadText);
        const QString innerNo = checkedText(arg<"AOldCardNo_ID">(p).trimmed(), CardWidth, BadCardNo);
        if (newId.isEmpty())
            throw Refusal{BadCardNo, {}};
        if (oldId.compare(WalkIn, Qt::CaseInsensitive) == 0)
            throw Refusal{WalkInMember, {}};

        Store &s = ctx.store;
        // A disabled card may be changed: a lost card is disabled until its member has a new one.
        const QString stored = findMember(s, oldId).id;
        // Card numbers compare without case, as every lookup of the till does: the member's
        // own number in another case is taken too.
        if (s.scalar(QStringLiteral("SELECT 1 FROM Member WHERE M_id = ?1 "
                                    "UNION ALL SELECT 1 FROM Child_Member WHERE C_M_ID = ?1"), {newId}).isValid())
            throw Refusal{CardNoTaken, newId};
        if (!innerNo.isEmpty()
            && s.scalar(QStringLiteral("SELECT 1 FROM Member WHERE Use_ID = ? AND Use_ID <> '' AND M_id <> ?"), {innerNo, stored}).isValid())
            throw Refusal{CardNoTaken, innerNo};

        s.exec(QStringLiteral("UPDATE Member SET M_id = ?, Use_ID = ? WHERE M_id = ?"), {newId, innerNo, stored});
        for (const CardReference &r : CardReferences)
            s.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(QLatin1String(r.table), QLatin1String(r.column)),
                   {newId, stored});
        QString log = QStringLiteral("会员换卡：原卡号%1，新卡号%2").arg(stored, newId);
        if (!remark.isEmpty())
            log += QStringLiteral("，备注：") + remark;
        LogWork(ctx, log);
        return int(Done);
    });
}

// UpdateMemberIntegral(AMID, AMC, ACzy, ABz, AAmount, ASyjf, APrintFlag): AAmount points
// added (above 0) or taken away (below 0). The result is the member's points afterwards.
// No change (0 points) writes nothing.
QCborValue updateMemberIntegral(ServerContext &ctx, MethodArgs<MethodList::UpdateMemberIntegral> &p)
{
    return run("UpdateMemberIntegral", [&]() -> QCborValue {
        requireOperator(ctx);
        const QString mId = arg<"AMID">(p).trimmed();
        const QString remark = checkedText(arg<"ABz">(p).trimmed(), RemarkWidth, BadText);
        const qint64 amount = arg<"AAmount">(p);
        if (amount > MaxPointsOrUses || amount < -MaxPointsOrUses)
            throw Refusal{BadAmount, QString::number(amount)};
        requireRight(ctx, {amount < 0 ? Rights::Member::TakePoints : Rights::Member::AddPoints});
        if (mId.compare(WalkIn, Qt::CaseInsensitive) == 0)
            throw Refusal{WalkInMember, {}};

        Store &s = ctx.store;
        const MemberRow member = findMember(s, mId);
        if (amount != 0) {
            if (s.exec(QStringLiteral("UPDATE Member SET M_Integral = M_Integral + ?1 "
                                      "WHERE M_id = ?2 AND M_Integral + ?1 >= 0 AND M_Integral + ?1 <= ?3"),
                       {amount, member.id, MaxPointsOrUses}) != 1)
                throw Refusal{amount < 0 ? NotEnoughPoints : BadAmount, member.id};
            s.exec(QStringLiteral("INSERT INTO M_Integral (M_id, Date_Time, Integral, U_Name, Integral_bz) VALUES (?, ?, ?, ?, ?)"),
                   {member.id, TextFormat::dateTimeText(QDateTime::currentDateTime()), amount, ctx.operatorName, remark});
            LogWork(ctx, QStringLiteral("%1：卡号%2，积分%3")
                             .arg(amount > 0 ? QStringLiteral("会员积分增加") : QStringLiteral("会员积分减少"), member.id)
                             .arg(std::llabs(amount)));
        }
        return s.scalar(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = ?"), {member.id}).toLongLong();
    });
}

} // namespace

void registerMemberChangeMethods(MethodTable &t)
{
    t.add<MethodList::Transfer>(MethodWork::Change, MethodRight::anyOf({Rights::Member::Transfer}), transfer);
    t.add<MethodList::ChangeCardNo>(MethodWork::Change, MethodRight::anyOf({Rights::Member::ChangeCard}), changeCardNo);
    t.add<MethodList::UpdateMemberIntegral>(
        MethodWork::Change, MethodRight::anyOf({Rights::Member::AddPoints, Rights::Member::TakePoints}),
        updateMemberIntegral);
}
