#pragma once
// 保存Excel模板 of the import windows: the template workbook an import takes as it stands,
// written where the user chooses, with a word of where it went or why it did not.

#include "core/logic/util/RowImport.h"

#include <QString>

class QWidget;

namespace ImportTemplateText {
inline const QString SaveTemplate = QStringLiteral("保存Excel模板");
inline const QString TemplateSaved = QStringLiteral("Excel模板已保存到：");
}

// Asks where, starting at `fileName` in the documents folder, then SaveImportTemplateTo.
void SaveImportTemplate(QWidget *parent, const QString &fileName, const ImportTemplate &t);
// Writes the template to `path` and says where it went; false (said, with the reason, and no
// file) when it cannot be written.
bool SaveImportTemplateTo(const QString &path, const ImportTemplate &t);
