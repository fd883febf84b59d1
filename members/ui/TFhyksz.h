#pragma once
// TFhyksz: the card-type window ("会员卡设置"): discount levels, stored-value types and count
// types on three tabs, each with its grid and 增加 / 修改 / 删除 / 退出.

#include "members/logic/CardTypes.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;

namespace Ui {
class TFhyksz;
}

class TFhyksz : public QDialog
{
    Q_OBJECT

public:
    explicit TFhyksz(QWidget *parent = nullptr);
    ~TFhyksz() override;

    TClientDataSet &dataSet(CardKind kind);
    HouseGrid *grid(CardKind kind) const;

public slots:
    void add(CardKind kind);
    void modify(CardKind kind);
    void remove(CardKind kind);

private:
    void reload(CardKind kind);
    // Opens the kind's editor: adding with `newId`, or (empty) filled from the current row.
    // True on OK.
    bool edit(CardKind kind, const QString &newId);

    std::unique_ptr<Ui::TFhyksz> ui;
    TClientDataSet CDS_Zkk, CDS_Czk, CDS_Jck;
};

// Opens the window modally over `parent`.
void OpenCardTypes(QWidget *parent);
