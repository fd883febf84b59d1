#pragma once
// TF_U_User ("增加操作员" / "修改操作员"): the operator editor with its permission tree. The
// stored password is never shown: on an edit both password fields start empty, and an empty
// password keeps the stored one. What 保存 decides and sends is in core/Operators.h.

#include "core/logic/admin/Operators.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QTreeWidget;

namespace Ui {
class TF_U_User;
}

class TF_U_User : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HeightWithoutTree = 238;
    static constexpr int HeightWithTree = 455;

    explicit TF_U_User(QWidget *parent = nullptr);
    ~TF_U_User() override;

    QString UserID;   // the edited operator's id; empty for a new operator

    // Edit mode: caption "修改操作员", the name, the branch of that name (when not empty) and
    // the tree from the five strings. For "admin" the name is fixed and "设置权限" hidden.
    void setEditing(const QString &id, const QString &name, const QString &chainName, const QStringList &powers);

    void setPowers(const QStringList &powers);
    QStringList powers() const;    // five strings, full length, from the tree
    OperatorEntry entry() const;
    QTreeWidget *RzCheckTree1() const;

public slots:
    void CheckBox1Click();   // 设置权限
    void Button1Click();     // 保存
    void Button2Click();     // 退出
    void Button3Click();     // 添加分店

private:
    void buildTree();
    void focusField(OperatorCheck::Field field);

    std::unique_ptr<Ui::TF_U_User> ui;
    QStringList FD_ID_Str;   // branch ids, index-aligned with the branch list
};
