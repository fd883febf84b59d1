#pragma once
// TF_C_Chain ("添加分店" / "修改分店"): the branch editor. A new branch takes a number that
// no branch has yet; an edited branch keeps its number (the field is disabled). Opened by
// the branch list and by the operator editor, which reads Edit1 and Edit2 after OK.

#include "core/logic/admin/Chain.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;

namespace Ui {
class TF_C_Chain;
}

// --- the window ---

class TF_C_Chain : public QDialog
{
    Q_OBJECT

public:
    explicit TF_C_Chain(QWidget *parent = nullptr);
    ~TF_C_Chain() override;

    QLineEdit *Edit1;   // 分店编号
    QLineEdit *Edit2;   // 分店名称
    QLineEdit *Edit3;   // 联系电话
    QLineEdit *Edit4;   // 联系地址

    // Edit mode: caption "修改分店", the four fields filled, the number disabled.
    void setEditing(const ChainEntry &entry);
    ChainEntry entry() const;
    // True once 保存 has written the branch. The editor closes with OK after a refused write
    // too (the branch list is reloaded either way); a caller that takes the new branch over
    // asks this.
    bool written() const { return m_written; }

public slots:
    void Button1Click();   // 保存
    void Button2Click();   // 退出

private:
    std::unique_ptr<Ui::TF_C_Chain> ui;
    bool m_written = false;
};
