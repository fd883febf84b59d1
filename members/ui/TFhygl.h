#pragma once
// TFhygl: the member list ("会员基本信息"), the hub for members outside the till. It finds
// members (by text, by the introducer tree), shows each one's bills, top-ups and sub cards,
// and starts every action on a member, each behind its flag of the Member permissions.
// The only write made here is the deletion; everything else is done by the dialogs it opens.

#include "members/logic/MemberList.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class HouseGrid;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TFhygl;
}

class TFhygl : public QDialog
{
    Q_OBJECT

public:
    explicit TFhygl(QWidget *parent = nullptr);
    ~TFhygl() override;

    TClientDataSet CDS_Hyxx, CDS_Xfjl, CDS_Jfjl, CDS_Zzjl;
    HouseGrid *listGrid() const;
    // The menu of "其它" and the context menu of the list and the tree.
    QMenu *otherMenu() const { return m_other; }
    QMenu *contextMenu() const { return m_context; }

public slots:
    void Search();          // 查询, Enter, F12, "显示禁用会员"
    void TreeSearch();      // the tree's find button, Enter in its field
    void Add();             // 增加
    void Modify();          // 修改, double click
    void Delete();          // 删除
    void Print();           // 打印
    void TopUp();           // 交费, 会员交费
    void AdvancedQuery();   // 查询, 高级查询
    void Export();          // 导出会员
    void Import();          // 导入会员
    void ImportWeChat();    // 导入微信关注者: a file chosen, then importWeChatFile
    void importWeChatFile(const QString &path);
    void CardChange();      // 会员换卡
    void Transfer();        // 会员转帐
    void PointsAdd();       // 积分增加
    void PointsDec();       // 积分减少
    void ShowOther(bool on);   // 显示其它信息
    void ChooseColumns();   // 设置显示列

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void done(int r) override;

private:
    bool hasRow() const;
    QString current(const char *field) const;
    void load(const QString &sql);
    void locate(const QString &mId);
    void reloadTabs(bool force);
    void showTree(bool on);
    void treeChosen(QTreeWidgetItem *item);
    void pointsChanged();

    std::unique_ptr<Ui::TFhygl> ui;
    QString T_SQL_Str;
    // The introducer records as they came (compact), until the tree is built from them.
    TClientDataSet m_records;
    IntroducerTree m_tree;
    bool m_treeBuilt = false;
    QString m_tabsFor;   // the member the detail tabs show
    QMenu *m_other = nullptr;
    QMenu *m_context = nullptr;
    QAction *m_showOther = nullptr;
};

// Opens the member list modally over `parent`, maximised.
void OpenMemberList(QWidget *parent);
