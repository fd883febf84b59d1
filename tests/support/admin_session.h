#pragma once
// The settings windows' fixture: a real server, the till's session on it signed on as
// "admin", the program's files in a temporary folder and the message boxes recorded.

#include "ModalDialogs.h"
#include "ServerProcess.h"
#include "TillSessionTest.h"

#include "core/logic/login/U_Login.h"
#include "core/logic/session/U_Public.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWriteLocker>

#include <functional>
#include <memory>

class AdminSession : public TillSessionTest
{
protected:
    AdminSession() : TillSessionTest(QStringLiteral("secret")) {}

    void SetUp() override
    {
        TillSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        LoadOperators();
        ASSERT_EQ(LogIn(QStringLiteral("admin"), QStringLiteral("secret")), LoginStep::SignedOn)
            << messages.texts().join('|').toStdString();
        messages.clear();
    }
    void TearDown() override
    {
        QWriteLocker lock(&StateLock());
        Czy.clear();
        CzyID.clear();
        for (QString &s : Qx)
            s.clear();
        lock.unlock();
        TillSessionTest::TearDown();
    }

    // Acts as someone else on the till only (the server's sign-on stays "admin").
    static void actAs(const QString &name, const QString &sysSetupRights)
    {
        QWriteLocker lock(&StateLock());
        Czy = name;
        Qx[5] = sysSetupRights;
    }
    // First cell of a query on the server, as text ("" when there is no row).
    static QString value(const QString &sql)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(sql, cds)) << sql.toStdString();
        if (!cds.Active() || cds.IsEmpty())
            return QString();
        cds.First();
        return cds.Fields(0).AsString();
    }
    static int count(const QString &table, const QString &where = QStringLiteral("1=1"))
    {
        return value(QStringLiteral("select count(*) from %1 where %2").arg(table, where)).toInt();
    }
    // The shop's rows as sales, top-ups, imports or another till left them: written on the
    // file, behind the till (its SQL may write neither balances, bills, stock nor the log).
    void exec(const QString &sql) { changeFile(sql); }
    // What the till's SQL may not write, made on the file: schema changes that make it look
    // older, and the rows (members with their balances, bills, stock, the log) that earlier
    // sales, top-ups and imports would have left.
    void changeFile(const QString &sql)
    {
        QString why;
        ASSERT_TRUE(server.changeFile(sql, &why)) << sql.toStdString() << ": " << why.toStdString();
    }

};

