#pragma once
// TF_E_Goods ("输入兑换数量"): the quantity of one goods item to exchange, the points it needs
// and a remark. 保存 refuses a quantity under one whole unit and otherwise ends with OK;
// 退出 and Esc close without adding.

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TF_E_Goods;
}

class TF_E_Goods : public QDialog
{
    Q_OBJECT

public:
    // perUnit: the goods' E_Integral.
    TF_E_Goods(const QString &G_id, const QString &G_Name, int perUnit, const QString &unit, QWidget *parent = nullptr);
    ~TF_E_Goods() override;

    double quantity() const;
    int points() const;       // quantity x E_Integral, rounded half to even
    QString remark() const;

    QLabel *Label(int n) const;          // 5 code, 7 name, 8 points needed
    QLineEdit *dxCurrencyEdit1() const;  // quantity
    QLineEdit *Edit1() const;            // remark
    QPushButton *Button1() const;        // 保存
    QPushButton *Button2() const;        // 退出

public slots:
    void Button1Click();

private:
    void showPoints();

    std::unique_ptr<Ui::TF_E_Goods> ui;
    int m_perUnit = 0;
    QString m_unit;   // the goods' unit: a measure may be exchanged in parts
};
