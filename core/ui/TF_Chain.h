#pragma once
// TF_Chain ("分店设置"): the branch list with 增加, 修改, 删除 and 退出; the editor is
// TF_C_Chain. A branch that an operator or a bill names is not deleted; members keep the
// name of a branch that was.

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class HouseGrid;
class TF_C_Chain;

namespace Ui {
class TF_Chain;
}

namespace ChainText {
inline const QString ListQuery = QStringLiteral("select * from ChainSet");
inline const QString DeleteQuestion = QStringLiteral("是否要删除该分店信息?");
}

class TF_Chain : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Chain(QWidget *parent = nullptr);
    ~TF_Chain() override;

    HouseGrid *DBGridEh1() const;
    TClientDataSet &chains() { return m_chains; }   // the list's rows; the cursor is the current one

    // How the editor runs (tests fill and accept it without a screen); exec() by default.
    using EditorRunner = std::function<int(TF_C_Chain &editor)>;
    void setEditorRunner(EditorRunner runner) { m_runEditor = std::move(runner); }

public slots:
    void Button1Click();   // 增加
    void Button2Click();   // 修改
    void Button3Click();   // 删除
    void Button4Click();   // 退出

private:
    void reload();
    int runEditor(TF_C_Chain &editor);

    std::unique_ptr<Ui::TF_Chain> ui;
    TClientDataSet m_chains;
    EditorRunner m_runEditor;
};
