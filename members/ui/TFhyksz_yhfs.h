#pragma once
// TFhyksz_yhfs: the stored-value type editor (add by default; setEditing for modify). The
// page under the two choices follows the choice.

#include "members/logic/CardTypes.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFhyksz_yhfs;
}

class TFhyksz_yhfs : public QDialog
{
    Q_OBJECT

public:
    explicit TFhyksz_yhfs(const QString &newId, QWidget *parent = nullptr);
    ~TFhyksz_yhfs() override;
    void setEditing(const BankEntry &e);

public slots:
    void Button1Click();   // 保存

private:
    std::unique_ptr<Ui::TFhyksz_yhfs> ui;
};
