#pragma once
// TF_Set_Data ("数据库设置"): the server-address dialog. 测试 opens the session on the typed
// endpoint, holding the server to the fingerprint of its certificate in the third field (an
// empty field takes the one the server shows and fills it in, for the user to compare with
// the one the server shows at its start); 保存 is allowed only after a test that succeeded
// and writes the endpoint and the fingerprint into "SysSetup.ini" [user]. The dialog ends
// with OK only after a save; the caller ends the program on any other result.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TF_Set_Data;
}

namespace SetDataText {
inline const QString Caption = QStringLiteral("数据库设置");
inline const QString TestDone = QStringLiteral("连接服务器成功！");
inline const QString TestFailed = QStringLiteral("连接服务器失败！");
inline const QString EmptyAddress = QStringLiteral("服务器地址不能为空！");
inline const QString EmptyPort = QStringLiteral("端口号不能为空！");
}

// --- the dialog's logic ---

// Opens the session on the endpoint (both trimmed), the server held to fingerprint (empty:
// any). True when it is open, with its proxy.
bool TestServerAddress(const QString &host, const QString &port, const QString &fingerprint);
// "连接服务器失败！" with the reason on a line of its own (a refused session password, a
// port where nothing listens), so that the user sees what to mend.
QString TestFailedText(const QString &reason);

// The checks of 保存, the address before the port.
struct SaveCheck
{
    enum class Field { None, Address, Port };
    Field focus = Field::None;   // None: the endpoint may be saved
    QString message;
};
SaveCheck CheckServerAddress(const QString &host, const QString &port);

// Writes server_name and server_port (trimmed) into iniPath [user]. False when the file
// cannot be written.
bool SaveServerAddress(const QString &iniPath, const QString &host, const QString &port);

// --- the window ---

class TF_Set_Data : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Set_Data(const QString &iniPath, QWidget *parent = nullptr);
    ~TF_Set_Data() override;

    void setEndpoint(const QString &host, const QString &port);
    void setFingerprint(const QString &fingerprint);
    QString fingerprint() const;   // trimmed fingerprint field
    // The reason the session could not be opened, shown under the fields; empty hides it.
    void setFailure(const QString &reason);
    QString failure() const;   // the text shown, empty when hidden
    QString host() const;   // trimmed address field
    QString port() const;   // trimmed port field

public slots:
    void Button1Click();   // 测试
    void Button2Click();   // 保存
    void Button3Click();   // 退出

private:
    std::unique_ptr<Ui::TF_Set_Data> ui;
    QString m_iniPath;
};

// Shows TF_Set_Data modally with host and port in its fields. True after a save, with the
// trimmed fields in host and port; false when the dialog was left, and the program ends.
bool ShowServerAddressDialog(const QString &iniPath, QString &host, QString &port);

// Makes that dialog (saving into iniPath) the one the session opening shows.
void InstallServerAddressPrompt(const QString &iniPath);
