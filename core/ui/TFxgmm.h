#pragma once
// TFxgmm ("修改密码"): the signed-on operator changes the own password. The server checks
// the old password (core/Operators.h ChangeOwnPassword); 确认 also by Enter in the last
// field and by F5, 退出 also by F4.

#include <QDialog>

#include <memory>

class QLabel;

namespace Ui {
class TFxgmm;
}

class TFxgmm : public QDialog
{
    Q_OBJECT

public:
    explicit TFxgmm(QWidget *parent = nullptr);
    ~TFxgmm() override;

    QLabel *Label5;   // the operator's name, put in by the opener

public slots:
    void Button1Click();   // 确认
    void Button2Click();   // 退出

private:
    std::unique_ptr<Ui::TFxgmm> ui;
};
