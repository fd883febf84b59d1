#pragma once
// TFsptj_dj ("单项折扣或单价"): the item discount or the item price of one member level.

#include "platform/text/Currency.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFsptj_dj;
}

class TFsptj_dj : public QDialog
{
    Q_OBJECT

public:
    explicit TFsptj_dj(QWidget *parent = nullptr);
    ~TFsptj_dj() override;

    void chooseRate(Currency rate);
    void choosePrice(Currency price);
    bool rateChosen() const;
    Currency rate() const;
    Currency price() const;

public slots:
    void save();   // 保存

private:
    void choose(bool rate);
    std::unique_ptr<Ui::TFsptj_dj> ui;
};
