#pragma once
// The no-permission notice: "您没有权限操作该功能！" with one button. The button closes it,
// and so does Esc.

#include <QDialog>
#include <memory>

namespace Ui {
class TF_Popedom;
}

class TF_Popedom : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Popedom(QWidget *parent = nullptr);
    ~TF_Popedom() override;

private:
    std::unique_ptr<Ui::TF_Popedom> ui;
};
