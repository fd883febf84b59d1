#pragma once
// TF_R_Member ("会员信息统计"): the usable members with cards, balances and contact data, by
// card types, branch and a search text; the advanced member query works on its rows.
// TF_R_Track ("会员跟踪统计"): the members under one of four attention rules.

#include "platform/dataset/ClientDataSet.h"
#include "reports/logic/MemberReports.h"
#include "reports/ui/ReportWindow.h"

class QStackedWidget;

class TF_R_Member : public ReportWindow
{
    Q_OBJECT
public:
    explicit TF_R_Member(QWidget *parent = nullptr);

    const QString T_SQL_Str;
    TClientDataSet CDS_Hyxx;

    void Query();           // Button1 查询 of the filter panel
    void AdvancedQuery();   // 查询 on the bar: the advanced member query on T_SQL_Str
    void Print() override;
    MemberReportFilter filter() const;

    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4;
    QLineEdit *Edit1;
    QPushButton *Button1, *QueryButton;
    HouseGrid *DBGridEh1;
};

class TF_R_Track : public ReportWindow
{
    Q_OBJECT
public:
    explicit TF_R_Track(QWidget *parent = nullptr);

    TClientDataSet CDS_Track;

    void Query();
    void Print() override;
    TrackKind kind() const;
    double number() const;   // the chosen kind's edit

    QComboBox *ComboBox1;
    QStackedWidget *Notebook1;
    QLineEdit *AdvEdit1, *AdvEdit2, *AdvEdit3, *AdvEdit4;
    QPushButton *Button1;
    HouseGrid *DBGridEh1;

private:
    QLineEdit *edit(TrackKind k) const;
};
