#pragma once
// TF_M_MoneyRecord ("会员交费记录"): the top-ups between two days, of one kind and one branch
// when chosen, of the members whose card number, name or shorthand hold the text; printed,
// exported, and the top-up dialog opened from it. No query runs when it opens.

#include "members/logic/TopUp.h"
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
class QToolButton;

namespace Ui {
class TF_M_MoneyRecord;
}

class TF_M_MoneyRecord : public QDialog
{
    Q_OBJECT

public:
    explicit TF_M_MoneyRecord(QWidget *parent = nullptr);
    ~TF_M_MoneyRecord() override;

    void Query();        // 查询
    void Print();        // 打印: nothing on an empty list
    void Export();       // 导出
    void TopUp();        // 交费: the dialog without a member; on OK the list again, at its last row
    void done(int r) override;   // keeps the grid's layout

    TClientDataSet &dataSet() { return CDS_Jfjl; }
    TopUpFilter filter() const;
    QLineEdit *Edit1() const;
    QDateEdit *DateTimePicker1() const;
    QDateEdit *DateTimePicker2() const;
    QToolButton *SpeedButton1() const;   // date presets
    QMenu *PresetMenu() const;
    QComboBox *ComboBox1() const;        // kind
    QComboBox *ComboBox2() const;        // branch
    QPushButton *Button1() const;        // 打印
    QPushButton *Button2() const;        // 退出
    QPushButton *Button3() const;        // 导出
    QPushButton *Button4() const;        // 交费
    QPushButton *Button5() const;        // 查询
    HouseGrid *DBGridEh1() const;
    QMenu *GridMenu() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TF_M_MoneyRecord> ui;
    TClientDataSet CDS_Jfjl;
    QStringList m_branchIds;
    QMenu *m_presets = nullptr;
    QMenu *m_gridMenu = nullptr;
    bool m_filling = true;
};

// Opens the window modally over `parent`.
void OpenMoneyRecords(QWidget *parent);
