/*
 * Edits the scan-to-pay and ticket settings held in a VqPaySettings. The constructor fills the
 * widgets from ReadVqPay, settings() reads them back, and save() runs CheckVqPay and then
 * SaveVqPay. 确定 and both test buttons all go through save(), so a test payment runs only after the
 * current settings have passed the check and been written. A refused check switches to the page of
 * the named field and focuses its widget through fieldWidget. eventFilter, on every line edit,
 * turns Enter into a move along a page's fields or a test run from a payment-code box.
 */
#include "cashier/ui/TF_PaySetup.h"

#include "core/logic/session/Gateway.h"
#include "platform/msg/Msg.h"

#include "ui_TF_PaySetup.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QPrinterInfo>

TF_PaySetup::TF_PaySetup(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_PaySetup>())
{
    ui->setupUi(this);
    ui->PageControl1->setCurrentIndex(0);
    // The printer list is read from the system once, when the dialog opens.
    ui->ComboBox1->addItems(QPrinterInfo::availablePrinterNames());

    const VqPaySettings s = ReadVqPay();
    ui->CheckBox1->setChecked(s.Zfb);
    ui->Edit1->setText(s.Zfb_Appid);
    ui->Edit2->setText(s.Zfb_subject);
    ui->Edit3->setText(s.Zfb_private);
    ui->CheckBox2->setChecked(s.Wx);
    ui->Edit5->setText(s.Wx_APP_ID);
    ui->Edit6->setText(s.Wx_body);
    ui->Edit7->setText(s.Wx_MCH_ID);
    ui->Edit8->setText(s.Wx_KEYID);
    ui->CheckBox3->setChecked(s.Xp);
    // No printer is selected until a stored name matches, so an unmatched name saves back as
    // empty.
    ui->ComboBox1->setCurrentIndex(-1);
    // The printer, Qz, store fields and spin boxes are loaded only when Xp is set. Otherwise they
    // keep the form's defaults, and a save writes those defaults.
    if (s.Xp) {
        for (int i = 0; i < ui->ComboBox1->count(); ++i) {
            // The stored form of each listed name is compared; if several match, the last one
            // wins.
            if (StoredPrinterName(ui->ComboBox1->itemText(i)) == s.Print_Name)
                ui->ComboBox1->setCurrentIndex(i);
        }
        ui->CheckBox4->setChecked(s.Qz);
        ui->Edit10->setText(s.Mdid);
        ui->Edit11->setText(s.Mdmc);
        ui->SpinEdit1->setValue(s.fs);
        ui->SpinEdit2->setValue(s.kh);
    }

    connect(ui->Button1, &QPushButton::clicked, this, &TF_PaySetup::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button3, &QPushButton::clicked, this, [this] {
        // The file dialog opens at the path currently in the key field.
        const QString file = QFileDialog::getOpenFileName(this, QString(), ui->Edit3->text(), QStringLiteral("SSL证书 (*.pem)"));
        if (!file.isEmpty())
            ui->Edit3->setText(file);
    });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { testPayment(PayChannel::Alipay); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { testPayment(PayChannel::Wechat); });
    // findChildren searches the whole tree once at construction, so the payment-code boxes Edit4
    // and Edit9 are filtered too.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->installEventFilter(this);
}

TF_PaySetup::~TF_PaySetup() = default;

QTabWidget *TF_PaySetup::PageControl1() const { return ui->PageControl1; }
QCheckBox *TF_PaySetup::CheckBox(int n) const { return findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(n)); }
QLineEdit *TF_PaySetup::Edit(int n) const { return findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n)); }
QDoubleSpinBox *TF_PaySetup::testAmount(PayChannel channel) const
{
    // Alipay uses the first amount box, and any other channel uses the second.
    return channel == PayChannel::Alipay ? ui->dxCurrencyEdit1 : ui->dxCurrencyEdit2;
}
QComboBox *TF_PaySetup::ComboBox1() const { return ui->ComboBox1; }
QSpinBox *TF_PaySetup::SpinEdit(int n) const { return findChild<QSpinBox *>(QStringLiteral("SpinEdit%1").arg(n)); }
QPushButton *TF_PaySetup::Button(int n) const { return findChild<QPushButton *>(QStringLiteral("Button%1").arg(n)); }

VqPaySettings TF_PaySetup::settings() const
{
    VqPaySettings s;
    s.Zfb = ui->CheckBox1->isChecked();
    s.Zfb_Appid = ui->Edit1->text();
    s.Zfb_subject = ui->Edit2->text();
    s.Zfb_private = ui->Edit3->text();
    s.Wx = ui->CheckBox2->isChecked();
    s.Wx_APP_ID = ui->Edit5->text();
    s.Wx_body = ui->Edit6->text();
    s.Wx_MCH_ID = ui->Edit7->text();
    s.Wx_KEYID = ui->Edit8->text();
    s.Xp = ui->CheckBox3->isChecked();
    // With no selection the name is empty, not whatever text the combo box shows.
    s.Print_Name = ui->ComboBox1->currentIndex() < 0 ? QString() : ui->ComboBox1->currentText();
    s.Qz = ui->CheckBox4->isChecked();
    s.Mdid = ui->Edit10->text();
    s.Mdmc = ui->Edit11->text();
    s.fs = ui->SpinEdit1->value();
    s.kh = ui->SpinEdit2->value();
    return s;
}

QWidget *TF_PaySetup::fieldWidget(PayField field) const
{
    switch (field) {
    case PayField::ZfbAppid: return ui->Edit1;
    case PayField::ZfbSubject: return ui->Edit2;
    case PayField::ZfbPrivate: return ui->Edit3;
    case PayField::WxAppId: return ui->Edit5;
    case PayField::WxBody: return ui->Edit6;
    case PayField::WxMchId: return ui->Edit7;
    case PayField::WxKey: return ui->Edit8;
    case PayField::Printer: return ui->ComboBox1;
    }
    // This covers a value outside the listed cases by falling back to the first field.
    return ui->Edit1;
}

bool TF_PaySetup::save()
{
    const VqPaySettings s = settings();
    // A returned value means a refusal that names the offending field.
    if (const auto check = CheckVqPay(s)) {
        Msg::Info(check->message);
        ui->PageControl1->setCurrentIndex(PageOf(check->field));
        fieldWidget(check->field)->setFocus();
        return false;
    }
    QString error;
    // SaveVqPay fills error on failure; the dialog then stays open.
    if (!SaveVqPay(s, error)) {
        Msg::ShowMessage(GatewayText::LocalPrefix + error);
        return false;
    }
    return true;
}

void TF_PaySetup::Button1Click()
{
    if (!save())
        return;
    Msg::Info(PaySetupText::Saved);
    accept();
}

void TF_PaySetup::testPayment(PayChannel channel)
{
    if (!save())
        return;
    QDoubleSpinBox *amount = testAmount(channel);
    QLineEdit *code = channel == PayChannel::Alipay ? ui->Edit4 : ui->Edit9;
    // Commits the typed amount before it is read.
    amount->interpretText();
    int refused = 0;
    // TestPayment reports which input it refused through refused.
    const QString message = TestPayment(channel, Currency::fromDouble(amount->value()), code->text(), refused);
    Msg::Info(message);
    // 1 points at the amount and 2 at the payment code; any other value leaves the focus where it
    // is.
    if (refused == 1)
        amount->setFocus();
    else if (refused == 2)
        code->setFocus();
}

bool TF_PaySetup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on within a page; in a payment-code box it runs the test payment.
            const QList<QList<QWidget *>> chains = {{ui->Edit1, ui->Edit2, ui->Edit3},
                                                    {ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8},
                                                    {ui->Edit10, ui->Edit11, ui->SpinEdit1, ui->SpinEdit2}};
            // The payment-code boxes are tested before the chains, since neither box belongs to a
            // chain.
            if (watched == ui->Edit4) {
                testPayment(PayChannel::Alipay);
                return true;
            }
            if (watched == ui->Edit9) {
                testPayment(PayChannel::Wechat);
                return true;
            }
            for (const QList<QWidget *> &chain : chains) {
                // indexOf gives -1 for a widget that is not in this chain.
                const qsizetype at = chain.indexOf(static_cast<QWidget *>(watched));
                if (at >= 0) {
                    // In a chain's last field, Enter is consumed and the focus stays put.
                    if (at + 1 < chain.size())
                        chain[at + 1]->setFocus();
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
