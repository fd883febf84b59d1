#pragma once
// TFdjjf ("按会员等级设置积分"): every discount level with its money per point; "设置积分" (or
// a double click) sets the current level's through TFdjjf_set.

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;
class QPushButton;

namespace Ui {
class TFdjjf;
}

class TFdjjf : public QDialog
{
    Q_OBJECT

public:
    explicit TFdjjf(QWidget *parent = nullptr);
    ~TFdjjf() override;

    HouseGrid *DBGridEh1() const;
    QPushButton *Button1() const;
    TClientDataSet &levels() { return m_levels; }

public slots:
    void Button1Click();   // 设置积分

private:
    std::unique_ptr<Ui::TFdjjf> ui;
    TClientDataSet m_levels;
};
