/*
 * Reads a goods row into a GoodsEntry, checks an entry before a save, turns it into the one-row
 * Update_Good packet and sends it, proposes the next goods code, loads and saves the category
 * list, and reads and writes the editor's [spxx] settings. An edit typically flows through
 * GoodsEntryAt, then CheckGoods, which returns the first refusal, then SaveGoods, which registers
 * the unit and sends the packet built by GoodsPacket. Reads go through Select_SQL and sends
 * through TypedCall. Only the unit registration takes SessionLock itself.
 */
#include "goods/logic/GoodsFile.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/util/AmountBounds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/text/Gbk.h"

#include <QMutexLocker>

namespace {

const QString Section = QStringLiteral("spxx");
const QString DayFormat = QStringLiteral("yyyy-MM-dd");

// Every settings read and write opens the file at this path afresh, so nothing is cached between
// calls.
QString iniPath() { return DataFile(QStringLiteral("Sys_Setup.ini")); }

// One row of the width table in CheckGoods; text points at that function's locals and is valid
// only while its loop runs.
struct Width
{
    GoodsCheck::Field field;
    const QString *text;
    const char *caption;
    int bytes;
};

} // namespace

// Each column is looked up by name. A column the query lacks (Index below 0), or a null value,
// gives an empty text, zero or false, so a narrower select still fills every member.
GoodsEntry GoodsEntryAt(TClientDataSet &goods)
{
    GoodsEntry e;
    auto f = [&](const char *name) { return goods.FindField(QLatin1String(name)); };
    auto text = [&](const char *name) { const TField x = f(name); return x.Index() >= 0 ? x.AsString() : QString(); };
    auto money = [&](const char *name) { const TField x = f(name); return x.Index() >= 0 && !x.IsNull() ? x.AsCurrency() : Currency(); };
    auto integer = [&](const char *name) { const TField x = f(name); return x.Index() >= 0 && !x.IsNull() ? x.AsInteger() : 0; };
    auto flag = [&](const char *name) { const TField x = f(name); return x.Index() >= 0 && !x.IsNull() && x.AsBoolean(); };
    e.G_id = text("G_id");
    e.G_Sort = text("G_Sort");
    e.G_Name = text("G_Name");
    e.G_Unit = text("G_Unit");
    e.G_Bz = text("G_Bz");
    e.G_TM = text("G_TM");
    e.Stock_State = integer("Stock_State");
    e.P_Price = money("P_Price");
    e.S_Price = money("S_Price");
    // A missing S_Rebate column gives 1, meaning full price, but a column that is present and null
    // gives zero through money.
    e.S_Rebate = f("S_Rebate").Index() >= 0 ? money("S_Rebate") : Currency::fromInt(1);
    e.Price_State = flag("Price_State");
    e.Special_offer = money("Special_offer");
    // Only the first ten characters are parsed as yyyy-MM-dd, so a time part is dropped; text that
    // does not parse gives a null QDate.
    e.Date_Time1 = QDate::fromString(text("Date_Time1").left(10), DayFormat);
    e.Date_Time2 = QDate::fromString(text("Date_Time2").left(10), DayFormat);
    e.Special_Goods = flag("Special_Goods");
    e.G_Integral = integer("G_Integral");
    e.Exchange_State = flag("Exchange_State");
    e.E_Integral = integer("E_Integral");
    const TField amount = f("S_Amount");
    // The quantity is read as a float rather than as currency, keeping its decimals as a double.
    e.S_Amount = amount.Index() >= 0 && !amount.IsNull() ? amount.AsFloat() : 0;
    e.Cost_Price = money("Cost_Price");
    e.Xzzt = integer("Xzzt");
    e.Xzsl = integer("Xzsl");
    e.Jssp_Zt = integer("Jssp_Zt");
    e.Jssp_Je = money("Jssp_Je");
    return e;
}

// The checks run in a fixed order and return the first failure only, so the editor focuses one
// field at a time.
GoodsCheck CheckGoods(const GoodsEntry &e, const AmountLimits &limits)
{
    using F = GoodsCheck::Field;
    if (e.G_Sort.isEmpty())
        return {F::Sort, GoodsText::NoSort};
    // The code is trimmed before its checks, while the category is only tested for being empty.
    const QString code = e.G_id.trimmed();
    if (code.isEmpty())
        return {F::Code, GoodsText::NoCode};
    // The till's search joins texts with + and -: a code holds neither.
    if (code.contains(u'+'))
        return {F::Code, GoodsText::CodePlus};
    if (code.contains(u'-'))
        return {F::Code, GoodsText::CodeMinus};
    if (e.G_Name.trimmed().isEmpty())
        return {F::Name, GoodsText::NoName};
    const QString name = e.G_Name.trimmed(), barcode = e.G_TM.trimmed(), unit = e.G_Unit.trimmed();
    // Widths are counted by Gbk::width, where a Chinese character counts two bytes: a unit of 26
    // Chinese characters is 52 bytes, more than 50, and is refused. The remark is measured
    // untrimmed.
    const Width widths[] = {
        {F::Code, &code, "商品编号", 50},     {F::Name, &name, "商品名称", 200}, {F::Unit, &unit, "单位", 50},
        {F::Barcode, &barcode, "商品条码", 50}, {F::Remark, &e.G_Bz, "备注", 200},
    };
    for (const Width &w : widths) {
        if (Gbk::width(*w.text) > w.bytes)
            return {w.field, QStringLiteral("%1超过%2个字节（一个汉字占两个字节），请重新输入！")
                                 .arg(QString::fromUtf8(w.caption)).arg(w.bytes)};
    }
    // The prices the kind shows: timed goods have their timed price in place of the others.
    const bool timed = e.Stock_State == GoodsKind::Timed;
    const struct
    {
        F field;
        Currency price;
        const char *caption;
        bool shown;
    } prices[] = {
        {F::PurchasePrice, e.P_Price, "进货价格", true}, {F::SalePrice, e.S_Price, "销售价格", !timed},
        {F::Offer, e.Special_offer, "特价金额", !timed && e.Price_State}, {F::Cost, e.Cost_Price, "成本价", !timed},
        {F::TimedPrice, e.Jssp_Je, "计时收费", timed},
    };
    for (const auto &p : prices) {
        // The bound message is computed for every price, but only a price marked shown can refuse
        // the save.
        if (const QString over = AmountBounds::goodsPrice(QString::fromUtf8(p.caption), p.price, limits.goodsPrice);
            p.shown && !over.isEmpty())
            return {p.field, over};
    }
    // The rebate must lie between 0 and 1 inclusive: 0.8 passes, 1.2 and -0.1 are refused.
    if (e.S_Rebate > Currency::fromInt(1) || e.S_Rebate < Currency())
        return {F::Rebate, GoodsText::BadRebate};
    // The day order only matters while the special price is on, since GoodsPacket blanks both days
    // otherwise.
    if (e.Price_State && e.Date_Time2 < e.Date_Time1)
        return {F::FirstDay, GoodsText::DaysReversed};
    return {};
}

bool AsksZeroCost(const GoodsEntry &e, bool adding)
{
    // Compares the cost to a zero Currency, so any nonzero cost, even a negative one, skips the
    // question.
    return adding && e.S_Amount != 0 && e.Cost_Price == Currency();
}

QByteArray GoodsPacket(const GoodsEntry &e, bool adding, const QString &czy, const QString &chain)
{
    TClientDataSet ds;
    const struct
    {
        const char *name;
        FieldType type;
        int size;
    } fields[] = {
        {"G_id", FieldType::String, 50},     {"G_Sort", FieldType::String, 50},      {"G_Name", FieldType::String, 200},
        {"G_Shorthand", FieldType::String, 200}, {"G_Unit", FieldType::String, 50},  {"G_Bz", FieldType::String, 200},
        {"Stock_State", FieldType::Integer, 0}, {"P_Price", FieldType::Currency, 0}, {"S_Price", FieldType::Currency, 0},
        {"S_Rebate", FieldType::Currency, 0}, {"Price_State", FieldType::Boolean, 0}, {"Special_offer", FieldType::Currency, 0},
        {"Date_Time1", FieldType::String, 50}, {"Date_Time2", FieldType::String, 50}, {"Special_Goods", FieldType::Boolean, 0},
        {"G_Integral", FieldType::Integer, 0}, {"Exchange_State", FieldType::Boolean, 0}, {"E_Integral", FieldType::Integer, 0},
        {"S_Amount", FieldType::Currency, 0}, {"Cost_Price", FieldType::Currency, 0}, {"G_State", FieldType::Boolean, 0},
        {"G_TM", FieldType::String, 50},     {"zt", FieldType::Integer, 0},          {"U_Name", FieldType::String, 50},
        {"C_Name", FieldType::String, 100},  {"Xzzt", FieldType::Integer, 0},        {"Xzsl", FieldType::Integer, 0},
        {"Jssp_Zt", FieldType::Integer, 0},  {"Jssp_Je", FieldType::Currency, 0},
    };
    // The field list defines the packet's schema, and its names and sizes are what the server's
    // Update_Good receives.
    for (const auto &f : fields)
        ds.AddFieldDef(QLatin1String(f.name), f.type, f.size);
    ds.CreateDataSet();
    ds.Append();
    auto set = [&](const char *name) { return ds.FieldByName(QLatin1String(name)); };
    // For timed goods the timed price goes out as S_Price too. A switch that is off zeroes the
    // values that depend on it, and opening quantity and cost are sent only when adding, with zt 0
    // for add and 1 for modify.
    const bool timed = e.Stock_State == GoodsKind::Timed;
    set("G_id").SetAsString(e.G_id.trimmed());
    set("G_Sort").SetAsString(e.G_Sort);
    set("G_Name").SetAsString(e.G_Name);
    set("G_Unit").SetAsString(e.G_Unit);
    set("G_Bz").SetAsString(e.G_Bz);
    set("Stock_State").SetAsInteger(e.Stock_State);
    set("P_Price").SetAsCurrency(e.P_Price);
    set("S_Price").SetAsCurrency(timed ? e.Jssp_Je : e.S_Price);
    set("S_Rebate").SetAsCurrency(e.S_Rebate);
    set("Price_State").SetAsBoolean(e.Price_State);
    set("Special_offer").SetAsCurrency(e.Price_State ? e.Special_offer : Currency());
    set("Date_Time1").SetAsString(e.Price_State ? e.Date_Time1.toString(DayFormat) : QString());
    set("Date_Time2").SetAsString(e.Price_State ? e.Date_Time2.toString(DayFormat) : QString());
    set("Special_Goods").SetAsBoolean(e.Special_Goods);
    set("G_Integral").SetAsInteger(e.Special_Goods ? e.G_Integral : 0);
    set("Exchange_State").SetAsBoolean(e.Exchange_State);
    set("E_Integral").SetAsInteger(e.Exchange_State ? e.E_Integral : 0);
    set("S_Amount").SetAsCurrency(adding ? Currency::fromDouble(e.S_Amount) : Currency());
    set("Cost_Price").SetAsCurrency(adding ? e.Cost_Price : Currency());
    set("G_State").SetAsBoolean(true);
    set("G_TM").SetAsString(e.G_TM.trimmed());
    set("zt").SetAsInteger(adding ? 0 : 1);
    set("U_Name").SetAsString(czy);
    set("C_Name").SetAsString(chain);
    set("Xzzt").SetAsInteger(e.Xzzt);
    set("Xzsl").SetAsInteger(e.Xzsl);
    set("Jssp_Zt").SetAsInteger(timed ? e.Jssp_Zt : 0);
    set("Jssp_Je").SetAsCurrency(timed ? e.Jssp_Je : Currency());
    // Post commits the appended row; without it Data would hold no goods.
    ds.Post();
    return ds.Data();
}

bool SaveGoods(const GoodsEntry &e, bool adding)
{
    const QString unit = e.G_Unit.trimmed();
    if (!unit.isEmpty()) {
        // A unit the server does not take costs the save nothing.
        QMutexLocker lock(&SessionLock());
        try {
            if (Test_Net())
                _Server->AddGood_Unit(unit);
        } catch (const PlatformError &) {
        }
    }
    QByteArray packet;
    // Building the packet can throw. Its message is shown with the local prefix and the server is
    // never called.
    try {
        packet = GoodsPacket(e, adding, ReadState(Czy), ReadState(Chain_Name));
    } catch (const PlatformError &err) {
        Msg::ShowMessage(GatewayText::LocalPrefix + err.message());
        return false;
    }
    // The server's result string decides success under ResultStr; TypedCall shows any refusal.
    return TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &r) { return s.Update_Good(r, packet); });
}

QString NextGoodsCode(const QString &highest)
{
    bool ok = false;
    // The highest code is trimmed and read as a whole number: "00042" gives 42, and the result is
    // "00043", zero-padded to at least five digits.
    const qlonglong n = highest.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return QStringLiteral("00001");
    return QStringLiteral("%1").arg(n + 1, 5, 10, QLatin1Char('0'));
}

QString AutoId()
{
    TClientDataSet cds;
    // A failed query or an empty result falls back to "00001" through the empty-text path of
    // NextGoodsCode.
    if (!Select_SQL(HighestCodeQuery, cds) || cds.IsEmpty())
        return NextGoodsCode(QString());
    cds.First();
    return NextGoodsCode(cds.Fields(0).AsString());
}

bool LoadSorts(TClientDataSet &cds)
{
    // On failure the dataset is closed so the caller sees no half-read or stale rows.
    if (Select_SQL(SortPanelQuery, cds))
        return true;
    cds.Close();
    return false;
}

int GoodsInSort(const QString &sort)
{
    TClientDataSet cds;
    // The category is quoted through QuotedStr before it goes into the query. A failed query gives
    // -1, distinct from 0 goods.
    if (!Select_SQL(QStringLiteral("select count(G_Sort) from Goods where G_Sort=%1").arg(QuotedStr(sort)), cds))
        return -1;
    if (cds.IsEmpty())
        return 0;
    cds.First();
    return cds.Fields(0).AsInteger();
}

bool SaveSorts(const QList<SortEntry> &sorts)
{
    QByteArray packet;
    try {
        TClientDataSet ds;
        ds.AddFieldDef(QStringLiteral("G_Sort"), FieldType::String, 50);
        ds.AddFieldDef(QStringLiteral("Old_Sort"), FieldType::String, 50);
        ds.CreateDataSet();
        // Rows go in list order, written by position into the two columns defined above: name
        // first, then the old name.
        for (const SortEntry &s : sorts) {
            ds.Append();
            ds.Fields(0).SetAsString(s.name);
            ds.Fields(1).SetAsString(s.old);
            ds.Post();
        }
        packet = ds.Data();
    } catch (const PlatformError &err) {
        Msg::ShowMessage(GatewayText::LocalPrefix + err.message());
        return false;
    }
    return TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &r) { return s.Update_Good_Sort(r, packet); });
}

GoodsEditorSettings ReadGoodsEditorSettings()
{
    const IniFile ini(iniPath());
    // A missing key gives auto_id off and sp_next on.
    return {ini.readBool(Section, QStringLiteral("auto_id"), false), ini.readBool(Section, QStringLiteral("sp_next"), true)};
}

// Each setting is written on its own, so changing one never rewrites the other.
void WriteAutoId(bool on) { IniFile(iniPath()).writeBool(Section, QStringLiteral("auto_id"), on); }
void WriteContinueAfterSave(bool on) { IniFile(iniPath()).writeBool(Section, QStringLiteral("sp_next"), on); }
