#pragma once
// TFspxx ("商品基本信息"): the goods list, from which goods are found, added, modified,
// deleted, enabled, disabled, repriced, printed, exported and imported. Opens empty; the
// first query runs on 查询, Enter in the search box or a click of "显示禁用商品".

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;
class QAction;
class QMenu;

namespace Ui {
class TFspxx;
}

class TFspxx : public QDialog
{
    Q_OBJECT

public:
    explicit TFspxx(QWidget *parent = nullptr);
    ~TFspxx() override;

    TClientDataSet &goods() { return CDS_Spxx; }
    HouseGrid *grid() const;
    QMenu *contextMenu() const { return m_menu; }
    // The menu as it opens: 可用 or 禁用 ticked after the current row.
    void prepareMenu();
    // Purchase and cost prices hidden, whatever layout was saved.
    void hideCosts();
    bool costsShown() const { return m_showCosts; }
    // Rebuilds the category filter: "所有类别", then the list; "所有类别" selected.
    void setSorts(const QStringList &sorts);

public slots:
    void query();
    void add();
    void modify();
    void remove();
    void setUsable(bool usable);
    void reprice();
    void print();
    void exportExcel();
    void import();
    void chooseColumns();

protected:
    void done(int r) override;

private:
    bool hasRow() const;
    QString currentId();
    void queryAndLocate(const QString &G_id);

    std::unique_ptr<Ui::TFspxx> ui;
    TClientDataSet CDS_Spxx;
    QMenu *m_menu;
    QAction *m_usable = nullptr;
    QAction *m_disabled = nullptr;
    bool m_showCosts = true;
};
