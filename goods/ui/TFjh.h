#pragma once
// TFjh ("商品进货") and its twin TFth ("商品退货"): goods are picked from the usable stocked
// goods, each with a price and a quantity (TFjhsl), and the whole list is saved with one call.
// Nothing reaches the server before 保存; unsaved lines go with the window.

#include "goods/logic/StockMoves.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <functional>
#include <memory>

class HouseGrid;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class TFjh;
}

class TFjh : public QDialog
{
    Q_OBJECT

public:
    explicit TFjh(QWidget *parent = nullptr) : TFjh(StockWindow::Purchase, parent) {}
    ~TFjh() override;

    StockWindow kind() const { return m_kind; }
    TClientDataSet &candidates() { return CDS_Spxx; }
    TClientDataSet &lines() { return CDS_Lines; }
    QComboBox *categoryList() const;
    QLineEdit *searchBox() const;
    HouseGrid *candidateGrid() const;
    HouseGrid *lineGrid() const;
    QPushButton *addButton() const;
    QPushButton *newGoodsButton() const;
    // Seam for tests: how the price-and-quantity dialog runs (the real one by default).
    using LineEditor = std::function<bool(QWidget *parent, StockWindow w, StockLine &l)>;
    void setLineEditor(LineEditor editor) { m_editor = std::move(editor); }

public slots:
    void query();        // the candidates for the search text and the category
    void add();          // 添加进货 / 添加退货: the current candidate
    void newGoods();     // 新商品
    void modify();       // 修改
    void remove();       // 删除
    void save();         // 保存

protected:
    TFjh(StockWindow w, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasLine() const { return CDS_Lines.Active() && !CDS_Lines.IsEmpty(); }

    std::unique_ptr<Ui::TFjh> ui;
    StockWindow m_kind;
    TClientDataSet CDS_Spxx;
    TClientDataSet CDS_Lines;
    LineEditor m_editor;
};

class TFth : public TFjh
{
    Q_OBJECT

public:
    explicit TFth(QWidget *parent = nullptr) : TFjh(StockWindow::Return, parent) {}
};
