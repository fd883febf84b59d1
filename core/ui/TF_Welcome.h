#pragma once
// TF_Welcome: the splash window. Shown modally at start-up; 1 s after it appears it runs
// the start-up sequence (core/U_Start.h) under its status captions and closes itself.
// It ends with OK when the sequence ran through, and otherwise when the server-address
// dialog was left, which ends the program.

#include "core/logic/session/U_Start.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class TF_Welcome;
}

class TF_Welcome : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Welcome(StartSteps steps, QWidget *parent = nullptr);
    ~TF_Welcome() override;

    QString caption() const;              // the status label's text
    void setFirstTickDelay(int ms);       // 1000 ms unless set (tests)

    // Only the end of the sequence closes the splash: not Esc, not the close box.
    void reject() override {}

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Timer1Timer();
    void showCaption(const QString &text);

    std::unique_ptr<Ui::TF_Welcome> ui;
    StartSteps m_steps;
    QTimer Timer1;
};
