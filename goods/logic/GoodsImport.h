#pragma once
// The goods import: goods rows of a workbook made from the system's goods template (first
// sheet "spxx", headings in row 1; code, name, unit, category, purchase price, sale price,
// opening stock, remark, barcode), each added through Update_Good on its own, with one log
// line per row. Rows stored before a failing or cancelled one stay stored.

#include "core/logic/util/RowImport.h"
#include "goods/logic/GoodsFile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace GoodsImportText {
inline const QString Caption = QStringLiteral("导入商品");
inline const QString SheetName = QStringLiteral("spxx");
inline const QString OpenFailed = QStringLiteral("打开EXCEL失败,错误信息:");
inline const QString NotOurs = QStringLiteral("打开失败，该文件不是本系统的Excel文件");
inline const QString Opened = QStringLiteral("打开成功，请点“下一步”开始导入");
inline const QString Start = QStringLiteral("开始导入数据");
inline const QString Cancelled = QStringLiteral("导入已取消，其余的商品没有导入");
inline const QString TemplateName = QStringLiteral("商品导入模板.xlsx");
inline const QString TemplateCode = QStringLiteral("A00001");   // the example row's goods code
}

using GoodsWorkbook = ImportWorkbook;
GoodsWorkbook OpenGoodsWorkbook(const QString &path);

// The goods template the import wants: sheet "spxx", the nine headings in row 1 and one
// example row (the import's "保存Excel模板" writes it).
ImportTemplate GoodsImportTemplate();

// The goods of one row with the import's fixed values (a stocked goods, discount 1, usable,
// no special price, points or exchange, cost 0); false with the reason when a number cell
// holds no number or the goods would not pass the editor's checks.
bool ImportedGoods(const QStringList &cells, GoodsEntry &goods, QString &failure);

// One run over the rows, a row at a time.
class GoodsImport : public RowImport
{
public:
    GoodsImport(QList<QStringList> rows, QString czy, QString chain);

private:
    QString send(const QStringList &cells, qsizetype index) override;
    QString m_czy, m_chain;
};
