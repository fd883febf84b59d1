#pragma once
// TF_C_Union ("联合结帐"): one bill split over eight tenders. The stored-value and points
// edits are enabled as the sale dialog allows; a part already collected by scan-to-pay shows
// what was collected and cannot be changed. "确定(=)" (or '=' anywhere, or Enter in the last
// edit) accepts the parts once the checks of JointTender pass; the sale dialog then collects
// the scan-to-pay parts and saves the bill.

#include "cashier/logic/JointTender.h"

#include <QDialog>

#include <memory>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace Ui {
class TF_C_Union;
}

class TF_C_Union : public QDialog
{
    Q_OBJECT

public:
    explicit TF_C_Union(const UnionRequest &request, QWidget *parent = nullptr);
    ~TF_C_Union() override;

    UnionPay parts() const;

    QDoubleSpinBox *edit(JointPart part) const;
    QLabel *Label2() const;        // "￥" + total
    QLabel *Label4() const;        // the hint line
    QPushButton *Button1() const;  // 确定(=)
    QPushButton *Button2() const;  // 退出(Esc)

public slots:
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    JointPart partOf(QObject *watched, bool &found) const;
    void focusPart(JointPart part);
    void showHint(JointPart part);

    std::unique_ptr<Ui::TF_C_Union> ui;
    UnionRequest m_request;
    bool m_cashHint = false;   // the hint line shows the change
};

// Runs the joint checkout for the request; true with the parts filled when the cashier
// confirmed them.
bool RunUnionCheckout(QWidget *parent, const UnionRequest &request, UnionPay &parts);
