#pragma once
// TFjbgl ("交班管理"): the shift handover. What the signed-on operator did in a period (by
// default from the sign-on to now), its printout, and "开始交班", which signs the next
// operator on; the operator shown is always the one the figures are read for. The figures
// and their texts come from ShiftHandover (cashier/logic).

#include "cashier/logic/ShiftHandover.h"

#include <QDialog>

#include <memory>

class QDateEdit;
class QLabel;
struct PeriodPickers;
class QPushButton;
class QTimeEdit;

namespace Ui {
class TFjbgl;
}

class TFjbgl : public QDialog
{
    Q_OBJECT

public:
    explicit TFjbgl(QWidget *parent = nullptr);
    ~TFjbgl() override;

    QDateTime periodStart() const;
    QDateTime periodEnd() const;
    void setPeriod(const QDateTime &from, const QDateTime &to);
    QLabel *operatorLabel() const;
    // The value label of a figure, by its template name (XFDS, CZKXF, ...).
    QLabel *value(const QString &key) const;
    QPushButton *Button(int n) const;   // 1 查询, 2 打印, 3 开始交班

public slots:
    void Button1Click();   // 查询
    void Button2Click();   // 打印
    void Button3Click();   // 开始交班

private:
    PeriodPickers period() const;
    void showTexts();

    std::unique_ptr<Ui::TFjbgl> ui;
    BusinessFigures m_figures;
    ShiftHandover::Labels m_labels;
};

// Opens the window modally over `parent`.
void OpenShiftHandover(QWidget *parent);
