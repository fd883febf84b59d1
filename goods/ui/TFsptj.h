#pragma once
// TFsptj ("商品调价"): the prices of one goods and, per member level, an item discount or an
// item price. Nothing is stored before 保存.

#include "goods/logic/GoodsFile.h"
#include "goods/logic/PriceAdjust.h"

#include <QDialog>

#include <memory>

class QTreeWidget;

namespace Ui {
class TFsptj;
}

class TFsptj : public QDialog
{
    Q_OBJECT

public:
    explicit TFsptj(QWidget *parent = nullptr);
    ~TFsptj() override;

    // Fills the dialog from the goods; false when the level rows could not be read (shown).
    bool fill(const GoodsEntry &e);
    QTreeWidget *levelList() const;
    const QList<LevelLine> &lines() const { return m_lines; }
    bool perLevel() const;

public slots:
    void editLevel();   // double click, or "修改折扣或售价"
    void save();        // 保存

private:
    void showLine(int i);
    PriceHeader header() const;

    std::unique_ptr<Ui::TFsptj> ui;
    QString m_id;
    QList<LevelLine> m_lines;
};

// The price adjustment of the goods over `parent`; true when it was stored.
bool AdjustPrices(QWidget *parent, const GoodsEntry &e);
