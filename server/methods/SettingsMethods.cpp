// The saves of the settings windows: Update_Sys_Setup (其它设置, one group of the Sys_Setup
// row at a time), Update_Everyday (the daily list's own switch), Update_Integral (积分设置,
// the points row, its first one too) and Update_SMS_SYS (the SMS centre's account, switches
// and templates). The till's SQL text writes none of these rows: the server works out
// amounts, points and stock from them.
//
// A packet holds one row whose fields are the columns to set (rules/Settings.h). Each value
// is of its column's kind and within its bounds, and a switch that brings a figure into use
// comes with a figure that works; anything else is refused naming the setting, and nothing
// is written. The right is checked before (MethodRights): 其它设置 for the system and SMS
// settings, 积分设置 for the points. The daily list's switch only says whether the list shows
// at the start: it needs no right, and its method can set nothing else.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "rules/Settings.h"
#include "server/methods/Methods.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <span>
#include <vector>

namespace {

using Settings::Column;
using Settings::Kind;

[[noreturn]] void refuse(const QString &text) { throw PlatformError(text); }

QString caption(const Column &c) { return QString::fromUtf16(c.caption); }

QString yuan(int64_t hundredths) { return Currency::fromRaw(hundredths * 100).toString(); }

const Column *columnNamed(std::span<const Column> table, const QString &name)
{
    for (const Column &c : table) {
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

struct Value
{
    const Column *column;
    QVariant value;   // as it is bound: 0 or 1, a whole number, an amount's text, a text
};

QVariant valueOf(const TField &f, const Column &c)
{
    const QString name = caption(c);
    auto is = [&f](std::initializer_list<FieldType> types) {
        return !f.IsNull() && std::find(types.begin(), types.end(), f.DataType()) != types.end();
    };
    switch (c.kind) {
    case Kind::Flag:
        if (!is({FieldType::Boolean}))
            refuse(QStringLiteral("“%1”只能是开或关，没有保存").arg(name));
        return f.AsBoolean() ? 1 : 0;
    case Kind::Whole: {
        if (!is({FieldType::Integer, FieldType::SmallInt}))
            refuse(QStringLiteral("“%1”必须是整数，没有保存").arg(name));
        const int64_t v = f.AsLargeInt();
        if (v < c.low || v > c.high)
            refuse(QStringLiteral("“%1”必须在%2到%3之间，没有保存").arg(name).arg(c.low).arg(c.high));
        return qint64(v);
    }
    case Kind::Money: {
        if (!is({FieldType::Currency, FieldType::Integer, FieldType::SmallInt}))
            refuse(QStringLiteral("“%1”必须是金额，没有保存").arg(name));
        const Currency v = f.AsCurrency();
        if (v.raw() % 100 != 0)
            refuse(QStringLiteral("“%1”最多两位小数，没有保存").arg(name));
        if (v.raw() < c.low * 100 || v.raw() > c.high * 100)
            refuse(QStringLiteral("“%1”必须在%2到%3之间，没有保存").arg(name, yuan(c.low), yuan(c.high)));
        return v.toString();
    }
    case Kind::Text: {
        if (!is({FieldType::String, FieldType::Memo}))
            refuse(QStringLiteral("“%1”必须是文字，没有保存").arg(name));
        const QString v = f.AsString();
        if (Gbk::width(v) > c.high)
            refuse(QStringLiteral("“%1”超过%2个字节，没有保存").arg(name).arg(c.high));
        return v;
    }
    case Kind::Day: {
        if (!is({FieldType::String, FieldType::Memo}))
            refuse(QStringLiteral("“%1”必须是日期，没有保存").arg(name));
        const QString v = f.AsString();
        if (!v.isEmpty() && (v.size() != 10 || !QDate::fromString(v, QStringLiteral("yyyy-MM-dd")).isValid()))
            refuse(QStringLiteral("“%1”不是正确的日期（yyyy-mm-dd），没有保存").arg(name));
        return v;
    }
    case Kind::Marks: {
        if (!is({FieldType::String, FieldType::Memo}))
            refuse(QStringLiteral("“%1”必须是文字，没有保存").arg(name));
        const QString v = f.AsString();
        const bool marks = v.size() == c.high && std::all_of(v.begin(), v.end(), [](QChar ch) { return ch == u'0' || ch == u'1'; });
        if (!marks)
            refuse(QStringLiteral("“%1”必须是%2个0或1，没有保存").arg(name).arg(c.high));
        return v;
    }
    }
    refuse(QStringLiteral("“%1”不正确，没有保存").arg(name));
}

// The values of the packet's one row, every field a column of the table.
std::vector<Value> valuesOf(const QByteArray &packet, std::span<const Column> table, const QString &what)
{
    TClientDataSet ds;
    try {
        ds.SetData(packet);
    } catch (const DataSetError &e) {
        refuse(QStringLiteral("%1不正确：%2").arg(what, e.message()));
    }
    if (ds.RecordCount() != 1)
        refuse(QStringLiteral("%1应为一行，收到 %2 行").arg(what).arg(ds.RecordCount()));
    ds.First();
    std::vector<Value> values;
    QSet<const Column *> seen;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField f = ds.Fields(i);
        const Column *c = columnNamed(table, f.FieldName());
        if (!c)
            refuse(QStringLiteral("%1中没有设置“%2”").arg(what, f.FieldName()));
        if (seen.contains(c))
            refuse(QStringLiteral("%1中的“%2”重复").arg(what, caption(*c)));
        seen.insert(c);
        values.push_back({c, valueOf(f, *c)});
    }
    if (values.empty())
        refuse(QStringLiteral("%1中没有要保存的设置").arg(what));
    return values;
}

// A switch that brings a figure into use wants the figure at `least` or more.
struct NeedsFigure
{
    const char *flag;
    const char *figure;
    int64_t least;   // in the figure's unit (hundredths for an amount)
};

// Each rule whose switch or figure the packet sets is checked on the row as it will be.
void checkFigures(Store &s, const char *table, std::span<const Column> columns, const std::vector<Value> &values,
                  std::initializer_list<NeedsFigure> rules)
{
    auto given = [&](const char *name) -> const Value * {
        for (const Value &v : values) {
            if (qstrcmp(v.column->name, name) == 0)
                return &v;
        }
        return nullptr;
    };
    for (const NeedsFigure &r : rules) {
        const Value *flag = given(r.flag);
        const Value *figure = given(r.figure);
        if (!flag && !figure)
            continue;
        const QList<QVariantList> row =
            s.rows(QStringLiteral("SELECT %1, %2 FROM %3").arg(QLatin1String(r.flag), QLatin1String(r.figure), QLatin1String(table)));
        const bool on = flag ? flag->value.toInt() != 0 : !row.isEmpty() && row[0][0].toInt() != 0;
        if (!on)
            continue;
        const Column &f = *columnNamed(columns, QLatin1String(r.figure));
        const bool money = f.kind == Kind::Money;
        const double stored = row.isEmpty() ? 0 : row[0][1].toDouble();
        const double v = figure ? figure->value.toDouble() : stored;
        if ((money ? qRound64(v * 100) : qRound64(v)) < r.least)
            refuse(QStringLiteral("启用“%1”时，“%2”必须在%3到%4之间，没有保存")
                       .arg(caption(*columnNamed(columns, QLatin1String(r.flag))), caption(f),
                            money ? yuan(r.least) : QString::number(r.least), money ? yuan(f.high) : QString::number(f.high)));
    }
}

// Sets the columns of the table's one row; a table without its row gets it when `insert`.
void writeRow(Store &s, const char *table, const std::vector<Value> &values, bool insert)
{
    QStringList sets, names, marks;
    QVariantList args;
    for (const Value &v : values) {
        sets << QStringLiteral("%1 = ?").arg(QLatin1String(v.column->name));
        names << QLatin1String(v.column->name);
        marks << QStringLiteral("?");
        args << v.value;
    }
    if (s.exec(QStringLiteral("UPDATE %1 SET %2").arg(QLatin1String(table), sets.join(QStringLiteral(", "))), args) > 0 || !insert)
        return;
    s.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(QLatin1String(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
           args);
}

QCborValue updateSysSetup(ServerContext &ctx, MethodArgs<MethodList::Update_Sys_Setup> &p)
{
    return withResultStr(p, [&] {
        const std::vector<Value> values = valuesOf(arg<"Setup">(p), Settings::SysSetup, QStringLiteral("系统设置"));
        checkFigures(ctx.store, "Sys_Setup", Settings::SysSetup, values, {{"Int_Consume", "Integral", 1}});
        writeRow(ctx.store, "Sys_Setup", values, false);
    });
}

QCborValue updateEveryday(ServerContext &ctx, MethodArgs<MethodList::Update_Everyday> &p)
{
    return withResultStr(p, [&] {
        ctx.store.exec(QStringLiteral("UPDATE Sys_Setup SET Everyday = ?"), {arg<"Everyday">(p) ? 1 : 0});
    });
}

QCborValue updateIntegral(ServerContext &ctx, MethodArgs<MethodList::Update_Integral> &p)
{
    return withResultStr(p, [&] {
        const std::vector<Value> values = valuesOf(arg<"Points">(p), Settings::Points, QStringLiteral("积分设置"));
        checkFigures(ctx.store, "Integral", Settings::Points, values,
                     {{"UseIntegral", "Integral", 1}, {"Multilayer", "Introducer", 1}});
        writeRow(ctx.store, "Integral", values, true);
    });
}

QCborValue updateSmsSys(ServerContext &ctx, MethodArgs<MethodList::Update_SMS_SYS> &p)
{
    return withResultStr(p, [&] {
        const std::vector<Value> values = valuesOf(arg<"Sms">(p), Settings::Sms, QStringLiteral("短信设置"));
        writeRow(ctx.store, "SMS_SYS", values, false);
    });
}

} // namespace

void registerSettingsMethods(MethodTable &t)
{
    // 其它设置 (the SMS centre's account, switches and templates are shop settings too) and
    // 积分设置. The daily list's own switch needs none.
    t.add<MethodList::Update_Sys_Setup>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::OtherSettings}),
                                        updateSysSetup);
    t.add<MethodList::Update_Everyday>(MethodWork::Change, MethodRight::signedOn(), updateEveryday);
    t.add<MethodList::Update_Integral>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::PointsSettings}),
                                       updateIntegral);
    t.add<MethodList::Update_SMS_SYS>(MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::OtherSettings}),
                                      updateSmsSys);
}
