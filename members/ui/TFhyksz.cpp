/*
 * Manages the three card-type lists (discount levels, stored-value types and count types), each on
 * its own tab with a grid over its own client dataset. The constructor sets up the columns, then
 * for each CardKind binds grid(kind) to dataSet(kind), wires the tab's buttons and the grid's
 * double click, and loads the list. Adding and modifying both go through edit, which opens the
 * kind's editor, and afterwards reload the list and return to the affected id. remove drops a row
 * locally only after the server deletion succeeded.
 */
#include "members/ui/TFhyksz.h"

#include "core/ui/GridServices.h"
#include "members/ui/TFhyksz_hydj.h"
#include "members/ui/TFhyksz_jck.h"
#include "members/ui/TFhyksz_yhfs.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFhyksz.h"

#include <QStyledItemDelegate>

namespace {

// Footer text shown under the first column of each of the three grids.
const QString Count = QStringLiteral("记录数：");

// The stored-value class by its caption.
class CardClassDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Shows the stored integer card class as the caption CardClassText gives for it; the locale is
    // ignored.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        return CardClassText(value.toInt());
    }
};

} // namespace

TFhyksz::TFhyksz(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFhyksz>())
{
    ui->setupUi(this);
    ui->PageControl1->setCurrentIndex(0);
    ui->DBGrid1->addColumn({QStringLiteral("C_R_Name"), QStringLiteral("折扣卡等级"), FooterKind::Text, Count, true, 120});
    ui->DBGrid1->addColumn({QStringLiteral("C_Rebate"), QStringLiteral("折扣率"), FooterKind::Count});
    ui->DBGrid1->addColumn({QStringLiteral("C_Up"), QStringLiteral("等级区间(上)")});
    ui->DBGrid1->addColumn({QStringLiteral("C_Down"), QStringLiteral("等级区间(下)")});
    ui->DBGrid2->addColumn({QStringLiteral("C_B_Name"), QStringLiteral("储值卡等级"), FooterKind::Text, Count, true, 120});
    ui->DBGrid2->addColumn({QStringLiteral("C_Class"), QStringLiteral("储值卡种类"), FooterKind::Count, QString(), true, 110});
    ui->DBGrid2->addColumn({QStringLiteral("C_Bz"), QStringLiteral("储值说明"), FooterKind::None, QString(), true, 260});
    // Column 1 is C_Class, the second addColumn call on this grid, so reordering those calls would
    // put the caption delegate on the wrong column; the grid is the delegate's parent and owns it.
    ui->DBGrid2->setItemDelegateForColumn(1, new CardClassDelegate(ui->DBGrid2));
    ui->DBGrid3->addColumn({QStringLiteral("C_D_Name"), QStringLiteral("计次卡名称"), FooterKind::Text, Count, true, 120});
    ui->DBGrid3->addColumn({QStringLiteral("C_Bz"), QStringLiteral("计次说明"), FooterKind::None, QString(), true, 260});
    SetDBGrid(this);

    // One row per tab ties a kind to its four buttons, so the loop below wires all three tabs the
    // same way.
    const struct { CardKind kind; QPushButton *add, *modify, *remove, *quit; } tabs[] = {
        {CardKind::Rebate, ui->Button11, ui->Button12, ui->Button13, ui->Button14},
        {CardKind::Bank, ui->Button21, ui->Button22, ui->Button23, ui->Button24},
        {CardKind::Degree, ui->Button31, ui->Button32, ui->Button33, ui->Button34},
    };
    for (const auto &t : tabs) {
        // Copied so that each lambda captures its own kind by value.
        const CardKind kind = t.kind;
        // The pointer stays valid because the dataset is a member of this dialog and lives as long
        // as the grid.
        grid(kind)->setDataSet(&dataSet(kind));
        connect(t.add, &QPushButton::clicked, this, [this, kind] { add(kind); });
        connect(t.modify, &QPushButton::clicked, this, [this, kind] { modify(kind); });
        connect(grid(kind), &QAbstractItemView::doubleClicked, this, [this, kind] { modify(kind); });
        connect(t.remove, &QPushButton::clicked, this, [this, kind] { remove(kind); });
        connect(t.quit, &QPushButton::clicked, this, &QDialog::reject);
        reload(kind);
    }
}

TFhyksz::~TFhyksz() = default;

TClientDataSet &TFhyksz::dataSet(CardKind kind)
{
    // Degree and any other value fall through to CDS_Jck after the switch; grid uses the same
    // mapping.
    switch (kind) {
    case CardKind::Rebate: return CDS_Zkk;
    case CardKind::Bank: return CDS_Czk;
    case CardKind::Degree: break;
    }
    return CDS_Jck;
}

HouseGrid *TFhyksz::grid(CardKind kind) const
{
    switch (kind) {
    case CardKind::Rebate: return ui->DBGrid1;
    case CardKind::Bank: return ui->DBGrid2;
    case CardKind::Degree: break;
    }
    return ui->DBGrid3;
}

void TFhyksz::reload(CardKind kind)
{
    LoadCardTypes(kind, dataSet(kind));
}

// The editors read their hidden id field's enabled state as the add flag when saving: it stays
// enabled for a new id, and setEditing disables it. The result is true only when the editor was
// accepted, which the editors do only after their save succeeded.
bool TFhyksz::edit(CardKind kind, const QString &newId)
{
    TClientDataSet &cds = dataSet(kind);
    auto text = [&](const char *f) { return cds.FieldByName(QString::fromLatin1(f)).AsString(); };
    auto number = [&](const char *f) { return cds.FieldByName(QString::fromLatin1(f)).AsFloat(); };
    // Modify passes an empty id, so an empty newId means the editor is filled from the current
    // row.
    const bool adding = !newId.isEmpty();
    switch (kind) {
    case CardKind::Rebate: {
        TFhyksz_hydj editor(newId, this);
        if (!adding)
            editor.setEditing({text("id"), text("C_R_Name"), number("C_Rebate"), number("C_Up"), number("C_Down")});
        return editor.exec() == QDialog::Accepted;
    }
    case CardKind::Bank: {
        TFhyksz_yhfs editor(newId, this);
        if (!adding)
            editor.setEditing({text("id"), text("C_B_Name"), int(number("C_Class")), number("C_Percent"),
                               number("C_Add"), number("C_Encouragement")});
        return editor.exec() == QDialog::Accepted;
    }
    case CardKind::Degree: break;
    }
    TFhyksz_jck editor(newId, this);
    if (!adding)
        editor.setEditing({text("id"), text("C_D_Name"), number("C_Expenditure"), int(number("C_Degree"))});
    return editor.exec() == QDialog::Accepted;
}

void TFhyksz::add(CardKind kind)
{
    // The fresh id goes into the editor's hidden id field and is used below to find the new row.
    const QString id = NewCardTypeId(kind);
    if (!edit(kind, id))
        return;
    // Reloading replaces the dataset's rows, so the earlier cursor position is lost.
    reload(kind);
    // Ids of older types need not sort before a new one: go to the new row itself.
    if (dataSet(kind).Active())
        dataSet(kind).Locate(QStringLiteral("id"), {id});
}

void TFhyksz::modify(CardKind kind)
{
    TClientDataSet &cds = dataSet(kind);
    if (!cds.Active() || cds.IsEmpty())
        return;
    // Taken before editing because the reload afterwards loses the cursor position.
    const QString id = cds.FieldByName(QStringLiteral("id")).AsString();
    if (!edit(kind, QString()))
        return;
    reload(kind);
    if (cds.Active())
        cds.Locate(QStringLiteral("id"), {id});
}

void TFhyksz::remove(CardKind kind)
{
    TClientDataSet &cds = dataSet(kind);
    if (!cds.Active() || cds.IsEmpty())
        return;
    // The row leaves the list only when the server deleted it.
    if (!DeleteCardType(kind, cds.FieldByName(QStringLiteral("id")).AsString(),
                        cds.FieldByName(CardTypeNameColumn(kind)).AsString()))
        return;
    // Removes only the local row; the list is not reloaded.
    cds.Delete();
}

void OpenCardTypes(QWidget *parent)
{
    // exec blocks until the window closes; the dialog lives on the stack and is destroyed on
    // return.
    TFhyksz window(parent);
    window.exec();
}
