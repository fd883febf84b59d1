#pragma once
// TF_User ("操作员设置"): the operator list with 增加, 修改 (also a double click), 删除 and
// 退出. The editor is TF_U_User; the calls and their messages are in core/Operators.h.

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>
#include <QString>

#include <memory>

class HouseGrid;
class TF_U_User;

namespace Ui {
class TF_User;
}

class TF_User : public QDialog
{
    Q_OBJECT

public:
    explicit TF_User(QWidget *parent = nullptr);
    ~TF_User() override;

    HouseGrid *DBGridEh1() const;
    TClientDataSet &users() { return m_users; }   // the list's rows; the cursor is the current one

public slots:
    void Button1Click();   // 增加
    void Button2Click();   // 修改
    void Button3Click();   // 删除
    void Button4Click();   // 退出

private:
    void reload();

    std::unique_ptr<Ui::TF_User> ui;
    TClientDataSet m_users;
};
