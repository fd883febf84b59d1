/*
 * Builds a report-sized dataset packet and matching grid columns for export timings. fields() is
 * the single list of twenty fields. packet() adds each row's twenty values in exactly that order
 * through a PacketBuilder, then hands the list to finish(). defineColumns() adds one column per
 * field, with a title from a parallel array. Reordering a field therefore means reordering the add
 * calls in packet() and the titles to match.
 */
#pragma once
// A report-sized grid for export timings: `rows` rows of twenty columns as a statistics
// window shows them (texts, money, integers, a rate, dates, a flag), some cells null.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"
#include "platform/widgets/HouseGrid.h"

#include <cstdio>
#include <cstring>

namespace WideGrid {

// The static list is built on the first call, and every caller gets the same object.
inline const std::vector<FieldDef> &fields()
{
    static const std::vector<FieldDef> f = {
        {"M_id", FieldType::String, 20},        {"M_Name", FieldType::String, 20},
        {"M_Tel", FieldType::String, 20},       {"C_R_Name", FieldType::String, 20},
        {"M_Address", FieldType::String, 100},  {"Remark", FieldType::Memo, 0},
        {"M_Money", FieldType::Currency, 0},    {"Total_Money", FieldType::Currency, 0},
        {"Pay_Money", FieldType::Currency, 0},  {"Cost_Money", FieldType::Currency, 0},
        {"M_Integral", FieldType::Integer, 0},  {"Counts", FieldType::SmallInt, 0},
        {"G_Number", FieldType::Integer, 0},    {"Rebate", FieldType::Float, 0},
        {"Add_Data", FieldType::DateTime, 0},   {"Last_Data", FieldType::DateTime, 0},
        {"M_Birthday", FieldType::DateTime, 0}, {"Operator", FieldType::String, 20},
        {"Is_Use", FieldType::Boolean, 0},      {"Shop_Name", FieldType::String, 40},
    };
    return f;
}

inline QByteArray packet(int rows)
{
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString shops[] = {QStringLiteral("总店"), QStringLiteral("东门分店"), QStringLiteral("西城分店")};
    const QString cards[] = {QStringLiteral("金卡"), QStringLiteral("银卡"), QStringLiteral("计次卡")};
    PacketBuilder b;
    // buf is reused for every formatted text. The lambda passes snprintf's returned length, so
    // each text holds just the characters formatted.
    char buf[64];
    auto text = [&](int n) { b.addText(buf, qsizetype(n)); };
    for (int i = 0; i < rows; ++i) {
        b.beginRow();
        // Card numbers start at 1, so row 0 gives "0000001".
        text(std::snprintf(buf, sizeof buf, "%07d", i + 1));
        b.addText(surnames.at(i % surnames.size()) + QStringLiteral("会员") + QString::number(i % 977));
        text(std::snprintf(buf, sizeof buf, "139%08d", i));
        b.addText(cards[i % 3]);
        b.addText(QStringLiteral("幸福路") + QString::number(i % 300) + QStringLiteral("号"));
        // Every seventh row, starting with row 0, has a null remark.
        if (i % 7 == 0)
            b.addNull();
        else
            b.addText(QStringLiteral("备注") + QString::number(i % 50));
        // Raw currency values stay below 100000000 through the modulo; for example, i = 3 gives
        // 37035.
        b.addCurrencyRaw(int64_t(i) * 12345 % 100000000);
        b.addCurrencyRaw(int64_t(i) * 1250);
        b.addCurrencyRaw(int64_t(i % 1000) * 10000 + 5000);
        b.addCurrencyRaw(int64_t(i % 333) * 7001);
        b.addInt(i % 5000);
        b.addInt(i % 30);
        b.addInt(i);
        // The rate runs from 0.85 to 0.94 in steps of 0.01.
        b.addDouble(0.85 + (i % 10) / 100.0);
        // Years run from 2010 to 2024, months 1 to 12 and days 1 to 28, so every date exists. Row
        // 0 gives "2010-01-01 10:00:00".
        text(std::snprintf(buf, sizeof buf, "20%02d-%02d-%02d 10:%02d:00", 10 + i % 15, 1 + i % 12, 1 + i % 28, i % 60));
        text(std::snprintf(buf, sizeof buf, "2026-%02d-%02d 18:30:15", 1 + i % 12, 1 + i % 28));
        // Every eleventh row has a null birthday. The others fall between 1950 and 1999.
        if (i % 11 == 0)
            b.addNull();
        else
            text(std::snprintf(buf, sizeof buf, "19%02d-%02d-%02d", 50 + i % 50, 1 + i % 12, 1 + i % 28));
        text(std::snprintf(buf, sizeof buf, "op%02d", i % 12));
        // Every fourth row, starting with row 0, is false.
        b.addBool(i % 4 != 0);
        b.addText(shops[i % 3]);
        b.endRow();
    }
    return b.finish(fields());
}

// One column per field, titled as a report titles them, in field order.
inline void defineColumns(HouseGrid &g)
{
    // Titles match fields() by index, so both lists must keep twenty entries in the same order.
    static const char *const titles[] = {
        "会员卡号", "会员姓名", "手机号码", "卡类型", "地址", "备注", "余额", "累计消费", "实付金额", "成本",
        "积分", "次数", "流水号", "折扣", "入会日期", "最后消费", "生日", "操作员", "可用", "所属分店",
    };
    for (size_t i = 0; i < fields().size(); ++i)
        g.addColumn({fields()[i].name, QString::fromUtf8(titles[i]), FooterKind::None, {}, true, 80});
}

} // namespace WideGrid
