// Typed methods that keep the branches (ChainSet): AddChainSet, UpdateChainSetByID and
// DeleteChainSetByID, each with Result_Str. A bill is saved only under the name of a branch
// that exists, so the till's SQL text writes none of this table, and:
// - the number is the key and never changes; two branches never share a name (a bill names
//   its branch by name);
// - a rename moves the operators of the branch (Users.C_ID) to the new name in the same
//   transaction, or their next bills would name a branch that no longer exists;
// - a branch that an operator or a bill names is not deleted.

#include "platform/rpc/Values.h"
#include "server/methods/Methods.h"

namespace {

// Widths of the columns (bytes in GBK).
constexpr int IdWidth = 50;
constexpr int NameWidth = 100;
constexpr int TelWidth = 50;
constexpr int AddressWidth = 200;

[[noreturn]] void refuse(const QString &why) { throw PlatformError(why); }

struct Branch
{
    QString id, name, tel, address;
};

void requireFits(const QString &value, int width, const QString &what)
{
    try {
        checkedText(value, width, 1, what);
    } catch (const Refusal &r) {
        refuse(r.detail);
    }
}

// The four values trimmed, as the editor sends them, checked in the editor's order.
template <const MethodList::Method &M>
Branch branchOf(const MethodArgs<M> &p)
{
    Branch b{arg<"AID">(p).trimmed(), arg<"AChain_Name">(p).trimmed(), arg<"AChain_TEL">(p).trimmed(),
             arg<"AChain_Address">(p).trimmed()};
    if (b.id.isEmpty())
        refuse(QStringLiteral("分店编号不能为空，请重新输入！"));
    if (b.name.isEmpty())
        refuse(QStringLiteral("分店名称不能为空，请重新输入！"));
    requireFits(b.id, IdWidth, QStringLiteral("分店编号"));
    requireFits(b.name, NameWidth, QStringLiteral("分店名称"));
    requireFits(b.tel, TelWidth, QStringLiteral("联系电话"));
    requireFits(b.address, AddressWidth, QStringLiteral("联系地址"));
    return b;
}

void refuseNameOfAnother(Store &s, const Branch &b)
{
    if (s.scalar(QStringLiteral("SELECT 1 FROM ChainSet WHERE Chain_Name = ? AND id <> ?"), {b.name, b.id}).isValid())
        refuse(QStringLiteral("分店名称已经存在，请重新输入！"));
}

void addBranch(ServerContext &ctx, const Branch &b)
{
    Store &s = ctx.store;
    if (s.scalar(QStringLiteral("SELECT 1 FROM ChainSet WHERE id = ?"), {b.id}).isValid())
        refuse(QStringLiteral("分店编号已经存在，请重新输入！"));
    refuseNameOfAnother(s, b);
    s.exec(QStringLiteral("INSERT INTO ChainSet (id, Chain_Name, Chain_TEL, Chain_Address) VALUES (?, ?, ?, ?)"),
           {b.id, b.name, b.tel, b.address});
    LogWork(ctx, QStringLiteral("增加分店：%1").arg(b.name));
}

// Bills and top-ups name their branch by its name, and every chain statistic counts them by it.
bool namedByRecords(Store &s, const QString &name)
{
    return s.scalar(QStringLiteral("SELECT 1 FROM M_Consume WHERE C_Name = ? LIMIT 1"), {name}).isValid()
        || s.scalar(QStringLiteral("SELECT 1 FROM M_Money WHERE C_Name = ? LIMIT 1"), {name}).isValid();
}

void updateBranch(ServerContext &ctx, const Branch &b)
{
    Store &s = ctx.store;
    const QVariant old = s.scalar(QStringLiteral("SELECT Chain_Name FROM ChainSet WHERE id = ?"), {b.id});
    if (!old.isValid())
        refuse(QStringLiteral("分店“%1”不存在！").arg(b.id));
    refuseNameOfAnother(s, b);
    // Renamed, its bills would count for no branch, and it could then be deleted.
    if (old.toString() != b.name && namedByRecords(s, old.toString()))
        refuse(QStringLiteral("分店“%1”已经有单据在使用，不能修改名称！").arg(old.toString()));
    s.exec(QStringLiteral("UPDATE ChainSet SET Chain_Name = ?, Chain_TEL = ?, Chain_Address = ? WHERE id = ?"),
           {b.name, b.tel, b.address, b.id});
    const QString oldName = old.toString();
    if (oldName != b.name) {
        s.exec(QStringLiteral("UPDATE Users SET C_Name = ? WHERE C_ID = ?"), {b.name, b.id});
        LogWork(ctx, QStringLiteral("修改分店：%1→%2").arg(oldName, b.name));
        return;
    }
    LogWork(ctx, QStringLiteral("修改分店：%1").arg(b.name));
}

void deleteBranch(ServerContext &ctx, const QString &id)
{
    Store &s = ctx.store;
    const QVariant name = s.scalar(QStringLiteral("SELECT Chain_Name FROM ChainSet WHERE id = ?"), {id});
    if (!name.isValid())
        refuse(QStringLiteral("分店“%1”不存在！").arg(id));
    const QString n = name.toString();
    const bool used = s.scalar(QStringLiteral("SELECT 1 FROM Users WHERE C_ID = ? OR C_Name = ? LIMIT 1"), {id, n}).isValid()
                   || namedByRecords(s, n);
    if (used)
        refuse(QStringLiteral("分店“%1”已经有操作员或单据在使用，不能被删除！").arg(n));
    s.exec(QStringLiteral("DELETE FROM ChainSet WHERE id = ?"), {id});
    LogWork(ctx, QStringLiteral("删除分店：%1").arg(n));
}

} // namespace

void registerChainMethods(MethodTable &t)
{
    // 分店设置, and 添加分店 of the operator editor: both are the operators' business.
    t.add<MethodList::AddChainSet>(
        MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::Operators}),
        [](ServerContext &ctx, auto &p) {
            return withResultStr(p, [&] { addBranch(ctx, branchOf(p)); });
        });
    t.add<MethodList::UpdateChainSetByID>(
        MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::Operators}),
        [](ServerContext &ctx, auto &p) {
            return withResultStr(p, [&] { updateBranch(ctx, branchOf(p)); });
        });
    t.add<MethodList::DeleteChainSetByID>(
        MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::Operators}),
        [](ServerContext &ctx, auto &p) {
            return withResultStr(p, [&] { deleteBranch(ctx, arg<"AID">(p).trimmed()); });
        });
}
