#pragma once
// The user's pick of a row in a house grid: a mouse click on the row, its window shown.

#include "platform/widgets/HouseGrid.h"

#include <QHeaderView>
#include <QTest>

inline void clickRow(HouseGrid *grid, int row)
{
    if (!grid->window()->isVisible())
        grid->window()->show();
    const QHeaderView *h = grid->horizontalHeader();
    int column = 0;
    for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v))) {
            column = h->logicalIndex(v);
            break;
        }
    const QModelIndex at = grid->model()->index(row, column);
    grid->scrollTo(at);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
}
