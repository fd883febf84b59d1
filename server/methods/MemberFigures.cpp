/*
 * Reads rows back from the store inside the calling method's transaction and adds them to
 * ctx.answerExtra as CBOR maps under the names "Member", "Bill", "TopUp" and "Lines". Each reader
 * lists its columns with a Kind, and rowInto turns that list into a SELECT and valueOf converts
 * each value by its kind. AnswerBillFigures and AnswerTopUpFigures also call AnswerMemberFigures,
 * so an answer that has a bill or a top-up also has its member. A part whose row is not found is
 * left out of the answer rather than sent empty.
 */
#include "server/methods/MemberFigures.h"

#include "platform/rpc/Values.h"

namespace {

// How a column's value travels: Money goes through Currency::fromDouble, so a stored 12.5 is sent
// as a Currency value rather than a double; Count goes as a 64-bit integer.
enum class Kind { Text, Money, Count };
struct Column
{
    const char *name;
    Kind kind;
};

// The switch covers all three kinds, so the empty value after it is reached only for a Kind
// outside the enum.
QCborValue valueOf(const QVariant &v, Kind kind)
{
    switch (kind) {
    case Kind::Text: return v.toString();
    case Kind::Money: return RpcValue::fromCurrency(Currency::fromDouble(v.toDouble()));
    case Kind::Count: return v.toLongLong();
    }
    return {};
}

// The one row of `from` (a table and its condition) as a map of its columns; false when the
// row is not there.
template <size_t N>
bool rowInto(ServerContext &ctx, const Column (&columns)[N], const QString &from, const QVariant &key, QCborMap &out)
{
    // The SELECT lists the columns in array order, which is what lets the loop below pair value i
    // with columns[i].name as its map key.
    QStringList names;
    for (const Column &c : columns)
        names << QLatin1String(c.name);
    // `from` carries both the table and its WHERE clause with the one placeholder bound to key;
    // only the first row is read, so a caller that could match several rows orders and limits them
    // itself.
    const QList<QVariantList> r =
        ctx.store.rows(QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), from), {key});
    if (r.isEmpty())
        return false;
    for (size_t i = 0; i < N; ++i)
        out.insert(QLatin1String(columns[i].name), valueOf(r[0][qsizetype(i)], columns[i].kind));
    return true;
}

// QCborMap::insert replaces a part of the same name, so calling a reader twice leaves only the
// last row.
void answer(ServerContext &ctx, const char *part, const QCborMap &row)
{
    ctx.answerExtra.insert(QLatin1String(part), row);
}

} // namespace

void AnswerMemberFigures(ServerContext &ctx, const QString &memberId)
{
    static const Column columns[] = {
        {"M_id", Kind::Text},      {"M_Name", Kind::Text},       {"M_Tel", Kind::Text},   {"M_Address", Kind::Text},
        {"M_Money", Kind::Money},
        {"M_Consume", Kind::Money}, {"M_Integral", Kind::Count}, {"M_Degree", Kind::Count},
    };
    QCborMap m;
    if (rowInto(ctx, columns, QStringLiteral("Member WHERE M_id = ?"), memberId, m))
        answer(ctx, "Member", m);
}

void AnswerBillFigures(ServerContext &ctx, const QString &consumeId)
{
    static const Column columns[] = {
        {"Consume_id", Kind::Text},  {"M_id", Kind::Text},       {"Consume_Money", Kind::Money},
        {"Cash", Kind::Money},       {"Reserve", Kind::Money},   {"Credit_Card", Kind::Money},
        {"R_Integral", Kind::Count}, {"Integral", Kind::Count},  {"FK_Djq", Kind::Money},
        {"FK_Zfb", Kind::Money},     {"FK_Wx", Kind::Money},     {"FK_Qt", Kind::Money},
        {"Consume_Degree", Kind::Count},
    };
    QCborMap b;
    if (!rowInto(ctx, columns, QStringLiteral("M_Consume WHERE Consume_id = ?"), consumeId, b))
        return;
    answer(ctx, "Bill", b);
    // The member is the one the stored bill names, not one the caller passes, so the Member part
    // always belongs to the bill.
    AnswerMemberFigures(ctx, b.value(QStringLiteral("M_id")).toString());
}

void AnswerBillLines(ServerContext &ctx, const QString &consumeId)
{
    // A bill with returned lines (State 3) is a return and lists those, its quantity
    // Amount_IN; any other its sold lines (State 2), Amount_OUT.
    static const QString quantity =
        QStringLiteral("(CASE WHEN StockChange.State = 3 THEN StockChange.Amount_IN ELSE StockChange.Amount_OUT END)");
    // ?1 is bound twice, to the lines and to the EXISTS test. If a bill has State 2 lines and one
    // State 3 line, only the State 3 line is listed, with Amount_IN as its quantity. zhj is Price
    // × Rebate, so a price of 10 with rebate 0.9 gives 9. zje is Member_Price × quantity.
    static const QString sql =
        QStringLiteral("SELECT StockChange.id, StockChange.G_id, Goods.G_Name, Goods.G_Unit, StockChange.Price, %1 AS Amount,"
                       " StockChange.Rebate, StockChange.Consume_id, StockChange.Price * StockChange.Rebate AS zhj,"
                       " StockChange.Member_Price * %1 AS zje, Goods.G_Sort, StockChange.Member_Price"
                       " FROM StockChange, Goods WHERE StockChange.G_id = Goods.G_id AND StockChange.Consume_id = ?1"
                       " AND StockChange.State = (CASE WHEN EXISTS (SELECT 1 FROM StockChange r"
                       " WHERE r.Consume_id = ?1 AND r.State = 3) THEN 3 ELSE 2 END)"
                       " ORDER BY StockChange.id")
            .arg(quantity);
    ctx.answerExtra.insert(QStringLiteral("Lines"), RpcValue::fromPacket(ctx.store.query(sql, {consumeId})));
}

void AnswerTopUpFigures(ServerContext &ctx, const QString &memberId)
{
    static const Column columns[] = {
        {"M_Money", Kind::Money}, {"Preferential_Money", Kind::Money}, {"M_Degree", Kind::Count}, {"Integral", Kind::Count},
    };
    QCborMap t;
    // The member's latest row is the one just written: the transaction holds the write lock.
    if (rowInto(ctx, columns, QStringLiteral("M_Money WHERE M_id = ? ORDER BY id DESC LIMIT 1"), memberId, t))
        answer(ctx, "TopUp", t);
    // The member's figures are answered even when no top-up row was found for the member.
    AnswerMemberFigures(ctx, memberId);
}
