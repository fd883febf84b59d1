// Stored value and points as their ledgers hold them, on the real server after a random mix
// of top-ups (packets as the top-up dialog builds them) and transfers by two operators, some
// of the calls hostile: every balance is what the member's top-up and transfer rows add up to,
// the points what its top-ups earned, each transfer is two rows that cancel out, and a refused
// call changes no row.

#include "../server/SaleTill.h"

#include "members/logic/TopUp.h"
#include "rules/Rights.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace SaleTest;

namespace {

class StoredValueLedger : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        if (HasFatalFailure())
            return;
        // L1..L5 start with nothing on a stored-value type of factor 1.1; L6 expired yesterday.
        // A point for every 3 yuan paid in.
        db->exec(QStringLiteral("INSERT INTO Bank_Card (id, C_B_Name, C_Class, C_Percent) VALUES ('1', 'VIP卡', 1, 1.1)"));
        db->exec(QStringLiteral("UPDATE Integral SET Formula = 0, UseIntegral = -1, Integral_Mod = 1, Integral = 3"));
        for (int i = 1; i <= 6; ++i)
            db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, C_B_Name, End_Data) VALUES (?, ?, '普通会员', 'VIP卡', ?)"),
                     {members(i), QStringLiteral("会员%1").arg(i),
                      i == 6 ? QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")) : QString()});
    }

    static QString members(int i) { return QStringLiteral("L%1").arg(i); }

    static int topUp(Till &t, Currency paid, Currency stored, const QString &member, QString *reason)
    {
        TopUpEntry e;
        e.cardNo = member;
        e.paid = paid;
        e.stored = stored;
        QCborArray p{QString(), RpcValue::fromPacket(TopUpPacket(e, QStringLiteral("谁"), QStringLiteral("哪")))};
        const int r = int(t.call(QStringLiteral("Update_Member_Money_PC"), p).toInteger(-99));
        *reason = RpcValue::toText(p[0]);
        return r;
    }
    static int transfer(Till &t, const QString &from, const QString &to, double amount)
    {
        QCborArray p{from, to, QStringLiteral("谁"), QStringLiteral("转帐"), QStringLiteral("哪"), amount};
        return int(t.call(QStringLiteral("Transfer"), p).toInteger(-99));
    }

    // As a std::string, which a failing comparison prints as text.
    std::string everything()
    {
        QString s;
        for (const char *t : {"Member", "M_Money", "M_Transfer", "Log_Work"})
            for (const QVariantList &r : db->rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(t))))
                for (const QVariant &v : r)
                    s += v.toString() + QLatin1Char('|');
        return s.toStdString();
    }
};

Currency cents(qint64 n) { return Currency::fromRaw(n * 100); }

TEST_F(StoredValueLedger, BalancesAreTheSumOfTheirLedgerRowsAfterARandomWorkload)
{
    // Every Member flag but "储值交费时修改实际存入金额".
    auto clerk = operatorTill(QStringLiteral("11"), QStringLiteral("小王"), {QString(), QStringLiteral("111111111111111")});
    ASSERT_FALSE(HasFailure());
    Till *tills[] = {till.get(), clerk.get()};
    std::mt19937 random(20240601);
    auto between = [&](qint64 low, qint64 high) { return std::uniform_int_distribution<qint64>(low, high)(random); };
    const Currency factor = Currency::fromInt(11) / Currency::fromInt(10);
    std::map<QString, Currency> balance;
    int topUps = 0, transfers = 0, refusals = 0;

    for (int round = 0; round < 150; ++round) {
        const QString a = members(int(between(1, 5)));
        QString b = members(int(between(1, 4)));
        if (b == a)
            b = members(5);
        const int kind = int(between(0, 99));
        const std::string before = everything();
        SCOPED_TRACE(QStringLiteral("round %1, kind %2, %3 %4").arg(round).arg(kind).arg(a, b).toStdString());
        QString reason;
        if (kind < 40) {   // a top-up as the dialog makes it
            const Currency paid = cents(between(1, 50000));
            ASSERT_EQ(topUp(*tills[round % 2], paid, StoredFor(paid, factor), a, &reason), 0)
                << reason.toStdString();
            balance[a] += StoredFor(paid, factor);
            ++topUps;
            continue;
        }
        int r = 0;
        if (kind < 50) {   // the clerk stores more than the type gives
            const Currency paid = cents(between(1, 50000));
            r = topUp(*clerk, paid, StoredFor(paid, factor) + cents(between(1, 100000)), a,
                      &reason);
            EXPECT_EQ(r, Rights::RefusedResult);
            EXPECT_EQ(reason, QStringLiteral("您没有权限操作该功能！"));
        } else if (kind < 85) {   // a transfer, which the balance may not allow
            const Currency amount = cents(between(1, 30000));
            r = transfer(*tills[round % 2], a, b, amount.toDouble());
            if (r == 0) {
                balance[a] -= amount;
                balance[b] += amount;
                ++transfers;
                continue;
            }
            EXPECT_EQ(r, -5);
            EXPECT_LT(balance[a], amount) << "refused although the balance allowed it";
        } else if (kind < 93) {   // part of a cent
            r = transfer(*tills[round % 2], a, b, cents(between(1, 3000)).toDouble() + 0.005);
            EXPECT_EQ(r, -4);
        } else {   // the expired card either way
            r = kind % 2 ? transfer(*tills[round % 2], a, members(6), 1) : transfer(*tills[round % 2], members(6), a, 1);
            EXPECT_EQ(r, -3);
        }
        ++refusals;
        EXPECT_EQ(everything(), before) << "a refused call changed a row";
    }
    EXPECT_GT(topUps, 0);
    EXPECT_GT(transfers, 0);
    EXPECT_GT(refusals, 0);

    for (int i = 1; i <= 6; ++i) {
        const QString m = members(i);
        SCOPED_TRACE(m.toStdString());
        const QList<QVariantList> r = db->rows(QStringLiteral(
            "SELECT M_Money, M_Integral, "
            "(SELECT coalesce(sum(M_Money + Preferential_Money), 0) FROM M_Money WHERE M_id = Member.M_id AND Money_State = 1), "
            "(SELECT coalesce(sum(Transfer_Money), 0) FROM M_Transfer WHERE M_id = Member.M_id), "
            "(SELECT coalesce(sum(Integral), 0) FROM M_Money WHERE M_id = Member.M_id) FROM Member WHERE M_id = ?"), {m});
        ASSERT_EQ(r.size(), 1);
        const Currency held = Currency::fromDouble(r[0][0].toDouble());
        EXPECT_EQ(held, balance[m]);
        EXPECT_EQ(held, Currency::fromDouble(r[0][2].toDouble()) + Currency::fromDouble(r[0][3].toDouble()));
        EXPECT_EQ(r[0][1].toLongLong(), r[0][4].toLongLong());
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM M_Money")).toInt(), topUps);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(DISTINCT Transfer_No) FROM M_Transfer")).toInt(), transfers);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM (SELECT Transfer_No FROM M_Transfer GROUP BY Transfer_No "
                                        "HAVING count(*) <> 2 OR round(sum(Transfer_Money), 4) <> 0 OR min(id) <> Transfer_No)"))
                  .toInt(),
              0)
        << "each transfer is its two rows, cancelling out";
}

} // namespace
