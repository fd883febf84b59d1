/*
 * Keeps the single data module DM, made on the first CreateDM call, and opens its server
 * connection. Open checks the port, passes the pinned fingerprint, host and credentials to the
 * remote-method client, and then stores the fingerprint the server presented back into Params.
 */
#include "core/logic/session/pdm.h"

TDM *DM = nullptr;

TDM *CreateDM()
{
    if (!DM)
        DM = new TDM;
    return DM;
}

void TSQLConnection::Open()
{
    bool ok = false;
    const int port = Params.value(QStringLiteral("Port")).toInt(&ok);
    // A port that is not a number, 0, or above 65535 (for example "70000") is refused before any
    // connection is tried.
    if (!ok || port < 1 || port > 65535)
        throw Rpc::RpcError(QStringLiteral("端口号无效：%1").arg(Params.value(QStringLiteral("Port"))));
    // operator[] gives a reference and inserts an empty value when the key is absent, so the
    // assignment after open replaces the pin in Params.
    QString &pin = Params[QStringLiteral("ServerFingerprint")];
    m_client.setPinnedFingerprint(pin);
    // A large result is decoded while the server still reads the rest of it.
    m_client.setPartedMethods({QStringLiteral("GetSearchData")});
    m_client.open(Params.value(QStringLiteral("HostName")), quint16(port),
                  Params.value(QStringLiteral("DSAuthenticationUser")),
                  Params.value(QStringLiteral("DSAuthenticationPassword")));
    pin = m_client.serverFingerprint();
}

void TSQLConnection::Close() { m_client.close(); }

bool TSQLConnection::Connected() const { return m_client.isOpen(); }
