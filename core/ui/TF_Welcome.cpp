/*
 * Splash dialog that waits for its timer after it is shown, then runs the start steps once,
 * painting each caption, and ends Accepted or Rejected according to the sequence's result.
 */
#include "core/ui/TF_Welcome.h"

#include "ui_TF_Welcome.h"

TF_Welcome::TF_Welcome(StartSteps steps, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TF_Welcome>()),
      m_steps(std::move(steps))
{
    ui->setupUi(this);
    ui->Label1->setText(StartText::Starting);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TF_Welcome::Timer1Timer);
}

TF_Welcome::~TF_Welcome() = default;

QString TF_Welcome::caption() const { return ui->Label1->text(); }

void TF_Welcome::setFirstTickDelay(int ms) { Timer1.setInterval(ms); }

void TF_Welcome::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Timer1.start();
}

void TF_Welcome::showCaption(const QString &text)
{
    ui->Label1->setText(text);
    // The step that follows blocks this thread: paint the caption now.
    ui->Label1->repaint();
}

void TF_Welcome::Timer1Timer()
{
    // Stopped first so that the blocking sequence runs only once.
    Timer1.stop();
    const bool ran = RunStartSequence(m_steps, [this](const QString &text) { showCaption(text); });
    // done() bypasses the empty reject() override, so Rejected still closes the dialog.
    done(ran ? Accepted : Rejected);
}
