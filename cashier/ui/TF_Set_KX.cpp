#include "cashier/ui/TF_Set_KX.h"

#include "ui_TF_Set_KX.h"

TF_Set_KX::TF_Set_KX(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_Set_KX>()), m_display(CurrentPoleDisplay())
{
    ui->setupUi(this);
    ui->ComboBox1->addItem(QStringLiteral("不使用客显"));
    for (int port = 1; port <= PoleDisplayPorts; ++port)
        ui->ComboBox1->addItem(QStringLiteral("COM%1").arg(port));
    ui->ComboBox1->setCurrentIndex(PoleDisplayPort());
    if (ui->ComboBox1->currentIndex() > 0)
        m_display->open(ui->ComboBox1->currentIndex(), PoleDisplayBaud);

    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index > 0)
            m_display->open(index, PoleDisplayBaud);
    });
    connect(ui->Button1, &QPushButton::clicked, this, [this] {
        if (ui->ComboBox1->currentIndex() > 0)
            m_display->showTotal(ui->dxCurrencyEdit1->value());
    });
    connect(ui->Button2, &QPushButton::clicked, this, [this] {
        SetPoleDisplayPort(ui->ComboBox1->currentIndex());
        accept();
    });
    connect(ui->Button3, &QPushButton::clicked, this, &QDialog::reject);
}

TF_Set_KX::~TF_Set_KX()
{
    // A window destroyed without closing leaves no port open either.
    if (!m_closed) {
        m_display->clear();
        m_display->close();
    }
}

QComboBox *TF_Set_KX::ComboBox1() const { return ui->ComboBox1; }
QDoubleSpinBox *TF_Set_KX::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QPushButton *TF_Set_KX::Button(int n) const { return findChild<QPushButton *>(QStringLiteral("Button%1").arg(n)); }

void TF_Set_KX::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        m_display->clear();
        m_display->close();
    }
    QDialog::done(result);
}
