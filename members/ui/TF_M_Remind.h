#pragma once
// TF_M_Remind ("会员提醒"): the reminders that are due, with the members' birthdays, printed
// or exported ("提醒查询"); and the members with each member's reminders, added, changed and
// deleted with the editor ("提醒设置"). No query runs when it opens.

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class HouseGrid;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTimeEdit;

namespace Ui {
class TF_M_Remind;
}

class TF_M_Remind : public QDialog
{
    Q_OBJECT

public:
    // The due list's kinds, in the order of its type list.
    enum DueKind { All, Birthdays, Once, Daily, Monthly, Yearly };

    explicit TF_M_Remind(QWidget *parent = nullptr);
    ~TF_M_Remind() override;

    void Query();          // 查询 of the due list
    void Print();          // 打印: nothing on an empty list
    void Export();         // 导出
    void Search();         // the member search of "提醒设置"
    void AddRemind();      // 添加提醒
    void EditRemind();     // 修改提醒
    void DeleteRemind();   // 删除提醒
    void AdvancedQuery();  // 查询 of the member grid
    void done(int r) override;   // keeps the grids' layouts
    // The due list's query for the kind and bounds chosen.
    QString dueSQL() const;

    QString T_SQL_Str;   // the base member query
    TClientDataSet CDS_Txcx, CDS_Hyxx, CDS_Tx;

    QTabWidget *PageControl1() const;
    QComboBox *ComboBox1() const;        // the due list's kind
    QStackedWidget *PageControl2() const;
    QSpinBox *SpinEdit1() const;         // birthdays: days ahead
    QDateEdit *DateTimePicker(int n) const;   // 1 .. 4
    QTimeEdit *TimePicker(int n) const;       // 5, 6
    QComboBox *DayList(int n) const;          // ComboBox2 .. ComboBox7
    QPushButton *Button(int n) const;         // 1 .. 10
    QLineEdit *Edit1() const;
    HouseGrid *DueGrid() const;               // DBGridEh1
    HouseGrid *MemberGrid() const;            // DBGridEh2
    HouseGrid *RemindGrid() const;            // DBGridEh3
    QMenu *MemberMenu() const { return m_memberMenu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void kindChosen(int kind);
    void fitKindPage();
    void loadReminds(bool force);
    void showRemindKinds();
    bool hasMember();
    bool hasRemind();

    std::unique_ptr<Ui::TF_M_Remind> ui;
    QMenu *m_memberMenu = nullptr;
    QString m_remindsFor;
};

// Opens the window modally over `parent`.
void OpenMemberReminds(QWidget *parent);
