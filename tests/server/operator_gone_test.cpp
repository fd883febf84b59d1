// An operator that admin deletes, or whose password changes, is gone at once: its open
// connections are signed off before their next call, whatever they call (till SQL, reads,
// typed methods), and its sign-on tokens resume nobody, not even whoever gets its name next.
// The operator that changed its own password goes on, on its own connection and with its new
// token. Against the real server, through the raw protocol.

#include "RawTill.h"
#include "SaleTill.h"

#include <functional>

using namespace SaleTest;

namespace {

const QString Admin = QStringLiteral("admin");
const QString NotSignedOn = QStringLiteral("请先登录操作员！");

QCborArray operatorParams(const QString &id, const QString &name, const QString &password)
{
    QCborArray p{id, name, password};
    for (const char *s : {"11111111111111", "11111111111111111", "111111111", "11111111", "1111111111"})
        p.append(QString::fromLatin1(s));
    p.append(QStringLiteral("01"));
    p.append(QStringLiteral("总店"));
    return p;
}

// What the server answered a call: the message of a call it did not run, otherwise the
// Result_Str of a refusal; empty when the call was done.
QString refusalOf(RawTill &t, const QString &method, QCborArray p)
{
    try {
        const QCborValue r = t.call(method, p);
        return r.toInteger(-99) == 0 ? QString() : RpcValue::toText(p[0]) + QStringLiteral(" (%1)").arg(r.toInteger(-99));
    } catch (const Rpc::RemoteError &e) {
        return e.message();
    }
}

class OperatorGone : public ShopTest
{
public:   // the cases' own steps call these
    // Operator `name` (every right, password "pw") made by admin.
    void add(const QString &id, const QString &name)
    {
        QCborArray p = operatorParams(id, name, QStringLiteral("pw"));
        ASSERT_EQ(till->call(QStringLiteral("AddOperator"), p).toInteger(-99), 0) << name.toStdString();
    }
    // A till of its own signed on as `name`, and the token it took.
    std::unique_ptr<RawTill> signedOn(const QString &user, const QString &name, const QString &password, QString *token = nullptr)
    {
        auto t = std::make_unique<RawTill>(server, user);
        EXPECT_EQ(t->signOn(name, password), 0) << name.toStdString();
        QString taken;
        EXPECT_EQ(takeToken(*t, &taken), 0);
        if (token)
            *token = taken;
        return t;
    }
    static int takeToken(RawTill &t, QString *token)
    {
        QCborArray p{QString()};
        const int r = int(t.call(QStringLiteral("GetSignOnToken"), p).toInteger(-99));
        *token = RpcValue::toText(p[0]);
        return r;
    }
    int resume(const QString &user, const QString &token, RawTill **kept = nullptr)
    {
        auto t = std::make_unique<RawTill>(server, user);
        QCborArray p{QString(), token};
        const int r = int(t->call(QStringLiteral("ResumeSignOn"), p).toInteger(-99));
        if (kept) {
            *kept = t.get();
            m_kept.push_back(std::move(t));
        }
        return r;
    }
    int deleteOperator(const QString &id)
    {
        QCborArray p{id};
        return int(till->call(QStringLiteral("DeleteOperatorByID"), p).toInteger(-99));
    }
    int update(const QString &id, const QString &name, const QString &password)
    {
        QCborArray p = operatorParams(id, name, password);
        return int(till->call(QStringLiteral("UpdateOperatorByID"), p).toInteger(-99));
    }
    static int changeOwn(RawTill &t, const QString &from, const QString &to)
    {
        QCborArray p{QString(), from, to};
        return int(t.call(QStringLiteral("ChangePassword"), p).toInteger(-99));
    }
    // Every row the calls below could change.
    QString guarded()
    {
        return rowsOf(*db, {"Sys_Setup", "Member", "M_Consume", "StockChange", "M_Money", "Tel_Record", "Users", "UserPopedom"});
    }

    std::vector<std::unique_ptr<RawTill>> m_kept;
};

struct Way
{
    const char *label;
    std::function<void(OperatorGone &)> go;
};

struct Call
{
    const char *label;
    const char *method;
    std::function<QCborArray()> params;
};

TEST_F(OperatorGone, ItsOpenConnectionsAreSignedOffBeforeTheirNextCall)
{
    const Way ways[] = {
        {"deleted", [](OperatorGone &t) { EXPECT_EQ(t.deleteOperator(QStringLiteral("07")), 0); }},
        {"password reset by admin", [](OperatorGone &t) { EXPECT_EQ(t.update(QStringLiteral("07"), QStringLiteral("小李"), QStringLiteral("new")), 0); }},
        {"deleted and its name given to another",
         [](OperatorGone &t) {
             EXPECT_EQ(t.deleteOperator(QStringLiteral("07")), 0);
             t.add(QStringLiteral("08"), QStringLiteral("小李"));
         }},
    };
    const Call calls[] = {
        {"till SQL writing a setting", "Exe_SQL", [] { return QCborArray{QString(), QStringLiteral("update Sys_Setup set ModMoney=1")}; }},
        {"till SQL writing a note", "Exe_SQL", [] { return QCborArray{QString(), QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')")}; }},
        {"a read of the members", "GetSearchData", [] { return QCborArray{QString(), QStringLiteral("select * from Member"), QCborValue()}; }},
        {"a sale", "SaveConsume",
         [] {
             Sale s;
             s.lines = {TestLine(QStringLiteral("G1"), 5)};
             s.total = s.cash = 5;
             return consumeParams(s);
         }},
        {"the own password", "ChangePassword", [] { return QCborArray{QString(), QStringLiteral("pw"), QStringLiteral("mine")}; }},
    };
    int n = 0;
    for (const Way &way : ways) {
        for (const Call &c : calls) {
            SCOPED_TRACE(std::string(way.label) + " / " + c.label);
            add(QStringLiteral("07"), QStringLiteral("小李"));
            auto op = signedOn(QStringLiteral("till-op-%1").arg(++n), QStringLiteral("小李"), QStringLiteral("pw"));
            ASSERT_EQ(op->query(QStringLiteral("select count(*) from Member")), 0) << "signed on";
            way.go(*this);
            const QString before = guarded();
            for (const char *when : {"at once", "and after"}) {
                const QString refusal = refusalOf(*op, QString::fromLatin1(c.method), c.params());
                EXPECT_TRUE(refusal.contains(NotSignedOn)) << when << ": " << refusal.toStdString();
            }
            EXPECT_EQ(guarded(), before) << "nothing changed";
            // As a connection before its sign-on: the login window's lists, and a new sign-on.
            EXPECT_EQ(op->query(QStringLiteral("select U_Name from Users")), 0);
            EXPECT_EQ(op->signOn(Admin, QStringLiteral("secret")), 0);
            EXPECT_EQ(op->query(QStringLiteral("select count(*) from Member")), 0);
            db->exec(QStringLiteral("DELETE FROM Users WHERE U_Name = '小李'"));
            db->exec(QStringLiteral("DELETE FROM UserPopedom WHERE u_id IN ('07', '08')"));
        }
    }
}

// What does not shut an operator out: a new name, another operator's new password, and its
// own new password on the connection that set it. A connection of its own elsewhere holds
// the old password and is signed off.
TEST_F(OperatorGone, ARenameOrItsOwnNewPasswordKeepsItsConnection)
{
    add(QStringLiteral("07"), QStringLiteral("小李"));
    add(QStringLiteral("08"), QStringLiteral("小王"));
    auto op = signedOn(QStringLiteral("till-op"), QStringLiteral("小李"), QStringLiteral("pw"));
    auto elsewhere = signedOn(QStringLiteral("till-elsewhere"), QStringLiteral("小李"), QStringLiteral("pw"));

    ASSERT_EQ(update(QStringLiteral("07"), QStringLiteral("李四"), QString()), 0);
    ASSERT_EQ(update(QStringLiteral("08"), QStringLiteral("小王"), QStringLiteral("other")), 0);
    QString reason;
    EXPECT_EQ(op->exec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')"), &reason), 0) << reason.toStdString();
    ASSERT_EQ(changeOwn(*op, QStringLiteral("pw"), QStringLiteral("mine")), 0);
    EXPECT_EQ(op->exec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('2')"), &reason), 0) << reason.toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT U_Name FROM Log_Work WHERE Content = '修改密码'")).toString(), QStringLiteral("李四"))
        << "logged under its new name";

    EXPECT_EQ(refusalOf(*elsewhere, QStringLiteral("Exe_SQL"), {QString(), QStringLiteral("insert into Tel_Record (Tel_HM) values ('3')")}),
              NotSignedOn);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Tel_Record")).toInt(), 2);
}

TEST_F(OperatorGone, ItsTokensResumeNobody)
{
    struct Case
    {
        const char *label;
        // What happens to operator 07 (小李, "pw") after its till took `token`; `own` is the
        // connection it was taken on. The token that should resume it after, if any.
        std::function<QString(OperatorGone &, RawTill &own)> then;
        int result;
    };
    const Case cases[] = {
        {"nothing", [](OperatorGone &, RawTill &) { return QString(); }, 0},
        {"renamed", [](OperatorGone &t, RawTill &) { EXPECT_EQ(t.update(QStringLiteral("07"), QStringLiteral("李四"), QString()), 0); return QString(); }, 0},
        {"password reset by admin",
         [](OperatorGone &t, RawTill &) { EXPECT_EQ(t.update(QStringLiteral("07"), QStringLiteral("小李"), QStringLiteral("new")), 0); return QString(); }, 1},
        {"its own new password",
         [](OperatorGone &, RawTill &own) {
             EXPECT_EQ(changeOwn(own, QStringLiteral("pw"), QStringLiteral("mine")), 0);
             QString fresh;
             EXPECT_EQ(takeToken(own, &fresh), 0) << "a new token in place of the old one";
             return fresh;
         },
         1},
        {"deleted", [](OperatorGone &t, RawTill &) { EXPECT_EQ(t.deleteOperator(QStringLiteral("07")), 0); return QString(); }, 1},
        {"deleted and its name given to another",
         [](OperatorGone &t, RawTill &) {
             EXPECT_EQ(t.deleteOperator(QStringLiteral("07")), 0);
             t.add(QStringLiteral("08"), QStringLiteral("小李"));
             return QString();
         },
         1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString user = QStringLiteral("till-op-%1").arg(++n);
        add(QStringLiteral("07"), QStringLiteral("小李"));
        QString token;
        auto own = signedOn(user, QStringLiteral("小李"), QStringLiteral("pw"), &token);
        const QString fresh = c.then(*this, *own);
        RawTill *resumed = nullptr;
        EXPECT_EQ(resume(user, token, &resumed), c.result);
        const QString logged = refusalOf(*resumed, QStringLiteral("Exe_SQL"),
                                         {QString(), QStringLiteral("insert into Tel_Record (Tel_HM) values ('%1')").arg(n)});
        EXPECT_EQ(logged, c.result == 0 ? QString() : NotSignedOn);
        if (!fresh.isEmpty()) {
            EXPECT_EQ(resume(user, fresh), 0) << "the new token resumes";
        }
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Sign_On WHERE Client_ID = ?"), {user}).toInt(),
                  fresh.isEmpty() && c.result != 0 ? 0 : 1)
            << "no token of the old password stays";
        db->exec(QStringLiteral("DELETE FROM Users WHERE id IN ('07', '08')"));
        db->exec(QStringLiteral("DELETE FROM UserPopedom WHERE u_id IN ('07', '08')"));
    }
}

} // namespace
