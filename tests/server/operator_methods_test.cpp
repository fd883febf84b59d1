// The operator methods and the own password change against the real server process: what
// they write (Users, UserPopedom, Log_Work, all or nothing) and what the server itself
// refuses, whatever a till sends.

#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Consume14 = QStringLiteral("10000000000001");
const QString Member17 = QStringLiteral("01000000000000010");
const QString Report9 = QStringLiteral("001000000");
const QString Goods8 = QStringLiteral("00010000");
const QString WithSetup = QStringLiteral("0001000000");      // 操作员设置 granted
const QString WithoutSetup = QStringLiteral("1110111111");   // everything else

struct OperatorArgs
{
    QString id, name, password;
    QString powers[5] = {Consume14, Member17, Report9, Goods8, WithoutSetup};
    QString chainId = QStringLiteral("02"), chainName = QStringLiteral("东门店");

    QCborArray params() const
    {
        return {id, name, password, powers[0], powers[1], powers[2], powers[3], powers[4], chainId, chainName};
    }
};

// One till connection; signs on like the login does.
class Till
{
public:
    // Opens the connection under the given till user with the server's connection password; this
    // only reaches the server, and operator methods still need signOn with an operator's name and
    // password.
    Till(const ServerProcess &server, const QString &user)
    {
        m_client.open(QStringLiteral("127.0.0.1"), server.port(), user, ServerProcess::password());
    }
    int signOn(const QString &name, const QString &password)
    {
        // Slots are: an empty first string, the operator name, the till label, 0 and the password;
        // the same layout appears in the raw czydl frames of the pause tests.
        QCborArray p{QString(), name, QStringLiteral("till"), 0, password};
        // -99 is the fallback when the reply is not an integer, so it cannot be confused with the
        // server's own codes, which in these tests are 0, 1, 2 and -2 to -10.
        return int(m_client.call(QStringLiteral("czydl"), p).toInteger(-99));
    }
    int add(const OperatorArgs &a) { return call(QStringLiteral("AddOperator"), a.params()); }
    int update(const OperatorArgs &a) { return call(QStringLiteral("UpdateOperatorByID"), a.params()); }
    int remove(const QString &id) { return call(QStringLiteral("DeleteOperatorByID"), {id}); }
    int checkPassword(const QString &password)
    {
        QCborArray p{QString(), password};
        return int(m_client.call(QStringLiteral("CheckPassword"), p).toInteger(-99));
    }
    int changePassword(const QString &oldPassword, const QString &newPassword, QString *text = nullptr)
    {
        QCborArray p{QString(), oldPassword, newPassword};
        const int r = int(m_client.call(QStringLiteral("ChangePassword"), p).toInteger(-99));
        // The first slot is read after the call, so the array passed in also carries back the
        // server's message: "初始密码错误！" on a wrong old password, empty on success.
        if (text)
            *text = RpcValue::toText(p[0]);
        return r;
    }

    // Takes the array by reference so a caller can read back what the call leaves in it; used for
    // methods that have no wrapper here, such as Update_Image.
    QCborValue raw(const QString &method, QCborArray &p) { return m_client.call(method, p); }

private:
    // Takes the array by value so add and update can pass the temporary from a.params().
    int call(const QString &method, QCborArray p) { return int(m_client.call(method, p).toInteger(-99)); }
    Rpc::Client m_client;
};

class OperatorMethods : public ::testing::Test
{
protected:
    // Order matters: the server must be running before Store opens its database file and before
    // the admin till connects; a failed ASSERT here stops the test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        admin = std::make_unique<Till>(server, QStringLiteral("till-admin"));
        ASSERT_EQ(admin->signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    }

    // Adds an operator as admin and signs it on on a till of its own.
    std::unique_ptr<Till> operatorTill(const OperatorArgs &a)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void and this one returns the till.
        EXPECT_EQ(admin->add(a), 0);
        // The till user is "till-" plus the operator id, so each operator gets a connection under
        // a different user.
        auto till = std::make_unique<Till>(server, QStringLiteral("till-") + a.id);
        EXPECT_EQ(till->signOn(a.name, a.password), 0);
        return till;
    }

    QVariantList userRow(const QString &id)
    {
        // Reads the database directly rather than through the server, so the test sees exactly
        // what was written; columns 0 to 3 are name, stored password, branch id and branch name.
        const auto rows = db->rows(QStringLiteral("SELECT U_Name, U_Pass, C_ID, C_Name FROM Users WHERE id = ?"), {id});
        // An id with no row gives an empty list, which the delete test checks for.
        return rows.isEmpty() ? QVariantList() : rows[0];
    }
    QStringList popedomRow(const QString &id)
    {
        const auto rows = db->rows(
            QStringLiteral("SELECT M_Consume, Member, Report, Goods, Sys_Setup FROM UserPopedom WHERE u_id = ?"), {id});
        QStringList out;
        // With no rights row the list stays empty; otherwise it holds the five power strings in
        // column order.
        if (!rows.isEmpty())
            for (const QVariant &v : rows[0])
                out << v.toString();
        return out;
    }
    // Content and operator of every log row, oldest first.
    QStringList log()
    {
        QStringList out;
        for (const QVariantList &r : db->rows(QStringLiteral("SELECT Content, U_Name FROM Log_Work ORDER BY id")))
            out << r[0].toString() + QLatin1Char('|') + r[1].toString();
        return out;
    }
    QString everything()
    {
        QString s;
        // Concatenates every cell of the three tables, each ordered by its first column, so
        // comparing the text before and after a refused call shows that none of them was written.
        for (const char *t : {"Users", "UserPopedom", "Log_Work"})
            for (const QVariantList &r : db->rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(t))))
                for (const QVariant &v : r)
                    s += v.toString() + QLatin1Char('|');
        return s;
    }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Store> db;
    std::unique_ptr<Till> admin;
};

// The password contains a space, so the password tests also check that inner whitespace is kept.
const OperatorArgs Zhang{QStringLiteral("101500"), QStringLiteral("张三"), QStringLiteral("pw 1")};

TEST_F(OperatorMethods, AddWritesBothRowsAHashAndALogRow)
{
    ASSERT_EQ(admin->add(Zhang), 0);

    const QVariantList u = userRow(Zhang.id);
    ASSERT_EQ(u.size(), 4);
    EXPECT_EQ(u[0].toString(), Zhang.name);
    EXPECT_TRUE(Password::isHash(u[1].toString())) << "never the password itself";
    EXPECT_TRUE(Password::verify(Zhang.password, u[1].toString()));
    EXPECT_EQ(u[2].toString(), QStringLiteral("02"));
    EXPECT_EQ(u[3].toString(), QStringLiteral("东门店"));
    EXPECT_EQ(popedomRow(Zhang.id), QStringList({Consume14, Member17, Report9, Goods8, WithoutSetup}));
    // The log names the operator who was added, and the signed-on operator appears after the bar.
    EXPECT_EQ(log().last(), QStringLiteral("增加操作员：张三|admin"));
    // No log row may contain the clear password.
    for (const QString &row : log())
        EXPECT_FALSE(row.contains(Zhang.password));

    // A fresh till signing on with the clear password shows that the stored hash works for the
    // sign-on.
    Till own(server, QStringLiteral("till-z"));
    EXPECT_EQ(own.signOn(Zhang.name, Zhang.password), 0);
}

TEST_F(OperatorMethods, AnEmptyPasswordIsStoredAsAHashToo)
{
    OperatorArgs a = Zhang;
    a.password.clear();
    ASSERT_EQ(admin->add(a), 0);
    // Even an empty password is stored as a hash that verifies against the empty string.
    EXPECT_TRUE(Password::verify(QString(), userRow(a.id)[1].toString()));
}

TEST_F(OperatorMethods, UpdateChangesNameBranchAndRightsAndKeepsAnEmptyPassword)
{
    ASSERT_EQ(admin->add(Zhang), 0);
    const QString storedBefore = userRow(Zhang.id)[1].toString();

    OperatorArgs edited = Zhang;
    edited.name = QStringLiteral("张三丰");
    edited.password.clear();
    edited.powers[4] = WithSetup;
    edited.chainId = QStringLiteral("01");
    edited.chainName = QStringLiteral("总店");
    ASSERT_EQ(admin->update(edited), 0);
    const QVariantList u = userRow(Zhang.id);
    EXPECT_EQ(u[0].toString(), edited.name);
    EXPECT_EQ(u[1].toString(), storedBefore) << "an empty password keeps the stored one";
    EXPECT_EQ(u[2].toString(), QStringLiteral("01"));
    EXPECT_EQ(u[3].toString(), QStringLiteral("总店"));
    EXPECT_EQ(popedomRow(Zhang.id)[4], WithSetup);
    EXPECT_EQ(log().last(), QStringLiteral("修改操作员：张三丰|admin"));

    edited.password = QStringLiteral("new");
    ASSERT_EQ(admin->update(edited), 0);
    EXPECT_TRUE(Password::verify(QStringLiteral("new"), userRow(Zhang.id)[1].toString()));
    // Renaming an operator to its own name is no clash.
    EXPECT_EQ(admin->update(edited), 0);
}

TEST_F(OperatorMethods, UpdateWritesTheRightsRowWhenTheOperatorHasNone)
{
    // Written straight into Users, so this operator has no UserPopedom row; the update must insert
    // one rather than only update existing rows.
    db->exec(QStringLiteral("INSERT INTO Users (id, U_Name, U_Pass) VALUES ('090000', 'old', '')"));
    OperatorArgs a = Zhang;
    a.id = QStringLiteral("090000");
    a.name = QStringLiteral("old");
    ASSERT_EQ(admin->update(a), 0);
    EXPECT_EQ(popedomRow(a.id), QStringList({Consume14, Member17, Report9, Goods8, WithoutSetup}));
}

TEST_F(OperatorMethods, DeleteRemovesBothRowsAndLogs)
{
    ASSERT_EQ(admin->add(Zhang), 0);
    ASSERT_EQ(admin->remove(Zhang.id), 0);
    EXPECT_TRUE(userRow(Zhang.id).isEmpty());
    EXPECT_TRUE(popedomRow(Zhang.id).isEmpty());
    EXPECT_EQ(log().last(), QStringLiteral("删除操作员：张三|admin"));
    // Deleting an id that no longer exists answers -7.
    EXPECT_EQ(admin->remove(Zhang.id), -7);
}

TEST_F(OperatorMethods, AdminIsNeverDeletedNorRenamed)
{
    const QString before = everything();
    // Id "01" is admin: deleting it gives -4, and renaming it gives -5.
    EXPECT_EQ(admin->remove(QStringLiteral("01")), -4);
    OperatorArgs renamed{QStringLiteral("01"), QStringLiteral("root"), QString()};
    EXPECT_EQ(admin->update(renamed), -5);
    EXPECT_EQ(everything(), before);

    // Its password and branch may change, by admin.
    OperatorArgs same{QStringLiteral("01"), QStringLiteral("admin"), QStringLiteral("next")};
    EXPECT_EQ(admin->update(same), 0);
    EXPECT_TRUE(Password::verify(QStringLiteral("next"), userRow(QStringLiteral("01"))[1].toString()));
}

TEST_F(OperatorMethods, NamesAreUniqueWhateverTheirCase)
{
    ASSERT_EQ(admin->add(Zhang), 0);
    OperatorArgs li{QStringLiteral("101501"), QStringLiteral("李四"), QString()};
    ASSERT_EQ(admin->add(li), 0);
    const QString before = everything();

    OperatorArgs clash{QStringLiteral("101502"), QStringLiteral("ADMIN"), QString()};
    // "ADMIN" clashes with "admin", so the name comparison ignores case; a clash answers -3.
    EXPECT_EQ(admin->add(clash), -3);
    clash.name = Zhang.name;
    EXPECT_EQ(admin->add(clash), -3);
    li.name = Zhang.name;
    EXPECT_EQ(admin->update(li), -3);
    OperatorArgs sameId = Zhang;
    sameId.name = QStringLiteral("王五");
    // A new name under an id already in use answers -8 instead.
    EXPECT_EQ(admin->add(sameId), -8);
    EXPECT_EQ(everything(), before);
}

TEST_F(OperatorMethods, BadInputIsRefusedAndWritesNothing)
{
    const QString before = everything();
    OperatorArgs noName = Zhang;
    // A name of spaces alone counts as no name.
    noName.name = QStringLiteral("  ");
    OperatorArgs noId = Zhang;
    noId.id.clear();
    OperatorArgs notFlags = Zhang;
    notFlags.powers[1] = QStringLiteral("01x");
    OperatorArgs tooLong = Zhang;
    // 66 flags where Consume14 has 14.
    tooLong.powers[0] = QString(66, QLatin1Char('1'));
    for (const OperatorArgs &a : {noName, noId, notFlags, tooLong}) {
        EXPECT_EQ(admin->add(a), -9) << a.name.toStdString();
        EXPECT_EQ(admin->update(a), -9) << a.name.toStdString();
    }
    EXPECT_EQ(admin->remove(QString()), -9);
    EXPECT_EQ(everything(), before);
}

TEST_F(OperatorMethods, TheServerChecksWhoChangesOperators)
{
    Till nobody(server, QStringLiteral("till-x"));   // never signed on
    const OperatorArgs clerk{QStringLiteral("101600"), QStringLiteral("clerk"), QStringLiteral("c")};
    OperatorArgs manager{QStringLiteral("101601"), QStringLiteral("manager"), QStringLiteral("m")};
    manager.powers[4] = WithSetup;
    auto clerkTill = operatorTill(clerk);
    auto managerTill = operatorTill(manager);
    const QString before = everything();

    const OperatorArgs fresh{QStringLiteral("101602"), QStringLiteral("fresh"), QString()};
    // A till that never signed on gets a remote error thrown rather than a result code.
    EXPECT_THROW(nobody.add(fresh), Rpc::RemoteError);
    EXPECT_THROW(nobody.update(clerk), Rpc::RemoteError);
    EXPECT_THROW(nobody.remove(clerk.id), Rpc::RemoteError);
    // Without 操作员设置 even the own row stays as it is.
    EXPECT_EQ(clerkTill->add(fresh), -2);
    OperatorArgs selfPromoted = clerk;
    selfPromoted.powers[4] = WithSetup;
    EXPECT_EQ(clerkTill->update(selfPromoted), -2);
    EXPECT_EQ(clerkTill->remove(manager.id), -2);
    // With it, anyone but admin's password.
    OperatorArgs adminPassword{QStringLiteral("01"), QStringLiteral("admin"), QStringLiteral("taken")};
    // -6: even with the setup right, only admin may set admin's password.
    EXPECT_EQ(managerTill->update(adminPassword), -6);
    EXPECT_EQ(everything(), before);

    EXPECT_EQ(managerTill->add(fresh), 0);
    EXPECT_EQ(log().last(), QStringLiteral("增加操作员：fresh|manager"));
    adminPassword.password.clear();
    adminPassword.chainName = QStringLiteral("总店");
    EXPECT_EQ(managerTill->update(adminPassword), 0) << "admin's branch, its password kept";
    EXPECT_EQ(managerTill->remove(clerk.id), 0);
    Till stillAdmin(server, QStringLiteral("till-a2"));
    EXPECT_EQ(stillAdmin.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
}

TEST_F(OperatorMethods, AFailedLogRowUndoesTheWholeChange)
{
    // With the log table gone the log insert fails; the -10 answer and the missing Users and
    // UserPopedom rows show the whole add was rolled back.
    db->exec(QStringLiteral("DROP TABLE Log_Work"));
    EXPECT_EQ(admin->add(Zhang), -10);
    EXPECT_TRUE(userRow(Zhang.id).isEmpty());
    EXPECT_TRUE(popedomRow(Zhang.id).isEmpty());
}

TEST_F(OperatorMethods, ChangePasswordChecksTheOldOneOnTheServer)
{
    auto zhang = operatorTill(Zhang);
    QString text;
    // A wrong old password answers 2 with a message, and the stored hash stays as it was.
    EXPECT_EQ(zhang->changePassword(QStringLiteral("wrong"), QStringLiteral("n"), &text), 2);
    EXPECT_EQ(text, QStringLiteral("初始密码错误！"));
    EXPECT_TRUE(Password::verify(Zhang.password, userRow(Zhang.id)[1].toString()));

    EXPECT_EQ(zhang->changePassword(Zhang.password, QStringLiteral(" n "), &text), 0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(Password::verify(QStringLiteral(" n "), userRow(Zhang.id)[1].toString()));
    EXPECT_EQ(log().last(), QStringLiteral("修改密码|张三"));
    // The next change needs the new password, not the one of the sign-on.
    EXPECT_EQ(zhang->changePassword(Zhang.password, QStringLiteral("x")), 2);

    Till nobody(server, QStringLiteral("till-x"));
    EXPECT_THROW(nobody.changePassword(QString(), QStringLiteral("x"), &text), Rpc::RemoteError);
}

TEST_F(OperatorMethods, CheckPasswordOnlyAnswers)
{
    auto zhang = operatorTill(Zhang);
    const QString stored = userRow(Zhang.id)[1].toString();
    const int logged = int(log().size());
    EXPECT_EQ(zhang->checkPassword(QStringLiteral("wrong")), 2);
    EXPECT_EQ(zhang->checkPassword(Zhang.password), 0);
    EXPECT_EQ(userRow(Zhang.id)[1].toString(), stored);
    EXPECT_EQ(int(log().size()), logged);
    Till nobody(server, QStringLiteral("till-x"));
    EXPECT_THROW(nobody.checkPassword(QString()), Rpc::RemoteError);
}

TEST_F(OperatorMethods, ChangePasswordTakesNoClearTextWrittenSinceTheHashing)
{
    auto zhang = operatorTill(Zhang);
    // Put back in clear behind the server's back: it is no password, not even the one stored.
    db->exec(QStringLiteral("UPDATE Users SET U_Pass = 'plain' WHERE id = ?"), {Zhang.id});
    // The old password "plain" matches the stored text exactly, yet it is refused with 2, and the
    // row is left as it was.
    EXPECT_EQ(zhang->changePassword(QStringLiteral("plain"), QStringLiteral("x")), 2);
    EXPECT_EQ(userRow(Zhang.id)[1].toString(), QStringLiteral("plain"));
}

TEST_F(OperatorMethods, MemberPhotoChangesAreLogged)
{
    // Written directly, since the test needs only a member row for the photo call to change.
    db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name) VALUES ('00001', 'x')"));
    auto zhang = operatorTill(Zhang);
    QByteArray jpeg("\xFF\xD8\xFF\xE0\x01\x02\xFF\xD9", 8);
    // The photo is sent as bytes through RpcValue::fromBytes, in the third slot after the empty
    // first slot and the member id.
    QCborArray p{QString(), QStringLiteral("00001"), RpcValue::fromBytes(jpeg)};
    ASSERT_EQ(zhang->raw(QStringLiteral("Update_Image"), p).toInteger(-1), 0);
    EXPECT_EQ(log().last(), QStringLiteral("更换会员照片：00001|张三"));
    // A null value in the photo slot clears the photo, which is logged as a deletion.
    QCborArray clear{QString(), QStringLiteral("00001"), QCborValue()};
    ASSERT_EQ(zhang->raw(QStringLiteral("Update_Image"), clear).toInteger(-1), 0);
    EXPECT_EQ(log().last(), QStringLiteral("删除会员照片：00001|张三"));
    QCborArray missing{QString(), QStringLiteral("00002"), QCborValue()};
    const int before = log().size();
    // Member "00002" does not exist, so the call answers 1 and the log count stays the same.
    EXPECT_EQ(zhang->raw(QStringLiteral("Update_Image"), missing).toInteger(-1), 1);
    EXPECT_EQ(log().size(), before) << "a refused change logs nothing";
}

} // namespace
