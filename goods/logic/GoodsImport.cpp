#include "goods/logic/GoodsImport.h"

#include "core/logic/session/Gateway.h"
#include "platform/excel/Workbook.h"

namespace {

constexpr qsizetype LastRow = 65535;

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

GoodsWorkbook OpenGoodsWorkbook(const QString &path)
{
    GoodsWorkbook out;
    const auto wb = Workbook::open(path, &out.error);
    if (!wb)
        return out;
    const QStringList sheets = wb->sheetNames();
    if (sheets.isEmpty() || sheets.first() != GoodsImportText::SheetName) {
        out.state = GoodsWorkbook::State::NotOurs;
        return out;
    }
    const auto rows = wb->rows({}, &out.error);
    if (!rows)
        return out;
    for (qsizetype r = 1; r < rows->size() && r < LastRow; ++r) {
        if (cell(rows->at(r), 1).trimmed().isEmpty())
            break;
        out.rows << rows->at(r);
    }
    out.state = GoodsWorkbook::State::Opened;
    return out;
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
    : m_rows(std::move(rows)), m_czy(std::move(czy)), m_chain(std::move(chain))
{
}

QString GoodsImport::next()
{
    const QStringList &cells = m_rows.at(m_next++);
    const QString name = cell(cells, 2);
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
    if (failure.isEmpty()) {
        ++m_successes;
        return QStringLiteral("导入商品：%1成功").arg(name);
    }
    ++m_failures;
    return QStringLiteral("导入商品：%1失败，失败原因：%2").arg(name, failure);
}

QString GoodsImport::totals() const
{
    return QStringLiteral("导入商品完成；导入成功%1个，导入失败%2个").arg(m_successes).arg(m_failures);
}
