#include "cashier/ui/TFjbgl.h"

#include "core/logic/session/U_Public.h"
#include "core/ui/Fdl.h"
#include "platform/widgets/DialogKeys.h"

#include "ui_TFjbgl.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>

TFjbgl::TFjbgl(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFjbgl>())
{
    ui->setupUi(this);
    QGroupBox *const boxes[] = {ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox4};
    const QList<BusinessTexts::Block> &blocks = BusinessTexts::handoverBlocks();
    for (int b = 0; b < blocks.size() && b < 4; ++b) {
        boxes[b]->setTitle(blocks[b].title);
        auto *grid = static_cast<QGridLayout *>(boxes[b]->layout());
        int row = 0;
        for (const BusinessTexts::Line &line : blocks[b].lines) {
            grid->addWidget(new QLabel(line.caption, boxes[b]), row, 0, Qt::AlignRight);
            auto *value = new QLabel(boxes[b]);
            value->setObjectName(line.key);
            grid->addWidget(value, row, 1);
            ++row;
        }
    }
    showTexts();

    setPeriod(ReadState(BeginDateTime), QDateTime::currentDateTime());
    ui->Label4->setText(ReadState(Czy));

    connect(ui->Button1, &QPushButton::clicked, this, &TFjbgl::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFjbgl::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TFjbgl::Button3Click);
    adjustSize();
    setFixedSize(sizeHint());
}

TFjbgl::~TFjbgl() = default;

PeriodPickers TFjbgl::period() const
{
    return {ui->DateTimePicker1, ui->DateTimePicker2, ui->DateTimePicker3, ui->DateTimePicker4};
}

QDateTime TFjbgl::periodStart() const { return period().start(); }
QDateTime TFjbgl::periodEnd() const { return period().end(); }
void TFjbgl::setPeriod(const QDateTime &from, const QDateTime &to) { period().set(from, to); }

QLabel *TFjbgl::operatorLabel() const { return ui->Label4; }
QLabel *TFjbgl::value(const QString &key) const { return findChild<QLabel *>(key); }
QPushButton *TFjbgl::Button(int n) const { return findChild<QPushButton *>(QStringLiteral("Button%1").arg(n)); }

void TFjbgl::Button1Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BusinessPeriod period{periodStart(), periodEnd()};
    // The figures are the signed-on operator's, the one the label shows.
    const QString czy = ReadState(Czy);
    ui->Label4->setText(czy);
    const QList<BusinessFigures::Part> read = m_figures.read(period, czy);
    QApplication::restoreOverrideCursor();
    m_labels.update(m_figures, read);
    showTexts();
}

void TFjbgl::Button2Click() { ShiftHandover::print(m_labels, periodStart(), periodEnd(), ui->Label4->text()); }

// The next operator signs on; the label keeps naming whose figures are shown until they are
// read again for the new one.
void TFjbgl::Button3Click() { U_Login(1); }

void TFjbgl::showTexts()
{
    for (auto it = m_labels.texts().begin(); it != m_labels.texts().end(); ++it)
        if (QLabel *label = value(it.key()))
            label->setText(it.value());
}

void OpenShiftHandover(QWidget *parent)
{
    TFjbgl d(parent);
    d.exec();
}
