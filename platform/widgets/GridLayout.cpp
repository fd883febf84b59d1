#include "platform/widgets/GridLayout.h"

#include "platform/ini/IniFile.h"
#include "platform/widgets/HouseGrid.h"

namespace {
constexpr int MaxWidth = 5000;
constexpr int MaxRowHeight = 200;

QString columnsKey(const HouseGrid &grid) { return gridLayoutKeyPrefix(grid) + QStringLiteral(".Columns"); }
QString rowHeightKey(const HouseGrid &grid) { return gridLayoutKeyPrefix(grid) + QStringLiteral(".RowHeight"); }

struct SavedColumn
{
    int column;
    int width;
    bool visible;
};

// One "field,width,visible" entry; false for anything malformed or unknown to the grid.
bool parseEntry(const HouseGrid &grid, const QString &entry, SavedColumn *out)
{
    const QStringList parts = entry.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    const int column = grid.findGridColumn(parts[0].trimmed());
    bool okWidth = false;
    const int width = parts[1].trimmed().toInt(&okWidth);
    const QString vis = parts[2].trimmed();
    if (column < 0 || !okWidth || width <= 0 || width > MaxWidth || (vis != u"0" && vis != u"1"))
        return false;
    *out = SavedColumn{column, width, vis == u"1"};
    return true;
}
} // namespace

QString gridLayoutKeyPrefix(const HouseGrid &grid)
{
    return grid.objectName().isEmpty() ? QStringLiteral("Grid") : grid.objectName();
}

bool SaveGridLayoutIni(const HouseGrid &grid, IniFile &ini, const QString &section)
{
    QStringList entries;
    for (const GridColumn &c : grid.gridColumns())
        entries << QStringLiteral("%1,%2,%3").arg(c.fieldName).arg(c.width).arg(c.visible ? 1 : 0);
    return ini.writeString(section, columnsKey(grid), entries.join(QLatin1Char(';')))
        && ini.writeInteger(section, rowHeightKey(grid), grid.dataRowHeight());
}

bool RestoreGridLayoutIni(HouseGrid &grid, const IniFile &ini, const QString &section)
{
    const bool hasColumns = ini.valueExists(section, columnsKey(grid));
    const bool hasHeight = ini.valueExists(section, rowHeightKey(grid));
    if (!hasColumns && !hasHeight)
        return false;
    if (hasColumns) {
        QList<SavedColumn> saved;
        QList<int> seen;
        const QStringList entries = ini.readString(section, columnsKey(grid)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &e : entries) {
            SavedColumn c;
            if (parseEntry(grid, e, &c) && !seen.contains(c.column)) {
                seen << c.column;
                saved << c;
            }
        }
        // Move by field name, because each move shifts the positions of the others.
        QStringList names;
        for (const SavedColumn &c : saved)
            names << grid.gridColumn(c.column).fieldName;
        for (int pos = 0; pos < saved.size(); ++pos) {
            const int at = grid.findGridColumn(names[pos]);
            grid.moveGridColumn(at, pos);
            grid.setGridColumnWidth(pos, saved[pos].width);
            grid.setGridColumnVisible(pos, saved[pos].visible);
        }
    }
    if (hasHeight) {
        const int h = ini.readInteger(section, rowHeightKey(grid), 0);
        if (h > 0 && h <= MaxRowHeight)
            grid.setDataRowHeight(h);
    }
    return true;
}
