/*
 * Prepares a shared member database for member tests on top of the admin session. SetUp inserts
 * two rebate levels, four members and a sub card through changeFile. It then writes 2001's
 * password columns from MemberPass::columnsFor and loads the system parameters, which must
 * succeed. Finally it sets the default search settings. TearDown puts the shared search and
 * integral globals back to their defaults under the state write lock before the base teardown, so
 * one test's settings never reach the next.
 */
#pragma once
// Members on a real server for the cashier's lookups and the member dialogs: the till
// signed on as "admin" with the system parameters loaded, a few members (one disabled, one
// with a password, one reached through a sub card) and two levels.

#include "../support/admin_session.h"

#include "server/methods/MemberPass.h"

#include <QWriteLocker>

class MemberServer : public AdminSession
{
protected:
    void SetUp() override
    {
        AdminSession::SetUp();
        // A fatal failure in the base setup leaves no session, so none of the inserts below are
        // tried.
        if (HasFatalFailure())
            return;
        for (const char *sql : {
                 "insert into Rebate_Card (id,C_R_Name,C_Rebate,jfje) values ('01','金卡',0.85,10)",
                 "insert into Rebate_Card (id,C_R_Name,C_Rebate,jfje) values ('02','银卡',0.95,5)",
                 "insert into Member (M_id,Use_ID,M_Name,M_Shorthand,M_Sex,M_Birthday,BirState,C_R_Name,C_B_Name,M_Money,"
                 "M_Integral,M_Consume,Remain_Money,M_Tel,M_Credentials,M_Address,M_Bz,AutoUp) values ('1001','U1001','张三','ZS',"
                 "'男','03-15',1,'金卡','储值卡',100.5,120,35,0.4,'13900001111','ID-4401','东街1号','老顾客',-1)",
                 "insert into Member (M_id,M_Name,M_Shorthand,M_State,M_Tel,M_Credentials) values "
                 "('1002','张小三','ZXS',1,'13900002222','ID-7702')",
                 "insert into Member (M_id,M_Name,C_R_Name,C_D_Name,M_Degree,M_Money,M_Birthday) values "
                 "('2001','李四','银卡','洗车卡',3,20,'11-02')",
                 "insert into Member (M_id,M_Name,C_R_Name,M_Money) values ('2002','O''Brien','铜卡',0)",
                 "insert into Child_Member (C_M_ID,M_ID) values ('S-2001','2001')",
             })
            changeFile(QString::fromUtf8(sql));
        // The password of 2001 as the server keeps it; the till's SQL cannot write it.
        const auto pass = MemberPass::columnsFor(QStringLiteral("Ab1"), false);
        // The two-argument arg fills %1 with the stored pass and %2 with its hash in one pass.
        changeFile(QStringLiteral("update Member set M_Pass='%1', M_PassHash='%2' where M_id='2001'").arg(pass->pass, pass->hash));
        // On failure the message texts collected so far, joined with '|', say why the parameters
        // did not load.
        ASSERT_TRUE(Load_Xtcs()) << messages.texts().join('|').toStdString();
        // Sets the defaults every test starts from: blur query on, swipe-only and Use_ID lookup
        // off, and no extra condition.
        searchSettings(true, false, false, QString());
        // Drops whatever SetUp produced, so a test sees only its own messages.
        messages.clear();
    }
    void TearDown() override
    {
        {
            // Each shared flag, condition and integral value is reset together under one write
            // lock.
            QWriteLocker lock(&StateLock());
            SQL_Member.clear();
            BlurQuery = Only_Brush = Use_ID = AddConsume = Clear_Member = false;
            SelectTJ.clear();
            Integral_Mod = 0;
            IntegralMoney = Currency();
        }
        AdminSession::TearDown();
    }
    static void searchSettings(bool blur, bool onlyBrush, bool useId, const QString &selectTJ)
    {
        QWriteLocker lock(&StateLock());
        BlurQuery = blur;
        Only_Brush = onlyBrush;
        Use_ID = useId;
        SelectTJ = selectTJ;
    }
    static QStringList ids(TClientDataSet &cds)
    {
        QStringList out;
        // Reads every row's M_id. The sort makes the result independent of the dataset's order so
        // it can be compared with fixed lists.
        for (cds.First(); !cds.Eof(); cds.Next())
            out << cds.FieldByName(QStringLiteral("M_id")).AsString();
        out.sort();
        return out;
    }
    // The four members inserted above plus 88888888, which SetUp does not insert, already sorted
    // to match ids().
    static QStringList everyone() { return {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("88888888")}; }
};
