#include "cashier/ui/TF_ScanPay.h"

#include "core/logic/session/Gateway.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"

#include "ui_TF_ScanPay.h"

#include <QKeyEvent>

TF_ScanPay::TF_ScanPay(const ScanRequest &request, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_ScanPay>()), m_request(request)
{
    ui->setupUi(this);
    ui->Label2->setText(request.orderId);
    ui->Label4->setText(TextFormat::money2(request.amount));
    ui->AdvEdit4->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_ScanPay::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    ui->AdvEdit4->setFocus();
}

TF_ScanPay::~TF_ScanPay() = default;

QLabel *TF_ScanPay::Label2() const { return ui->Label2; }
QLabel *TF_ScanPay::Label4() const { return ui->Label4; }
QLineEdit *TF_ScanPay::AdvEdit4() const { return ui->AdvEdit4; }
QPushButton *TF_ScanPay::Button1() const { return ui->Button1; }
QPushButton *TF_ScanPay::Button2() const { return ui->Button2; }

void TF_ScanPay::Button1Click()
{
    const ScanOutcome out = CollectScan(m_request, ui->AdvEdit4->text());
    switch (out.kind) {
    case ScanOutcome::Paid:
        if (!out.message.isEmpty())
            Msg::Info(out.message);
        accept();
        return;
    case ScanOutcome::Refused:
    case ScanOutcome::NotPaid:
        Msg::Info(out.message);
        break;
    case ScanOutcome::Failed:
        Msg::ShowMessage(GatewayText::LocalPrefix + out.message);
        break;
    }
    ui->AdvEdit4->setFocus();
    ui->AdvEdit4->selectAll();
}

bool TF_ScanPay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->AdvEdit4 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TF_ZfbFk::TF_ZfbFk(const ScanRequest &request, QWidget *parent) : TF_ScanPay(request, parent)
{
    setObjectName(QStringLiteral("F_ZfbFk"));
    setWindowTitle(ScanPayText::AlipayCaption);
}

TF_WxFk::TF_WxFk(const ScanRequest &request, QWidget *parent) : TF_ScanPay(request, parent)
{
    setObjectName(QStringLiteral("F_WxFk"));
    setWindowTitle(ScanPayText::WechatCaption);
}

bool RunScanPay(QWidget *parent, const ScanRequest &request, QString &orderId)
{
    std::unique_ptr<TF_ScanPay> d;
    if (request.channel == PayChannel::Alipay)
        d = std::make_unique<TF_ZfbFk>(request, parent);
    else
        d = std::make_unique<TF_WxFk>(request, parent);
    if (d->exec() != QDialog::Accepted)
        return false;
    orderId = request.orderId;
    return true;
}
