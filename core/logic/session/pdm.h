#pragma once
// The data module: the server connection Con1 and the shared non-visual parts. Created
// before the main window, lives until the process ends.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"

#include <QHash>
#include <QString>

// The server connection with the settings of the remote-method session.
class TSQLConnection
{
public:
    // HostName, Port, DSAuthenticationUser, DSAuthenticationPassword, ServerFingerprint (the
    // pin; empty takes the certificate shown and keeps it for the next Open)
    QHash<QString, QString> Params;

    void Open();                 // throws PlatformError (Rpc::RpcError) when it cannot connect
    void Close();
    bool Connected() const;
    Rpc::Client &DBXConnection() { return m_client; }

private:
    Rpc::Client m_client;
};

class TDM
{
public:
    TSQLConnection Con1;
    TClientDataSet CDS_Czy;      // the operator list of the login (no password column)
};

extern TDM *DM;
// Creates DM once (the program start and the tests).
TDM *CreateDM();
