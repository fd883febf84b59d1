// The member password on the real server: checked there against a salted hash the till's
// SQL can neither read nor write, an old clear value taken once and replaced (the pause after
// wrong tries: password_pause_test).

#include "SaleTill.h"

#include "server/methods/MemberPass.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <memory>

using namespace SaleTest;

namespace {

// Wraps CheckMemberPass and the till's generic query and execute methods, so tests can compare
// what the server checks with what till SQL can see or change.
class MemberPassCheck : public ShopTest
{
protected:
    // The first slot is a text the server overwrites; it is read back after the call as the
    // message. 0 means matched, 1 wrong, 2 unknown card.
    int check(const QString &member, const QString &typed, QString *text = nullptr)
    {
        QCborArray p{QStringLiteral("old text"), member, typed};
        const int r = int(till->call(QStringLiteral("CheckMemberPass"), p).toInteger(-99));
        if (text)
            *text = RpcValue::toText(p[0]);
        return r;
    }
    QVariantList stored(const QString &member = QStringLiteral("00001"))
    {
        // Returns M_Pass and M_PassHash of one member straight from the file.
        return db->rows(QStringLiteral("SELECT M_Pass, M_PassHash FROM Member WHERE M_id = ?"), {member})[0];
    }
    // What the till's own SQL gets back.
    QCborArray tillQuery(const QString &sql, int *result)
    {
        // The query result comes back in the third slot as a data packet, which is decoded into a
        // TClientDataSet. Only the first row is returned, with each field as a string or null.
        QCborArray p{QString(), sql, QCborValue()};
        *result = int(till->call(QStringLiteral("GetSearchData"), p).toInteger(-99));
        TClientDataSet ds;
        if (*result == 0)
            ds.SetData(RpcValue::toPacket(p[2]));
        QCborArray row;
        if (*result == 0 && !ds.IsEmpty())
            for (int c = 0; c < ds.FieldCount(); ++c)
                row << (ds.Fields(c).IsNull() ? QCborValue(QCborValue::Null) : QCborValue(ds.Fields(c).AsString()));
        return row;
    }
    int tillExec(const QString &sql)
    {
        QCborArray p{QString(), sql};
        // A nonzero result means the statement was refused.
        return int(till->call(QStringLiteral("Exe_SQL"), p).toInteger(-99));
    }

};

TEST_F(MemberPassCheck, ClearPasswordOfAnOldFileIsComparedExactlyThenReplacedByItsHash)
{
    // A clear password, as an older file would hold it.
    db->exec(QStringLiteral("UPDATE Member SET M_Pass = 'Ab1' WHERE M_id = '00001'"));
    QString text;
    EXPECT_EQ(check(QStringLiteral("00001"), QStringLiteral("ab1"), &text), 1) << "case counts";
    EXPECT_EQ(text, QStringLiteral("密码不正确，请重新输入！"));
    EXPECT_EQ(stored()[0].toString(), QStringLiteral("Ab1")) << "a wrong entry changes nothing";

    // The right entry is accepted, then M_Pass becomes the marker and M_PassHash a hash that
    // verifies against "Ab1".
    EXPECT_EQ(check(QStringLiteral("00001"), QStringLiteral(" Ab1 "), &text), 0) << "the entry is trimmed";
    EXPECT_EQ(text, QString());
    const QVariantList after = stored();
    EXPECT_EQ(after[0].toString(), MemberPass::marker());
    EXPECT_TRUE(Password::verify(QStringLiteral("Ab1"), after[1].toString()));

    // After the switch the same rules hold: trimmed, case-sensitive, and empty or starred entries
    // are refused.
    const struct { const char *typed; int expected; } tries[] = {
        {"Ab1", 0}, {"Ab1 ", 0}, {"ab1", 1}, {"", 1}, {"******", 1}, {"Ab", 1},
    };
    for (const auto &t : tries)
        EXPECT_EQ(check(QStringLiteral("00001"), QString::fromUtf8(t.typed)), t.expected) << t.typed;
    EXPECT_EQ(check(QStringLiteral("99999"), QStringLiteral("Ab1"), &text), 2);
    EXPECT_EQ(text, QStringLiteral("会员卡号不存在"));
}

TEST_F(MemberPassCheck, TillSqlSeesThatThereIsAPasswordButNeverItsHash)
{
    // With no stored password, columnsFor gives the marker plus a fresh hash of "pw".
    const MemberPass::Columns c = *MemberPass::columnsFor(QStringLiteral("pw"), false);
    db->exec(QStringLiteral("UPDATE Member SET M_Pass = ?, M_PassHash = ? WHERE M_id = '00001'"), {c.pass, c.hash});
    int r = 0;
    EXPECT_EQ(tillQuery(QStringLiteral("select M_Pass, M_PassHash from Member where M_id='00001'"), &r),
              QCborArray({MemberPass::marker(), QCborValue(QCborValue::Null)}));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(tillQuery(QStringLiteral("select M_Pass from Member where M_id='00002'"), &r), QCborArray({QString()}))
        << "no password reads as ''";
    // Even a WHERE on the hash column matches nothing, so till SQL cannot probe the hash.
    EXPECT_EQ(tillQuery(QStringLiteral("select count(*) from Member where M_PassHash like 'pbkdf2%'"), &r), QCborArray({QStringLiteral("0")}));

    EXPECT_NE(tillExec(QStringLiteral("update Member set M_PassHash='' where M_id='00001'")), 0);
    EXPECT_NE(tillExec(QStringLiteral("update Member set M_Pass='' where M_id='00001'")), 0);
    // Both refused writes left the stored pair as it was.
    EXPECT_EQ(stored(), QVariantList({c.pass, c.hash}));
    EXPECT_EQ(check(QStringLiteral("00001"), QStringLiteral("pw")), 0);
}

TEST(MemberPassColumns, WhatTheMemberEditorSendsBecomes)
{
    // The second argument reads as whether the member already has a password, as the marker cases
    // below show.
    EXPECT_EQ(MemberPass::columnsFor(QStringLiteral("  "), true)->pass, QString()) << "emptied: no password";
    EXPECT_EQ(MemberPass::columnsFor(QString(), false)->hash, QString());
    EXPECT_FALSE(MemberPass::columnsFor(MemberPass::marker(), true).has_value()) << "the marker sent back keeps the password";
    const auto markerAsPassword = MemberPass::columnsFor(MemberPass::marker(), false);
    ASSERT_TRUE(markerAsPassword.has_value());
    EXPECT_TRUE(Password::verify(MemberPass::marker(), markerAsPassword->hash)) << "without a stored one it is a password";
    // Surrounding spaces are trimmed before hashing.
    const auto set = MemberPass::columnsFor(QStringLiteral(" 新密码 "), true);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->pass, MemberPass::marker());
    EXPECT_TRUE(Password::verify(QStringLiteral("新密码"), set->hash));
}

} // namespace
