#pragma once
// TFhyksz_jck: the count-type editor (add by default; setEditing for modify).

#include "members/logic/CardTypes.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFhyksz_jck;
}

class TFhyksz_jck : public QDialog
{
    Q_OBJECT

public:
    explicit TFhyksz_jck(const QString &newId, QWidget *parent = nullptr);
    ~TFhyksz_jck() override;
    void setEditing(const DegreeEntry &e);

public slots:
    void Button1Click();   // 保存

private:
    std::unique_ptr<Ui::TFhyksz_jck> ui;
};
