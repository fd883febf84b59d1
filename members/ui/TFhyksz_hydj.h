#pragma once
// TFhyksz_hydj: the discount-level editor. Add mode by default; setEditing fills it from a
// row and switches to modify. Ends with OK only when the server took the save.

#include "members/logic/CardTypes.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFhyksz_hydj;
}

class TFhyksz_hydj : public QDialog
{
    Q_OBJECT

public:
    explicit TFhyksz_hydj(const QString &newId, QWidget *parent = nullptr);
    ~TFhyksz_hydj() override;
    void setEditing(const RebateEntry &e);

public slots:
    void Button1Click();   // 保存

private:
    std::unique_ptr<Ui::TFhyksz_hydj> ui;
};
