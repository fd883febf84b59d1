/*
 * Shows each top-up kind number in a grid's Money_State column as its TopUpKindText caption,
 * through one delegate owned by the grid.
 */
#include "members/ui/TopUpKinds.h"

#include "members/logic/TopUp.h"
#include "platform/widgets/HouseGrid.h"

#include <QStyledItemDelegate>

namespace {

class TopUpKindDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override { return TopUpKindText(value.toInt()); }
};

} // namespace

void ShowTopUpKinds(HouseGrid *grid)
{
    const QString name = QStringLiteral("TopUpKinds");
    // The delegate is found by object name among the grid's direct children, so repeated calls
    // after each load reuse one delegate instead of adding another.
    auto *delegate = grid->findChild<QStyledItemDelegate *>(name, Qt::FindDirectChildrenOnly);
    if (!delegate) {
        delegate = new TopUpKindDelegate(grid);
        delegate->setObjectName(name);
    }
    const int field = grid->dataSet() ? grid->dataSet()->FieldIndex(QStringLiteral("Money_State")) : -1;
    if (field >= 0)
        grid->setItemDelegateForColumn(field, delegate);
}
