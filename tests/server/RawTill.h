#pragma once
// One connection on the real server under a session user, calling the methods as the till's
// proxy does (or as anyone holding the session password could).

#include "ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"

class RawTill
{
public:
    RawTill(const ServerProcess &server, const QString &user)
    {
        m_client.open(QStringLiteral("127.0.0.1"), server.port(), user, ServerProcess::password());
    }
    // Large query results come in parts, as the till's own connection takes them.
    void takeInParts() { m_client.setPartedMethods({QStringLiteral("GetSearchData")}); }
    int signOn(const QString &name, const QString &password)
    {
        QCborArray p{QString(), name, QStringLiteral("till"), 0, password};
        return int(m_client.call(QStringLiteral("czydl"), p).toInteger(-99));
    }
    // GetSearchData: 0 with the rows in *rows, otherwise the reason in *reason.
    int query(const QString &sql, QString *reason = nullptr, TClientDataSet *rows = nullptr)
    {
        QCborArray p{QString(), sql, QCborValue()};
        const int r = int(m_client.call(QStringLiteral("GetSearchData"), p).toInteger(-99));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        if (rows && r == 0)
            rows->SetData(RpcValue::toPacket(p[2]));
        return r;
    }
    // Exe_SQL: 0 when done, otherwise the reason in *reason.
    int exec(const QString &sql, QString *reason = nullptr, const QString &requestId = QString())
    {
        QCborArray p{QString(), sql};
        const int r = int(m_client.call(QStringLiteral("Exe_SQL"), p, requestId).toInteger(-99));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r;
    }
    QCborValue call(const QString &method, QCborArray &p, const QString &requestId = QString())
    {
        return m_client.call(method, p, requestId);
    }
    // The message of a call the server would not run at all; empty when it ran.
    QString refusal(const QString &method, QCborArray p, const QString &requestId = QString())
    {
        try {
            m_client.call(method, p, requestId);
        } catch (const Rpc::RemoteError &e) {
            return e.message();
        }
        return QString();
    }

private:
    Rpc::Client m_client;
};
