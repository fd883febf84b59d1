#pragma once
// The three kinds of card type a member's cards point to by name: discount levels
// (Rebate_Card), stored-value types (Bank_Card) and count types (Degree_Card). The checks,
// descriptions, saves and deletes of the card-type window and its editors.

#include <QString>

#include <optional>

class TClientDataSet;

enum class CardKind { Rebate, Bank, Degree };

namespace CardTypeText {
inline const QString WindowCaption = QStringLiteral("会员卡设置");
inline const QString RebateAdd = QStringLiteral("添加折扣卡");
inline const QString RebateEdit = QStringLiteral("修改折扣卡");
inline const QString BankAdd = QStringLiteral("添加储值卡");
inline const QString BankEdit = QStringLiteral("修改储值卡");
inline const QString DegreeAdd = QStringLiteral("添加计次卡");
inline const QString DegreeEdit = QStringLiteral("修改计次卡");
inline const QString RebateNameEmpty = QStringLiteral("折扣卡等级不能为空！");
inline const QString RateOutOfRange = QStringLiteral("折扣率不应该大于1或小于0！");
inline const QString RangeReversed = QStringLiteral("积分区间上限不应该大于下限！");
inline const QString BankNameEmpty = QStringLiteral("储值卡名称不能为空！");
inline const QString DegreeNameEmpty = QStringLiteral("计次卡名称不能为空！");
inline const QString ClassDeposit = QStringLiteral("存款优惠");
inline const QString ClassCashBack = QStringLiteral("消费金额转现金");
}

// A refusal of an editor's fields: the message and the field (by its position in the
// editor's check order) that gets the focus.
struct CardCheck
{
    enum class Field { None, Name, Rate, RangeStart };
    Field field = Field::None;
    QString message;
    explicit operator bool() const { return field == Field::None; }
};

struct RebateEntry
{
    QString id, name;
    double rate = 1, rangeStart = 1, rangeEnd = 1;
};

struct BankEntry
{
    QString id, name;
    int cardClass = 1;   // 1 deposit bonus, 2 cash back, 0 neither
    double percent = 1, threshold = 0, credit = 0;
};

struct DegreeEntry
{
    QString id, name;
    double price = 0;
    int uses = 0;
};

CardCheck CheckRebate(const RebateEntry &e);
CardCheck CheckBank(const BankEntry &e);
CardCheck CheckDegree(const DegreeEntry &e);

// The generated descriptions (two decimals, as the fields show them).
QString BankDescription(const BankEntry &e);
QString DegreeDescription(const DegreeEntry &e);
// "存款优惠", "消费金额转现金" or the bare number.
QString CardClassText(int cardClass);

// Saves through the typed methods: add when `adding`, otherwise change the row of e.id.
// A refusal has been shown; true when the server took it.
bool SaveRebate(const RebateEntry &e, bool adding);
bool SaveBank(BankEntry e, bool adding);
bool SaveDegree(const DegreeEntry &e, bool adding);

// A fresh id for a new type, unique within its table.
QString NewCardTypeId(CardKind kind);

QString CardTypeTable(CardKind kind);
QString CardTypeNameColumn(CardKind kind);
// Every row of the kind's table; false (and the cds closed) when the read failed.
bool LoadCardTypes(CardKind kind, TClientDataSet &cds);

// Deletes the type (id, name) through the server after the checks and the question: refused
// while a member uses the name. True when the row was deleted.
bool DeleteCardType(CardKind kind, const QString &id, const QString &name);
