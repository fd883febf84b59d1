/*
 * Saves an import's template workbook: the dialog variant proposes fileName in the documents
 * folder and hands a chosen path to SaveImportTemplateTo, which writes the sheet and reports the
 * path or the writer's error.
 */
#include "core/ui/ImportTemplate.h"

#include "platform/excel/WorkbookWriter.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/GridExport.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

void SaveImportTemplate(QWidget *parent, const QString &fileName, const ImportTemplate &t)
{
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(fileName);
    const QString file = QFileDialog::getSaveFileName(parent, ImportTemplateText::SaveTemplate, start, QStringLiteral("Excel (*.xlsx)"));
    // An empty name means the dialog was cancelled: nothing is written or shown.
    if (!file.isEmpty())
        SaveImportTemplateTo(xlsxFileName(file), t);
}

bool SaveImportTemplateTo(const QString &path, const ImportTemplate &t)
{
    QString error;
    if (!WriteSheetXlsx(path, t.sheet, t.rows, &error)) {
        Msg::show({QStringLiteral("系统提示"), error, Msg::Icon::Critical, {Msg::Button::Ok}});
        return false;
    }
    Msg::Info(ImportTemplateText::TemplateSaved + QDir::toNativeSeparators(path));
    return true;
}
