#pragma once
// TFspChange ("商品变动查询"): the stock movements of a period joined with their goods, with the
// quantities in and out and their value; printed and exported. It only reads, and runs no
// query when it opens.

#include "goods/logic/StockMoves.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;
class QComboBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QListWidget;
class QMenu;

namespace Ui {
class TFspChange;
}

class TFspChange : public QDialog
{
    Q_OBJECT

public:
    explicit TFspChange(QWidget *parent = nullptr);
    ~TFspChange() override;

    TClientDataSet &changes() { return CDS_Change; }
    HouseGrid *grid() const;
    QComboBox *categoryList() const;
    QLineEdit *searchBox() const;
    QDateEdit *firstDay() const;
    QDateEdit *lastDay() const;
    QMenu *presetMenu() const { return m_presets; }
    QMenu *gridMenu() const { return m_gridMenu; }
    QFrame *typePanel() const;
    QListWidget *typeList() const;
    StockChangeFilter filter() const;

public slots:
    void query();         // 查询: without a type condition
    void showTypes();     // 高级查询
    void typeQuery();     // the type panel's 确定
    void print();
    void exportExcel();

protected:
    void done(int r) override;

private:
    void run(const QList<int> &states);
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::unique_ptr<Ui::TFspChange> ui;
    TClientDataSet CDS_Change;
    QMenu *m_presets = nullptr;
    QMenu *m_gridMenu = nullptr;
    bool m_filling = true;
    QMetaObject::Connection m_focusWatch;
};
