#include "server/methods/MethodRights.h"

#include "rules/Names.h"

#include <QHash>

namespace {

using namespace Rights;

// Each data-changing method and the flags the till tests on every way to it (any one will
// do). The operator methods, DeleteMemberByID and ClearDatabase check their own right with
// their own results; the own password, the daily member update, the upgrade and the till's
// SQL text need no flag.
const QHash<QString, std::vector<Flag>> &table()
{
    static const QHash<QString, std::vector<Flag>> t = {
        // The member editor, opened from the cashier or the member list, and the import.
        {QStringLiteral("Update_Member_PC"),
         {M_Consume::AddMember, M_Consume::ChangeMember, Member::Add, Member::Change, Member::Import}},
        {QStringLiteral("Update_Image"), {M_Consume::AddMember, M_Consume::ChangeMember, Member::Add, Member::Change}},
        // The WeChat followers, imported from the member list beside the members.
        {QStringLiteral("Import_WxUser"), {Member::Import}},
        // Card types: 会员卡设置.
        {QStringLiteral("AddRebate_Card"), {Sys_Setup::CardTypes}},
        {QStringLiteral("UpdateRebate_CardByID"), {Sys_Setup::CardTypes}},
        {QStringLiteral("AddBank_Card"), {Sys_Setup::CardTypes}},
        {QStringLiteral("UpdateBank_CardByID"), {Sys_Setup::CardTypes}},
        {QStringLiteral("AddDegree_Card"), {Sys_Setup::CardTypes}},
        {QStringLiteral("UpdateDeGree_Card"), {Sys_Setup::CardTypes}},
        {QStringLiteral("DeleteRebate_CardByID"), {Sys_Setup::CardTypes}},
        {QStringLiteral("DeleteBank_CardByID"), {Sys_Setup::CardTypes}},
        {QStringLiteral("DeleteDegree_CardByID"), {Sys_Setup::CardTypes}},
        // A level's money per point: 按会员等级设置积分, opened from 积分设置.
        {QStringLiteral("UpdateRebate_CardJfje"), {Sys_Setup::PointsSettings}},
        // Branches: 分店设置, and 添加分店 of the operator editor; both are the operators' business.
        {QStringLiteral("AddChainSet"), {Sys_Setup::Operators}},
        {QStringLiteral("UpdateChainSetByID"), {Sys_Setup::Operators}},
        {QStringLiteral("DeleteChainSetByID"), {Sys_Setup::Operators}},
        // The top-up, from the cashier or the member list.
        {QStringLiteral("Update_Member_Money_PC"), {M_Consume::TopUp, Member::TopUp}},
        {QStringLiteral("ChangeCardNo"), {Member::ChangeCard}},
        {QStringLiteral("UpdateMemberIntegral"), {Member::AddPoints, Member::TakePoints}},
        {QStringLiteral("Transfer"), {Member::Transfer}},
        // The cashier.
        {QStringLiteral("SaveConsume"), {M_Consume::Sale}},
        {QStringLiteral("SaveReturn"), {M_Consume::Return}},
        {QStringLiteral("Save_Gd"), {M_Consume::Sale, M_Consume::Return}},   // the sale dialog hangs its bill
        {QStringLiteral("Delete_Consume"), {M_Consume::DeleteBill}},
        {QStringLiteral("SaveCountConsume"), {M_Consume::CountUse}},
        {QStringLiteral("SaveExchange"), {M_Consume::Exchange}},
        {QStringLiteral("Delete_Exchange"), {M_Consume::DeleteExchange}},
        // Goods: the editor (its units and categories too), and from the goods list, which
        // 查看商品信息 opens, the import and the price change, which test nothing more.
        {QStringLiteral("Update_Good"), {Goods::Add, Goods::Change, Goods::View}},
        {QStringLiteral("AddGood_Unit"), {Goods::Add, Goods::Change}},
        {QStringLiteral("Update_Good_Sort"), {Goods::Add, Goods::Change}},
        {QStringLiteral("Update_Sptj"), {Goods::View}},
        {QStringLiteral("Update_Good_Cgjh"), {Goods::Purchase}},
        {QStringLiteral("Update_Good_Cgth"), {Goods::SupplierReturn}},
        // The operation log: 删除日志 of the log window.
        {QStringLiteral("Delete_Log_Work"), {Sys_Setup::DeleteLog}},
        // The settings windows: 其它设置 (the SMS centre's account, switches and templates
        // are shop settings too), 积分设置. The daily list's own switch needs none.
        {QStringLiteral("Update_Sys_Setup"), {Sys_Setup::OtherSettings}},
        {QStringLiteral("Update_SMS_SYS"), {Sys_Setup::OtherSettings}},
        {QStringLiteral("Update_Integral"), {Sys_Setup::PointsSettings}},
    };
    return t;
}

bool isAdmin(const QString &name) { return name.compare(QStringView(Names::Admin), Qt::CaseInsensitive) == 0; }

template <typename Flags>
bool holdsAny(ServerContext &ctx, const Flags &anyOf)
{
    if (ctx.operatorName.isEmpty())
        return false;
    if (isAdmin(ctx.operatorName))
        return std::any_of(anyOf.begin(), anyOf.end(), isFlag);
    // The signed-on operator by its exact name (the column's collation ignores case).
    const QList<QVariantList> found = ctx.store.rows(
        QStringLiteral("SELECT p.M_Consume, p.Member, p.Report, p.Goods, p.Sys_Setup FROM UserPopedom p "
                       "JOIN Users u ON u.id = p.u_id WHERE u.U_Name = ? COLLATE BINARY"),
        {ctx.operatorName});
    if (found.size() != 1)
        return false;
    return std::any_of(anyOf.begin(), anyOf.end(), [&](const Flag &f) {
        return f.area >= 1 && f.area <= found[0].size() && grants(found[0][f.area - 1].toString(), f);
    });
}

} // namespace

bool holdsRight(ServerContext &ctx, std::initializer_list<Flag> anyOf) { return holdsAny(ctx, anyOf); }

void requireRight(ServerContext &ctx, std::initializer_list<Flag> anyOf)
{
    if (!holdsAny(ctx, anyOf))
        throw RightRefused{};
}

std::vector<Flag> methodRights(const QString &method) { return table().value(method); }

void checkMethodRight(ServerContext &ctx, const QString &method)
{
    const auto it = table().constFind(method);
    if (it == table().constEnd() || ctx.operatorName.isEmpty())
        return;
    if (!holdsAny(ctx, *it))
        throw RightRefused{};
}

Store::TillWriteRight tillWriteRight(ServerContext &ctx)
{
    return [&ctx](TillAccess::Write write, const QString &table) -> QString {
        if (table.compare(QLatin1String("M_Remind"), Qt::CaseInsensitive) != 0)
            return QString::fromUtf16(RefusedText);
        const Flag fromCashier = write == TillAccess::Write::Insert   ? M_Consume::AddRemind
                                 : write == TillAccess::Write::Update ? M_Consume::ChangeRemind
                                                                      : M_Consume::DeleteRemind;
        return holdsAny(ctx, std::initializer_list<Flag>{Member::EditReminds, fromCashier}) ? QString()
                                                                                            : QString::fromUtf16(RefusedText);
    };
}

QCborValue rightRefusal(const MethodSignature &sig, QCborArray &params)
{
    if (sig.hasResultStr())
        params[0] = QString::fromUtf16(RefusedText);
    return RefusedResult;
}
