#pragma once
// The goods file as the goods editor keeps it: one goods entry with its checks, the goods
// packet of Update_Good, the proposed next code, the category list and the editor's
// settings in "Sys_Setup.ini" [spxx].

#include "platform/text/AmountLimits.h"
#include "platform/text/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>

class TClientDataSet;

namespace GoodsText {
inline const QString EditorCaption = QStringLiteral("添加商品");
inline const QString NoSort = QStringLiteral("商品类别不能为空，请重新输入！");
inline const QString NoCode = QStringLiteral("商品编号不能为空，请重新输入！");
inline const QString CodePlus = QStringLiteral("商品编号中不能包括+号，请重新输入！");
inline const QString CodeMinus = QStringLiteral("商品编号中不能包括-号，请重新输入！");
inline const QString NoName = QStringLiteral("商品名称不能为空，请重新输入！");
inline const QString BadRebate = QStringLiteral("销售折扣不正确！");
inline const QString DaysReversed = QStringLiteral("执行时间的开始时间不能大于截止时间！");
inline const QString ZeroCost = QStringLiteral("该商品的成本价确定为0吗?");
inline const QString SortInUse = QStringLiteral("该商品类别已经有商品在使用，不能被删除！");
inline const QString PerHour = QStringLiteral("每小时收费：");
inline const QString PerMinute = QStringLiteral("每分钟收费：");
inline const QString AllSorts = QStringLiteral("所有类别");
}

// Kinds of goods (Goods.Stock_State).
namespace GoodsKind {
constexpr int Stocked = 0;
constexpr int Service = 1;
constexpr int Timed = 2;
}

// One goods as the editor shows it.
struct GoodsEntry
{
    QString G_id, G_Sort, G_Name, G_Unit, G_Bz, G_TM;
    int Stock_State = GoodsKind::Stocked;
    Currency P_Price, S_Price;
    Currency S_Rebate = Currency::fromInt(1);
    bool Price_State = false;
    Currency Special_offer;
    QDate Date_Time1, Date_Time2;
    bool Special_Goods = false;
    int G_Integral = 0;
    bool Exchange_State = false;
    int E_Integral = 0;
    double S_Amount = 0;        // opening quantity (three decimals)
    Currency Cost_Price;        // opening cost
    int Xzzt = 0, Xzsl = 0;     // purchase limit: period and count
    int Jssp_Zt = 0;            // timing rule of timed goods
    Currency Jssp_Je;           // timed price
};

// The current row of a goods query (select * from Goods ...).
GoodsEntry GoodsEntryAt(TClientDataSet &goods);

// A refused save: the message and the field that gets the focus.
struct GoodsCheck
{
    enum class Field { None, Sort, Code, Name, Unit, Barcode, Remark, PurchasePrice, SalePrice, Rebate, Offer, FirstDay,
                       Cost, TimedPrice };
    Field field = Field::None;
    QString message;
    explicit operator bool() const { return field == Field::None; }
};
// The editor's checks in their order, the widths of the texts the file keeps (a text wider
// than its column is refused, never cut) and the bound of its prices (max_goods_price).
GoodsCheck CheckGoods(const GoodsEntry &e, const AmountLimits &limits);
// Add mode with an opening quantity and no cost: the editor asks before it saves.
bool AsksZeroCost(const GoodsEntry &e, bool adding);

// The goods packet of Update_Good (zt 0 add, 1 modify) for the operator and branch.
QByteArray GoodsPacket(const GoodsEntry &e, bool adding, const QString &czy, const QString &chain);

// Registers the unit (failures are silent), then sends the goods. A refusal has been shown;
// true when the server stored it.
bool SaveGoods(const GoodsEntry &e, bool adding);

// The proposed next five-digit code after the highest five-character code `highest`
// ("00001" when there is none or it is not a whole number).
QString NextGoodsCode(const QString &highest);
inline const QString HighestCodeQuery = QStringLiteral("select max(G_id) from Goods where len(G_id)=5");
// Asks the server; a failed query has shown the gateway's message and gives "00001".
QString AutoId();

// The category list in its order.
inline const QString SortListQuery = QStringLiteral("select * from Goods_Sort");
// The list as the categories panel edits it: each name beside the one it was read with
// (Old_Sort), so that a changed name is sent as a rename; false when the read failed (shown).
inline const QString SortPanelQuery = QStringLiteral("select G_Sort, G_Sort as Old_Sort from Goods_Sort");
bool LoadSorts(TClientDataSet &cds);
// Goods whose category is `sort`; -1 when the read failed (shown).
int GoodsInSort(const QString &sort);
// A row of the panel: its name, and the name it was read with (empty for a row added).
struct SortEntry
{
    QString name, old;
};
// Sends the whole list with its renames; a refusal has been shown. True when stored.
bool SaveSorts(const QList<SortEntry> &sorts);

// "Sys_Setup.ini" [spxx]: auto_id (default off) and sp_next (default on).
struct GoodsEditorSettings
{
    bool autoId = false;
    bool continueAfterSave = true;
};
GoodsEditorSettings ReadGoodsEditorSettings();
void WriteAutoId(bool on);
void WriteContinueAfterSave(bool on);
