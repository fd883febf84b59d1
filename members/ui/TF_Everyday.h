#pragma once
// TF_Everyday ("每日提醒"): today's birthdays and reminders, loaded when it is made; the tick
// "系统运行时显示每日提醒" writes the setting on every change.

#include "platform/dataset/ClientDataSet.h"

#include <QDate>
#include <QDialog>

#include <memory>

class HouseGrid;
class QCheckBox;
class QPushButton;

namespace Ui {
class TF_Everyday;
}

class TF_Everyday : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Everyday(QWidget *parent = nullptr, const QDate &today = QDate::currentDate());
    ~TF_Everyday() override;

    TClientDataSet CDS;
    HouseGrid *DBGridEh1() const;
    QCheckBox *CheckBox1() const;
    QPushButton *Button1() const;   // 退出

private:
    std::unique_ptr<Ui::TF_Everyday> ui;
};

// The main window's daily list: made with the hourglass, the tick showing the stored setting.
void OpenEveryday(QWidget *parent);
