#pragma once
// TF_R_Consume ("会员消费统计"): the bills of a period with the advanced filter panel and the
// goods of the current bill, every goods line sold or returned with cost and profit, and the
// members ranked by what they spent.

#include "platform/dataset/ClientDataSet.h"
#include "reports/logic/ConsumeReport.h"
#include "reports/ui/ReportWindow.h"

class QAction;
class QTabWidget;

class TF_R_Consume : public ReportWindow
{
    Q_OBJECT
public:
    explicit TF_R_Consume(QWidget *parent = nullptr);
    ~TF_R_Consume() override;

    TClientDataSet CDS_Xfhz, CDS_Xfhz_Mx, CDS_Xfmx, CDS_Xfph;

    void BillsQuery();      // Button1
    void AdvancedQuery();   // 确定 of the advanced panel
    void LinesQuery();      // Button3
    void RankingQuery();    // Button5
    void Print() override;
    // "查看详细消费": the goods of the current bill under the bills.
    void setLinesPanelVisible(bool on);
    AdvancedBillFilter advancedFilter() const;
    // Reads the goods of the current bill when the panel shows.
    void currentBillChanged();

    QTabWidget *PageControl1;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QDateEdit *DateTimePicker1, *DateTimePicker2, *DateTimePicker3, *DateTimePicker4, *DateTimePicker5,
        *DateTimePicker6, *DateTimePicker7, *DateTimePicker8;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox8, *ComboBox9;
    QPushButton *Button1, *Button2, *Button3, *Button5, *Panel5Ok, *Panel5Cancel;
    QWidget *Panel5, *Panel_Mx;
    QAction *ShowLines;
    HouseGrid *DBGridEh1, *DBGridEh2, *DBGridEh3, *DBGridEh4;

protected:
    HouseGrid *currentGrid() const override;

private:
    QMetaObject::Connection m_focusWatch;
    int m_billListener = -1;
    QString m_lastBill;
    bool m_lastReturn = false;
};
