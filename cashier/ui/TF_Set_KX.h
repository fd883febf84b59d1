#pragma once
// TF_Set_KX ("客显设置"): the pole display's port, tried on the display as it is chosen, a
// test total, and the port stored for the sale dialog. The display is cleared and closed
// whenever the window closes.

#include "cashier/logic/PoleDisplay.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace Ui {
class TF_Set_KX;
}

class TF_Set_KX : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Set_KX(QWidget *parent = nullptr);
    ~TF_Set_KX() override;

    QComboBox *ComboBox1() const;           // "不使用客显", "COM1" .. "COM10"
    QDoubleSpinBox *dxCurrencyEdit1() const; // the test total
    QPushButton *Button(int n) const;       // 1 测试, 2 保存, 3 退出

    void done(int result) override;

private:
    std::unique_ptr<Ui::TF_Set_KX> ui;
    std::shared_ptr<PoleDisplay> m_display;
    bool m_closed = false;
};
