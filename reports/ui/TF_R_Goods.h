#pragma once
// TF_R_ExchangeGoods ("积分变动统计"): every change of members' points in a period, from six
// sources. TF_R_Stock ("库存统计"): the goods with stock and stock values.
// TF_R_GoodsConsume ("商品销售统计"): goods sold in a period, per goods and branch and line by
// line, net of returns.

#include "platform/dataset/ClientDataSet.h"
#include "reports/logic/GoodsSalesReport.h"
#include "reports/ui/ReportWindow.h"

class QCheckBox;
class QTabWidget;

class TF_R_ExchangeGoods : public ReportWindow
{
    Q_OBJECT
public:
    explicit TF_R_ExchangeGoods(QWidget *parent = nullptr);

    TClientDataSet CDS_Integral;

    void Query();
    // The grid itself with its rows, columns and order, under the window's caption.
    void Print() override;

    QLineEdit *Edit4;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QComboBox *ComboBox1;
    QPushButton *Button5;
    HouseGrid *DBGridEh1;
};

class TF_R_Stock : public ReportWindow
{
    Q_OBJECT
public:
    explicit TF_R_Stock(QWidget *parent = nullptr);

    TClientDataSet CDS_Spxx;

    void Query();
    void Print() override;

    QComboBox *ComboBox1;
    QLineEdit *Edit1;
    QPushButton *Button1;
    QCheckBox *CheckBox1;
    HouseGrid *DBGridEh1;
};

class TF_R_GoodsConsume : public ReportWindow
{
    Q_OBJECT
public:
    explicit TF_R_GoodsConsume(QWidget *parent = nullptr);

    TClientDataSet CDS_Xshz, CDS_Xsmx;

    // The summary, then the details.
    void Query();
    void Print() override;
    GoodsSalesFilter filter() const;

    QTabWidget *PageControl1;
    QLineEdit *Edit4;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QComboBox *ComboBox1, *ComboBox2;
    QPushButton *Button5;
    HouseGrid *DBGridEh1, *DBGridEh2;

protected:
    HouseGrid *currentGrid() const override;
};
