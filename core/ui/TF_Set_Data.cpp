#include "core/ui/TF_Set_Data.h"

#include "core/logic/session/Gateway.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"

#include "ui_TF_Set_Data.h"

#include <QLayout>

bool TestServerAddress(const QString &host, const QString &port, const QString &fingerprint)
{
    SetPinnedFingerprint(fingerprint);
    return Load_Server(host.trimmed(), port.trimmed());
}

QString TestFailedText(const QString &reason)
{
    return reason.isEmpty() ? SetDataText::TestFailed : SetDataText::TestFailed + u'\n' + reason;
}

SaveCheck CheckServerAddress(const QString &host, const QString &port)
{
    if (host.trimmed().isEmpty())
        return {SaveCheck::Field::Address, SetDataText::EmptyAddress};
    if (port.trimmed().isEmpty())
        return {SaveCheck::Field::Port, SetDataText::EmptyPort};
    return {};
}

bool SaveServerAddress(const QString &iniPath, const QString &host, const QString &port)
{
    IniFile ini(iniPath);
    const QString section = QStringLiteral("user");
    return ini.writeString(section, QStringLiteral("server_name"), host.trimmed())
           && ini.writeString(section, QStringLiteral("server_port"), port.trimmed());
}

TF_Set_Data::TF_Set_Data(const QString &iniPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_Set_Data>()), m_iniPath(iniPath)
{
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_Set_Data::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_Set_Data::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_Set_Data::Button3Click);
    // Enter walks from the address to the port and tests from there; no button is the
    // dialog's default, so Enter never saves.
    connect(ui->Edit1, &QLineEdit::returnPressed, ui->Edit2, [this] { ui->Edit2->setFocus(); });
    connect(ui->Edit2, &QLineEdit::returnPressed, ui->Button1, &QPushButton::click);
    // Only the fingerprint a test met (or held the server to) is saved.
    connect(ui->Edit3, &QLineEdit::textEdited, ui->Button2, [this] { ui->Button2->setEnabled(false); });
}

TF_Set_Data::~TF_Set_Data() = default;

void TF_Set_Data::setEndpoint(const QString &host, const QString &port)
{
    ui->Edit1->setText(host);
    ui->Edit2->setText(port);
}

void TF_Set_Data::setFailure(const QString &reason)
{
    ui->FailureLabel->setText(reason.isEmpty() ? QString() : TestFailedText(reason));
    ui->FailureLabel->setVisible(!reason.isEmpty());
    // The dialog grows to the reason's whole text (its advice comes last): a wrapped label asks
    // for its height at the width it gets, which the window's own minimum does not follow.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

QString TF_Set_Data::failure() const { return ui->FailureLabel->text(); }

QString TF_Set_Data::host() const { return ui->Edit1->text().trimmed(); }

QString TF_Set_Data::port() const { return ui->Edit2->text().trimmed(); }

void TF_Set_Data::setFingerprint(const QString &fingerprint) { ui->Edit3->setText(fingerprint); }

QString TF_Set_Data::fingerprint() const { return ui->Edit3->text().trimmed(); }

void TF_Set_Data::Button1Click()
{
    const bool ok = TestServerAddress(host(), port(), fingerprint());
    if (ok)
        setFingerprint(ServerFingerprint());   // as the server showed it (the first contact)
    const QString reason = ok ? QString() : LastServerError();
    // A failed test takes back an earlier success: only an endpoint that answered is saved.
    ui->Button2->setEnabled(ok);
    setFailure(reason);
    Msg::Info(ok ? SetDataText::TestDone : TestFailedText(reason));
}

void TF_Set_Data::Button2Click()
{
    const SaveCheck check = CheckServerAddress(ui->Edit1->text(), ui->Edit2->text());
    if (check.focus != SaveCheck::Field::None) {
        Msg::Info(check.message);
        (check.focus == SaveCheck::Field::Address ? ui->Edit1 : ui->Edit2)->setFocus();
        return;
    }
    if (!ui->Button2->isEnabled())
        return;
    // The session is open on this endpoint already; a file that cannot be written only
    // means the next start asks again.
    SetPinnedFingerprint(fingerprint());
    if (!SaveServerAddress(m_iniPath, host(), port()) || !SaveServerFingerprint(m_iniPath, fingerprint()))
        Msg::Info(GatewayText::LocalPrefix + QStringLiteral("无法写入设置文件 %1").arg(m_iniPath));
    accept();
}

void TF_Set_Data::Button3Click() { reject(); }

bool ShowServerAddressDialog(const QString &iniPath, QString &host, QString &port)
{
    TF_Set_Data dialog(iniPath);
    dialog.setEndpoint(host, port);
    dialog.setFingerprint(GetServerFingerprint(iniPath));
    // Shown because the saved endpoint failed: say why (empty on a first start).
    dialog.setFailure(LastServerError());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    host = dialog.host();
    port = dialog.port();
    return true;
}

void InstallServerAddressPrompt(const QString &iniPath)
{
    SetServerAddressPrompt([iniPath](QString &host, QString &port) { return ShowServerAddressDialog(iniPath, host, port); });
}
