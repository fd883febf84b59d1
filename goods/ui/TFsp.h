#pragma once
// TFsp ("添加商品"): adds one goods or modifies one, and hosts the panel in which the goods
// categories are kept. The mode is carried by the code field: enabled adds, disabled
// modifies. Ends with OK when the server stored the goods.

#include "goods/logic/GoodsFile.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <functional>
#include <memory>

class HouseGrid;
class QComboBox;

namespace Ui {
class TFsp;
}

class TFsp : public QDialog
{
    Q_OBJECT

public:
    explicit TFsp(QWidget *parent = nullptr);
    ~TFsp() override;

    // Add mode: first category and unit, special-price days today, the [spxx] settings.
    void prepareAdd();
    // Modify mode, filled from the goods.
    void prepareModify(const GoodsEntry &e);
    bool adding() const;

    // What the fields hold now.
    GoodsEntry entry() const;
    // Called with the new category list after the panel stored one (the goods list
    // rebuilds its filter).
    void setSortsChanged(std::function<void(const QStringList &)> f) { m_sortsChanged = std::move(f); }

    TClientDataSet &sorts() { return CDS_Sort; }
    HouseGrid *sortGrid() const;
    QWidget *sortPanel() const;

public slots:
    void save();            // 保存(F5)
    void showSortPanel();   // the button beside the category
    void addSort();         // 添加
    void modifySort();      // 修改
    void deleteSort();      // 删除
    void storeSorts();      // 确定

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKind(int kind);
    void setTimingRule(int rule);
    void proposeCode();
    void resetAfterSave();
    void enterFrom(QWidget *w);
    void focusField(GoodsCheck::Field f);
    void fillSorts(const QStringList &sorts, const QString &keep);

    std::unique_ptr<Ui::TFsp> ui;
    TClientDataSet CDS_Sort;
    std::function<void(const QStringList &)> m_sortsChanged;
    QMetaObject::Connection m_focusWatch;
};
