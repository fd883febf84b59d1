/*
 * Lists the unsettled scan-to-pay orders, one row per entry of m_orders in the same order, so a
 * row index picks its order. Settling removes the order from the journal first, and only then from
 * the list and m_orders. The dialog accepts once none remain. ShowUnsettledPayments opens it only
 * when the journal loads without error and holds orders.
 */
#include "cashier/ui/TF_PayJournal.h"

#include "core/logic/session/Gateway.h"
#include "platform/msg/Msg.h"

#include "ui_TF_PayJournal.h"

namespace {
const QString SettleQuestion = QStringLiteral("确认这笔付款已经处理（已补单或已退款）吗？");
}

TF_PayJournal::TF_PayJournal(const QList<PaidOrder> &orders, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_PayJournal>()), m_orders(orders)
{
    ui->setupUi(this);
    for (const PaidOrder &o : orders)
        ui->ListBox1->addItem(DescribeOrder(o));
    if (!orders.isEmpty())
        ui->ListBox1->setCurrentRow(0);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_PayJournal::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::accept);
}

TF_PayJournal::~TF_PayJournal() = default;

QListWidget *TF_PayJournal::ListBox1() const { return ui->ListBox1; }
QPushButton *TF_PayJournal::Button1() const { return ui->Button1; }
QPushButton *TF_PayJournal::Button2() const { return ui->Button2; }

void TF_PayJournal::Button1Click()
{
    const int row = ui->ListBox1->currentRow();
    // currentRow is -1 when nothing is selected. The confirmation is asked only after the row has
    // been validated.
    if (row < 0 || row >= m_orders.size() || !Msg::Confirm(SettleQuestion))
        return;
    // If the journal cannot be written, the list and m_orders stay as they were, and the message
    // names the journal's path.
    if (!PayJournal::remove({m_orders[row].orderId})) {
        Msg::ShowMessage(GatewayText::LocalPrefix + QStringLiteral("无法写入支付记录：") + PayJournal::path());
        return;
    }
    m_orders.removeAt(row);
    // takeItem detaches the row, and delete frees it; this keeps the list aligned with m_orders.
    delete ui->ListBox1->takeItem(row);
    if (m_orders.isEmpty())
        accept();
}

void ShowUnsettledPayments(QWidget *parent)
{
    QString error;
    const QList<PaidOrder> orders = PayJournal::load(&error);
    if (!error.isEmpty()) {
        Msg::ShowMessage(GatewayText::LocalPrefix + error);
        return;
    }
    // An empty journal opens no dialog at all.
    if (orders.isEmpty())
        return;
    TF_PayJournal d(orders, parent);
    d.exec();
}
