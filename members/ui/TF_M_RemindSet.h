#pragma once
// TF_M_RemindSet ("提醒设置"): one reminder of one member, new or changed. The type list
// shows the page of its controls; "确定" writes the row and closes with OK only when the
// server took the statement.

#include "members/logic/Reminders.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimeEdit;
class QLabel;

namespace Ui {
class TF_M_RemindSet;
}

class TF_M_RemindSet : public QDialog
{
    Q_OBJECT

public:
    explicit TF_M_RemindSet(QWidget *parent = nullptr);
    ~TF_M_RemindSet() override;

    // The "会员信息" labels.
    void ShowMember(const RemindMember &member);
    // A stored reminder to change: its id, content, type and the time parts that read.
    void ShowStored(const StoredRemind &stored);
    // 确定: builds the texts of the chosen type and inserts or updates the row.
    void Save();

    qint64 Remind_ZT = 0;   // 0: a new reminder; else the id of the one changed

    RemindWhen when() const;
    QLabel *cardLabel() const;
    QLabel *nameLabel() const;
    QLabel *pointsLabel() const;
    QLabel *balanceLabel() const;
    QComboBox *ComboBox1() const;        // type
    QStackedWidget *PageControl1() const;
    QDateEdit *DateTimePicker1() const;  // once: date
    QTimeEdit *DateTimePicker2() const;  // once: time
    QTimeEdit *DateTimePicker3() const;  // daily
    QComboBox *ComboBox2() const;        // monthly: day
    QTimeEdit *DateTimePicker4() const;  // monthly: time
    QComboBox *ComboBox3() const;        // yearly: month
    QComboBox *ComboBox4() const;        // yearly: day
    QTimeEdit *DateTimePicker5() const;  // yearly: time
    QPlainTextEdit *Memo1() const;
    QPushButton *Button1() const;        // 确定
    QPushButton *Button2() const;        // 取消

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void padLists();

    std::unique_ptr<Ui::TF_M_RemindSet> ui;
};
