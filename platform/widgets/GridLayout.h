#pragma once
// Saved grid layouts in an ini file ("Grid.ini"): one section per window, two keys per grid
// (named after the grid's objectName):
//   <grid>.Columns   = field,width,visible;field,width,visible;...   in display order
//   <grid>.RowHeight = data row height in pixels
// Restoring skips entries it cannot read and fields the grid does not have, so a file from
// another version or edited by hand never breaks a window. Sort markers are not stored.

#include <QString>

class HouseGrid;
class IniFile;

QString gridLayoutKeyPrefix(const HouseGrid &grid);
// Writes the grid's keys into `section` (other keys of the section stay).
bool SaveGridLayoutIni(const HouseGrid &grid, IniFile &ini, const QString &section);
// Applies what it can read; false when the section holds nothing for this grid.
bool RestoreGridLayoutIni(HouseGrid &grid, const IniFile &ini, const QString &section);
