#pragma once
// TFdjjf_set ("设置等级积分"): the money per point of one discount level. "保存" (or Enter in
// the field) stores it and closes with OK; "退出" and Esc close without saving.

#include "platform/text/Currency.h"

#include <QDialog>

#include <memory>

class QDoubleSpinBox;
class QPushButton;

namespace Ui {
class TFdjjf_set;
}

class TFdjjf_set : public QDialog
{
    Q_OBJECT

public:
    TFdjjf_set(const QString &C_R_Name, Currency jfje, QWidget *parent = nullptr);
    ~TFdjjf_set() override;

    Currency value() const;
    QDoubleSpinBox *dxCurrencyEdit1() const;
    QPushButton *Button1() const;

public slots:
    void Button1Click();   // 保存

private:
    std::unique_ptr<Ui::TFdjjf_set> ui;
    QString m_level;
};
