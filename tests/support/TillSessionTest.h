#pragma once
// A test with a program folder and a data folder of its own (one temporary folder) and the
// till's session on a server process of its own, signed on as "admin" (the till's state
// names no operator until a test signs on through the login's logic); the message boxes
// the code would show are recorded. A fixture that adds its own set-up calls
// TillSessionTest::SetUp() first and stops when it failed.

#include "Session.h"

#include "core/logic/session/U_Public.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class TillSessionTest : public ::testing::Test
{
protected:
    explicit TillSessionTest(const QString &adminPassword = QString()) : server(adminPassword), m_adminPassword(adminPassword) {}

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetProgramFolder(folder.path());
        SetDataFolder(folder.path());
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(OpenTillSession(server));
        ASSERT_TRUE(SignOnTillSession(QStringLiteral("admin"), m_adminPassword));
    }
    void TearDown() override
    {
        CloseTillSession();
        SetProgramFolder(QString());
        SetDataFolder(QString());
    }

    QTemporaryDir folder;
    ServerProcess server;
    MessageRecorder messages;

private:
    QString m_adminPassword;
};
