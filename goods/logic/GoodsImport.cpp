#include "goods/logic/GoodsImport.h"

#include "core/logic/session/Gateway.h"

namespace {

QString cell(const QStringList &cells, int column) { return cells.value(column - 1); }

// An empty cell counts as 0.
bool number(const QStringList &cells, int column, const char *caption, Currency &out, QString &failure)
{
    const QString text = cell(cells, column).trimmed();
    out = Currency();
    if (text.isEmpty() || Currency::fromString(text, &out))
        return true;
    failure = QStringLiteral("%1“%2”不是数字").arg(QString::fromUtf8(caption), text);
    return false;
}

} // namespace

// The purchase price, sale price and opening stock are figures.
GoodsWorkbook OpenGoodsWorkbook(const QString &path)
{
    return OpenImportWorkbook(path, GoodsImportText::SheetName, {4, 5, 6});
}

ImportTemplate GoodsImportTemplate()
{
    // The example's code is six characters with a letter: the shop's own numbering proposes
    // five digits, so the template imports as it stands on a new shop and the demo shop alike.
    // It names no barcode, which another goods may already carry.
    const QVariantList headings{QStringLiteral("商品编号"), QStringLiteral("商品名称"), QStringLiteral("单位"),
                                QStringLiteral("商品类别"), QStringLiteral("进货价格"), QStringLiteral("销售价格"),
                                QStringLiteral("库存数量"), QStringLiteral("备注"), QStringLiteral("商品条码")};
    const QVariantList example{GoodsImportText::TemplateCode, QStringLiteral("示例商品"), QStringLiteral("瓶"),
                               QStringLiteral("饮料"), 1.5, 3, 10, QStringLiteral("示例，导入前请换成自己的商品"), QString()};
    return {GoodsImportText::SheetName, {headings, example}};
}

bool ImportedGoods(const QStringList &cells, GoodsEntry &goods, QString &failure)
{
    GoodsEntry e;
    e.G_id = cell(cells, 1).trimmed();
    e.G_Name = cell(cells, 2).trimmed();
    e.G_Unit = cell(cells, 3);
    e.G_Sort = cell(cells, 4).trimmed();
    Currency stock;
    if (!number(cells, 5, "进货价格", e.P_Price, failure) || !number(cells, 6, "销售价格", e.S_Price, failure)
        || !number(cells, 7, "库存数量", stock, failure))
        return false;
    e.S_Amount = stock.toDouble();
    e.G_Bz = cell(cells, 8);
    e.G_TM = cell(cells, 9);
    if (const GoodsCheck check = CheckGoods(e); !check) {
        failure = check.message;
        return false;
    }
    goods = e;
    return true;
}

GoodsImport::GoodsImport(QList<QStringList> rows, QString czy, QString chain)
    : RowImport(std::move(rows), QStringLiteral("商品"), QStringLiteral("个")), m_czy(std::move(czy)), m_chain(std::move(chain))
{
}

QString GoodsImport::send(const QStringList &cells, qsizetype)
{
    QString failure;
    GoodsEntry goods;
    if (ImportedGoods(cells, goods, failure)) {
        try {
            const QByteArray packet = GoodsPacket(goods, true, m_czy, m_chain);
            TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &r) { return s.Update_Good(r, packet); },
                      failure);
        } catch (const PlatformError &e) {
            failure = GatewayText::LocalPrefix + e.message();
        }
    }
    return failure;
}
