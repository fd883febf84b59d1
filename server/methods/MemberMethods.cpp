// Update_Member_PC(&Result_Str, Hyxx): the member editor's and the import's one-row member
// packet, inserted (zt 0) or updated (zt 1) with its sub cards (Child_Member) and a Log_Work
// row in one transaction. 0 when saved; 1 with the reason otherwise, nothing written.
//
// - M_Shorthand is made here from the name; M_Consume, Remain_Money, EndConsume, Chain_IC and
//   the photo are never taken from a packet.
// - The password is kept as a hash (MemberPass); the marker a till read back keeps it.
// - An insert takes the opening balance, points and uses and writes the opening balance and
//   uses as top-up rows (M_Money). They pass a top-up's bounds and rights (checkOpening). An update never touches balance, points or uses: they
//   change only through sales, top-ups and the methods made for them.
// - Sub cards arrive one per line; a number that is a member card or another member's sub
//   card is refused.
//
// Import_WxUser(&Result_Str, v0) takes the followers of the shop's WeChat official account
// (OpenID, NickName, Address), as the shop exported them from the account: each one is added,
// or its nickname and address replaced, all rows or none. Select_wxSelectUser(&Result_Str,
// str, wxSelect, v0) answers page wxSelect (from 0) of the followers whose nickname contains
// str or whose OpenID is str.

#include "rules/OpeningFigures.h"
#include "server/methods/MemberPass.h"
#include "server/methods/MethodRights.h"
#include "server/methods/Methods.h"
#include "server/methods/Shorthand.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// C_M_ID carries the whole sub-card list, one card per line, so its width is the list's;
// subCardsOf limits each card to 50 bytes.
constexpr int SubCardListWidth = 1000;
// Prefix of the refusals that mean the packet itself is malformed, as opposed to a value the user
// can correct.
const QString Bad = QStringLiteral("会员资料不正确：");

// The packet's text fields, their widths and what the refusal calls them.
struct TextField
{
    // Widths are counted with Gbk::width; the caption names the field in the refusal, so a phone
    // of 101 bytes is refused as "联系电话超过100个字节".
    const char *name;
    int width;
    const char *caption;
};
// A field listed here but absent from the packet (OpenID and NickName in the import's packet) is
// skipped by read() and later reads as an empty text.
constexpr TextField Texts[] = {
    {"M_id", 50, "会员卡号"},        {"Use_ID", 50, "卡内号"},        {"M_Name", 50, "会员姓名"},
    {"Add_Data", 50, "加入日期"},    {"C_R_Name", 50, "折扣卡"},       {"C_B_Name", 50, "储值卡"},
    {"C_D_Name", 50, "计次卡"},      {"M_Tel", 100, "联系电话"},       {"M_Address", 200, "联系地址"},
    {"M_Credentials", 150, "证件号码"}, {"M_Sex", 50, "会员性别"},     {"M_Birthday", 50, "会员生日"},
    {"End_Data", 50, "到期日期"},    {"M_Pass", 50, "会员密码"},       {"U_Name", 50, "操作员"},
    {"M_Introducer", 50, "介绍人"},  {"C_Name", 50, "所属分店"},       {"ygmc", 50, "经办员工"},
    {"C_M_ID", SubCardListWidth, "子卡号"}, {"OpenID", 50, "OpenID"},  {"NickName", 50, "微信呢称"},
};
// Fields every packet has; the import's packet lacks the WeChat pair.
const char *const Required[] = {"M_id", "M_Name", "Add_Data", "C_R_Name", "C_B_Name", "C_D_Name", "M_Integral",
                                "M_Money", "M_Degree", "M_Tel", "M_Address", "M_Credentials", "M_State", "M_Bz",
                                "M_Sex", "M_Birthday", "BirState", "End_Data", "AutoUp", "Use_ID", "M_Pass",
                                "M_Introducer", "C_Name", "ygmc", "zt", "C_M_ID"};

// What read() makes of the packet. t() returns an empty string for a field that was absent,
// because QHash::value gives a default-constructed QString.
struct MemberPacket
{
    bool update = false;
    QHash<QString, QString> text;   // trimmed where the column is compared (see read())
    QString remark;
    // These pass through whole(), so they are whole numbers no larger than 1e12 in magnitude;
    // their allowed values are checked in checkValues.
    qint64 points = 0, uses = 0, state = 0, birState = 0;
    Currency balance;
    bool autoUp = false;
    // Only an update consults this: insert() writes OpenID and NickName always (empty when the
    // packet lacks them), update() only when the packet has them.
    bool hasWeChat = false;
    QStringList subCards;
    QString t(const char *name) const { return text.value(QLatin1String(name)); }
};

// The length test makes the format strict at exactly ten characters; anything else is refused
// before QDate is asked.
bool isDate(const QString &s)
{
    return s.size() == 10 && QDate::fromString(s, QStringLiteral("yyyy-MM-dd")).isValid();
}

// Lines are split on any run of CR/LF characters, trimmed, and de-duplicated without case, keeping
// the first spelling: "A1\r\nb2\r\n\r\na1" gives A1 and b2. Width is measured after trimming, and
// an over-long card refuses the whole packet.
QStringList subCardsOf(const QString &list)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &line : list.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        const QString card = line.trimmed();
        if (card.isEmpty() || seen.contains(card.toLower()))
            continue;
        if (Gbk::width(card) > 50)
            throw Refusal{1, QStringLiteral("子卡号“%1”超过50个字节").arg(card)};
        seen.insert(card.toLower());
        out << card;
    }
    return out;
}

// Order of checks: the packet must parse, hold exactly one row and have every Required field
// before any value is read; numbers are read after the texts.
MemberPacket read(const QByteArray &bytes)
{
    TClientDataSet ds;
    try {
        ds.SetData(bytes);
    } catch (const DataSetError &e) {
        throw Refusal{1, Bad + e.message()};
    }
    if (ds.RecordCount() != 1)
        throw Refusal{1, Bad + QStringLiteral("应当只有一行")};
    for (const char *f : Required)
        if (ds.FieldIndex(QLatin1String(f)) < 0)
            throw Refusal{1, Bad + QStringLiteral("缺少字段“%1”").arg(QLatin1String(f))};
    ds.First();
    // Accepts only the numeric field types; a null reads as 0, and a NaN, an infinity or a
    // magnitude above 1e12 is refused.
    auto number = [&](const char *name) -> double {
        const TField f = ds.FieldByName(QLatin1String(name));
        const FieldType t = f.DataType();
        if (t != FieldType::Integer && t != FieldType::SmallInt && t != FieldType::Float && t != FieldType::Currency)
            throw Refusal{1, Bad + QStringLiteral("字段“%1”的类型不正确").arg(QLatin1String(name))};
        const double v = f.IsNull() ? 0 : f.AsFloat();
        if (!std::isfinite(v) || std::fabs(v) > 1e12)
            throw Refusal{1, Bad + QStringLiteral("字段“%1”不正确").arg(QLatin1String(name))};
        return v;
    };
    // A fraction is refused rather than cut: 2.5 fails because floor gives 2.
    auto whole = [&](const char *name) -> qint64 {
        const double v = number(name);
        if (v != std::floor(v))
            throw Refusal{1, Bad + QStringLiteral("字段“%1”不正确").arg(QLatin1String(name))};
        return qint64(v);
    };

    MemberPacket m;
    for (const TextField &f : Texts) {
        const int i = ds.FieldIndex(QLatin1String(f.name));
        if (i < 0)
            continue;
        QString v = ds.Fields(i).AsString();
        // qstrcmp returns 0 on a match, so the condition holds for every field except M_Tel,
        // M_Address and C_M_ID, which keep their spaces; the sub-card lines are trimmed one by one
        // in subCardsOf.
        if (qstrcmp(f.name, "M_Tel") && qstrcmp(f.name, "M_Address") && qstrcmp(f.name, "C_M_ID"))
            v = v.trimmed();
        if (Gbk::width(v) > f.width)
            throw Refusal{1, QStringLiteral("%1超过%2个字节").arg(QString::fromUtf8(f.caption)).arg(f.width)};
        m.text.insert(QLatin1String(f.name), v);
    }
    // Whether the packet carries the WeChat pair is judged by OpenID alone.
    m.hasWeChat = ds.FieldIndex(QStringLiteral("OpenID")) >= 0;
    m.remark = ds.FieldByName(QStringLiteral("M_Bz")).AsString().trimmed();
    const qint64 zt = whole("zt");
    if (zt != 0 && zt != 1)
        throw Refusal{1, Bad + QStringLiteral("zt 只能是0（增加）或1（修改）")};
    m.update = zt == 1;
    m.points = whole("M_Integral");
    m.uses = whole("M_Degree");
    // The balance may still hold more than two decimals here; checkOpening refuses that, and only
    // for an insert.
    m.balance = Currency::fromDouble(number("M_Money"));
    m.state = whole("M_State");
    m.birState = whole("BirState");
    const TField autoUp = ds.FieldByName(QStringLiteral("AutoUp"));
    // A null AutoUp reads as false.
    m.autoUp = !autoUp.IsNull() && autoUp.AsBoolean();
    m.subCards = subCardsOf(m.t("C_M_ID"));
    return m;
}

// What holds for every packet, before the store is asked.
void checkValues(const MemberPacket &m)
{
    if (m.t("M_id").isEmpty())
        throw Refusal{1, QStringLiteral("会员卡号不能为空")};
    if (m.t("M_Name").isEmpty())
        throw Refusal{1, QStringLiteral("会员姓名不能为空")};
    if (m.t("C_R_Name").isEmpty() && m.t("C_B_Name").isEmpty() && m.t("C_D_Name").isEmpty())
        throw Refusal{1, QStringLiteral("折扣、储值卡、计次卡至少要选择一种！")};
    if (m.state != 0 && m.state != 1)
        throw Refusal{1, Bad + QStringLiteral("会员状态只能是0或1")};
    if (m.birState != 0 && m.birState != 1)
        throw Refusal{1, Bad + QStringLiteral("生日类别只能是0或1")};
    // The month and day are tested inside a leap year, so a birthday on the 29th of February
    // passes.
    const QString birthday = m.t("M_Birthday");
    if (!birthday.isEmpty()
        && (birthday.size() != 5 || !QDate::fromString(QStringLiteral("2000-") + birthday, QStringLiteral("yyyy-MM-dd")).isValid()))
        throw Refusal{1, QStringLiteral("请输入正确的会员生日！")};
    if (!m.t("Add_Data").isEmpty() && !isDate(m.t("Add_Data")))
        throw Refusal{1, Bad + QStringLiteral("加入日期不正确")};
    if (!m.t("End_Data").isEmpty() && !isDate(m.t("End_Data")))
        throw Refusal{1, Bad + QStringLiteral("到期日期不正确")};
    // An update stops here, because update() never writes balance, points or uses, so their values
    // in the packet do not matter.
    if (m.update)
        return;
    if (m.points < 0 || m.uses < 0 || m.balance < Currency())
        throw Refusal{1, QStringLiteral("会员积分、卡内金额和可用次数不能为负数")};
    if (m.points > MaxPointsOrUses || m.uses > MaxPointsOrUses)
        throw Refusal{1, QStringLiteral("会员积分或可用次数超出范围")};
    // Every opening figure needs its own card type: a balance needs a stored-value card, uses need
    // a count card.
    if (m.balance != Currency() && m.t("C_B_Name").isEmpty())
        throw Refusal{1, QStringLiteral("没有选择储值卡，不能有卡内金额")};
    if (m.uses != 0 && m.t("C_D_Name").isEmpty())
        throw Refusal{1, QStringLiteral("没有选择计次卡，不能有可用次数")};
}

// Saves one checked packet. It keeps references to the context, its store and the packet, so it
// must not outlive the caller's frame, and run() is its single entry point.
class MemberSave
{
public:
    MemberSave(ServerContext &ctx, const MemberPacket &m) : m_ctx(ctx), m_s(ctx.store), m_m(m), m_id(m.t("M_id")) {}

    void run(std::optional<MemberPass::Columns> pass)
    {
        // Adding (the editors, or the import) and changing are rights apart.
        m_m.update ? requireRight(m_ctx, {Rights::M_Consume::ChangeMember, Rights::Member::Change})
                   : requireRight(m_ctx, {Rights::M_Consume::AddMember, Rights::Member::Add, Rights::Member::Import});
        // The same lookup tells whether the card exists (refusing an update of an unknown card or
        // an insert of a known one) and gives the stored hash the password rule below needs.
        const QList<QVariantList> row = m_s.rows(QStringLiteral("SELECT M_PassHash FROM Member WHERE M_id = ?"), {m_id});
        if (m_m.update && row.isEmpty())
            throw Refusal{1, QStringLiteral("会员卡号“%1”不存在").arg(m_id)};
        if (!m_m.update && !row.isEmpty())
            throw Refusal{1, QStringLiteral("会员卡号“%1”已经存在，请重新输入！").arg(m_id)};
        // The marker sent for a member who has no stored hash yet is a password like any other.
        if (!pass && (row.isEmpty() || row[0][0].toString().isEmpty()))
            pass = MemberPass::columnsFor(m_m.t("M_Pass"), false);
        // Every store check (references, opening figures) comes before the first write, so a
        // refusal leaves the member untouched.
        checkReferences();
        if (!m_m.update)
            checkOpening();
        if (m_m.update)
            update(pass);
        else
            insert(*pass);
        // Runs for both inserts and updates, so the packet's sub-card list always replaces the
        // stored one.
        replaceSubCards();
        LogWork(m_ctx, QStringLiteral("%1会员：%2 %3").arg(m_m.update ? QStringLiteral("修改") : QStringLiteral("增加"), m_id, m_m.t("M_Name")));
    }

private:
    bool exists(const QString &sql, const QVariantList &args) { return !m_s.rows(sql, args).isEmpty(); }

    // The column has the same name in the member row and in the card type's table, e.g. C_B_Name
    // is looked up in Bank_Card.C_B_Name; an empty name is not checked.
    void checkType(const char *column, const char *table, const char *caption)
    {
        const QString name = m_m.t(column);
        if (!name.isEmpty() && !exists(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(QLatin1String(table), QLatin1String(column)), {name}))
            throw Refusal{1, QStringLiteral("%1“%2”不存在").arg(QString::fromUtf8(caption), name)};
    }

    void checkReferences()
    {
        checkType("C_R_Name", "Rebate_Card", "折扣卡");
        checkType("C_B_Name", "Bank_Card", "储值卡");
        checkType("C_D_Name", "Degree_Card", "计次卡");
        // Only a new card number is compared with the sub cards; an update keeps the number it
        // already has.
        if (!m_m.update) {
            const QList<QVariantList> parent = m_s.rows(QStringLiteral("SELECT M_ID FROM Child_Member WHERE C_M_ID = ?"), {m_id});
            if (!parent.isEmpty())
                throw Refusal{1, QStringLiteral("卡号“%1”已经是会员“%2”的子卡").arg(m_id, parent[0][0].toString())};
        }
        // The credentials number must be unique among the other members; an empty one is never
        // compared.
        const QString credentials = m_m.t("M_Credentials");
        if (!credentials.isEmpty()
            && exists(QStringLiteral("SELECT 1 FROM Member WHERE M_Credentials = ? AND M_id <> ?"), {credentials, m_id}))
            throw Refusal{1, QStringLiteral("证件号码已经存在，请重新输入！")};
        checkIntroducer();
        // A sub card already held by this same member passes, because replaceSubCards deletes its
        // old rows before writing the new list.
        for (const QString &card : m_m.subCards) {
            if (card.compare(m_id, Qt::CaseInsensitive) == 0 || exists(QStringLiteral("SELECT 1 FROM Member WHERE M_id = ?"), {card}))
                throw Refusal{1, QStringLiteral("子卡号“%1”是会员卡号，不能作为子卡").arg(card)};
            const QList<QVariantList> holder =
                m_s.rows(QStringLiteral("SELECT M_ID FROM Child_Member WHERE C_M_ID = ? AND M_ID <> ?"), {card, m_id});
            if (!holder.isEmpty())
                throw Refusal{1, QStringLiteral("子卡号“%1”已经是会员“%2”的子卡").arg(card, holder[0][0].toString())};
        }
    }

    // A new member's opening balance, uses and points (OpeningFigures): within max_topup and
    // to the cent, and the rights a figure other than the card type's own needs.
    void checkOpening()
    {
        // raw() counts ten-thousandths of a yuan, so whole cents are multiples of 100: 12.345 is
        // raw 123450, remainder 50, refused.
        const Currency most = m_ctx.limits.amounts.topUp;
        if (m_m.balance.raw() % 100 != 0)
            throw Refusal{1, QStringLiteral("卡内金额最多两位小数")};
        if (m_m.balance > most)
            throw Refusal{1, QStringLiteral("卡内金额不能大于%1元").arg(TextFormat::money2(most))};
        // The terms come from the chosen card types: the factor from Bank_Card.C_Percent, and the
        // package price and uses per package from Degree_Card when the count card is found
        // (otherwise the Terms defaults stay).
        OpeningFigures::Terms terms;
        terms.factor = Currency::fromDouble(
            m_s.scalar(QStringLiteral("SELECT C_Percent FROM Bank_Card WHERE C_B_Name = ?"), {m_m.t("C_B_Name")}).toDouble()).raw();
        const QList<QVariantList> type = m_s.rows(
            QStringLiteral("SELECT C_Expenditure, C_Degree FROM Degree_Card WHERE C_D_Name = ?"), {m_m.t("C_D_Name")});
        if (!type.isEmpty()) {
            terms.packagePrice = Currency::fromDouble(type[0][0].toDouble()).raw();
            terms.usesPerPackage = type[0][1].toLongLong();
        }
        // Each flag is required on its own, so the operator must hold every right returned, not
        // just one of them.
        for (const Rights::Flag &flag : OpeningFigures::rightsNeeded(m_m.balance.raw(), m_m.uses, m_m.points, terms, most.raw()))
            requireRight(m_ctx, {flag});
    }

    // The introducer is another member, and not one this member introduced (directly or
    // further down), which would make the introducer tree a loop.
    void checkIntroducer()
    {
        const QString intro = m_m.t("M_Introducer");
        if (intro.isEmpty())
            return;
        // Compared without case, as card numbers are elsewhere.
        if (intro.compare(m_id, Qt::CaseInsensitive) == 0)
            throw Refusal{1, QStringLiteral("介绍人不能是会员自己")};
        if (!exists(QStringLiteral("SELECT 1 FROM Member WHERE M_id = ?"), {intro}))
            throw Refusal{1, QStringLiteral("介绍人“%1”不存在").arg(intro)};
        // The query walks upward from the proposed introducer through each introducer's
        // introducer. If A introduced B and B introduced C, editing A with introducer C walks C,
        // B, A, finds A and refuses. UNION drops rows already seen, so the walk ends even if the
        // stored data already loops.
        if (m_m.update
            && exists(QStringLiteral("WITH RECURSIVE up(id) AS (SELECT ? UNION SELECT m.M_Introducer FROM Member m JOIN up ON m.M_id = up.id "
                                     "WHERE m.M_Introducer <> '') SELECT 1 FROM up WHERE id = ? COLLATE NOCASE"),
                      {intro, m_id}))
            throw Refusal{1, QStringLiteral("介绍人“%1”是由该会员介绍的，不能互为介绍人").arg(intro)};
    }

    // The columns both an insert and an update write, in this order.
    QStringList commonColumns() const
    {
        // Column i here is bound to value i of commonValues(), so both lists must change together.
        return {QStringLiteral("Use_ID"),   QStringLiteral("M_Name"),     QStringLiteral("M_Shorthand"), QStringLiteral("Add_Data"),
                QStringLiteral("C_R_Name"), QStringLiteral("C_B_Name"),   QStringLiteral("C_D_Name"),    QStringLiteral("M_Tel"),
                QStringLiteral("M_Address"), QStringLiteral("M_Credentials"), QStringLiteral("M_State"), QStringLiteral("M_Bz"),
                QStringLiteral("M_Sex"),    QStringLiteral("M_Birthday"), QStringLiteral("BirState"),    QStringLiteral("End_Data"),
                QStringLiteral("AutoUp"),   QStringLiteral("U_Name"),     QStringLiteral("M_Introducer"), QStringLiteral("C_Name"),
                QStringLiteral("ygmc")};
    }
    QVariantList commonValues() const
    {
        const QString &op = m_ctx.operatorName;
        // An empty joining date becomes today's date in the same yyyy-MM-dd form isDate accepts.
        const QString addData = m_m.t("Add_Data").isEmpty() ? QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) : m_m.t("Add_Data");
        // U_Name is the operator signed on, not the packet's U_Name; M_Shorthand is made from the
        // name; AutoUp is stored as 1 or 0.
        return {m_m.t("Use_ID"),   m_m.t("M_Name"),     Shorthand::of(m_m.t("M_Name")), addData,
                m_m.t("C_R_Name"), m_m.t("C_B_Name"),   m_m.t("C_D_Name"),  m_m.t("M_Tel"),
                m_m.t("M_Address"), m_m.t("M_Credentials"), m_m.state,     m_m.remark,
                m_m.t("M_Sex"),    m_m.t("M_Birthday"), m_m.birState,      m_m.t("End_Data"),
                m_m.autoUp ? 1 : 0, op,                 m_m.t("M_Introducer"), m_m.t("C_Name"),
                m_m.t("ygmc")};
    }

    void insert(const MemberPass::Columns &pass)
    {
        QStringList columns = commonColumns();
        QVariantList values = commonValues();
        columns << QStringLiteral("M_id") << QStringLiteral("M_Integral") << QStringLiteral("M_Money") << QStringLiteral("M_Degree")
                << QStringLiteral("M_Pass") << QStringLiteral("M_PassHash") << QStringLiteral("OpenID") << QStringLiteral("NickName");
        // The balance is bound as a double, as the other money columns are.
        values << m_id << m_m.points << m_m.balance.toDouble() << m_m.uses << pass.pass << pass.hash << m_m.t("OpenID") << m_m.t("NickName");
        m_s.exec(QStringLiteral("INSERT INTO Member (%1) VALUES (%2)")
                     .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u',')), values);
        openingTopUps();
    }

    void update(const std::optional<MemberPass::Columns> &pass)
    {
        QStringList columns = commonColumns();
        QVariantList values = commonValues();
        // A password is written only when columns were produced for it; otherwise the stored
        // password and hash stay as they are.
        if (pass) {
            columns << QStringLiteral("M_Pass") << QStringLiteral("M_PassHash");
            values << pass->pass << pass->hash;
        }
        if (m_m.hasWeChat) {
            columns << QStringLiteral("OpenID") << QStringLiteral("NickName");
            values << m_m.t("OpenID") << m_m.t("NickName");
        }
        for (QString &c : columns)
            c += QStringLiteral(" = ?");
        // The card number is bound last, to the WHERE placeholder after all the SET ones.
        values << m_id;
        m_s.exec(QStringLiteral("UPDATE Member SET %1 WHERE M_id = ?").arg(columns.join(u',')), values);
    }

    // The opening balance and uses of a new member, as the top-up records list them.
    void openingTopUps()
    {
        const QString now = TextFormat::dateTimeText(QDateTime::currentDateTime());
        const QString &op = m_ctx.operatorName;
        const QString sql = QStringLiteral("INSERT INTO M_Money (M_id, Money_State, M_Money, Preferential_Money, M_Degree, Money_Bz, "
                                           "Money_DateTime, U_Name, C_Name, Integral) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, 0)");
        // Money_State 1 records the opening balance and 2 the opening uses; a figure of 0 writes
        // no row.
        if (m_m.balance > Currency())
            m_s.exec(sql, {m_id, 1, m_m.balance.toDouble(), 0, QStringLiteral("开卡存入"), now, op, m_m.t("C_Name")});
        if (m_m.uses > 0)
            m_s.exec(sql, {m_id, 2, 0.0, m_m.uses, QStringLiteral("开卡存入"), now, op, m_m.t("C_Name")});
    }

    void replaceSubCards()
    {
        // Deleting first means an empty list removes all of the member's sub cards.
        m_s.exec(QStringLiteral("DELETE FROM Child_Member WHERE M_ID = ?"), {m_id});
        for (const QString &card : m_m.subCards)
            m_s.exec(QStringLiteral("INSERT INTO Child_Member (C_M_ID, M_ID) VALUES (?, ?)"), {card, m_id});
    }

    ServerContext &m_ctx;
    Store &m_s;
    const MemberPacket &m_m;
    QString m_id;
};

QCborValue updateMemberPC(ServerContext &ctx, MethodArgs<MethodList::Update_Member_PC> &p)
{
    const QByteArray packet = arg<"Hyxx">(p);
    try {
        // read() and checkValues() do not touch the store, so a malformed or invalid packet is
        // refused here before any statement runs.
        const MemberPacket m = read(packet);
        checkValues(m);
        // Hashing is slow: done before the first statement opens the write transaction.
        const std::optional<MemberPass::Columns> pass = MemberPass::columnsFor(m.t("M_Pass"), true);
        return withResultStr(p, [&] { MemberSave(ctx, m).run(pass); });
    } catch (const Refusal &r) {
        setArg<"Result_Str">(p, r.detail);
        return r.result;
    }
}

// Followers per page in Select_wxSelectUser.
constexpr int WxPageRows = 20;

bool isOpenId(const QString &id)
{
    // Letters, digits, '-' and '_' only, 1 to 50 characters; anything else refuses the whole
    // import.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,50}$"));
    return valid.match(id).hasMatch();
}

struct WxUser
{
    QString openId, nickName, address;
};

// Every row is checked before anything is written, so a bad row anywhere refuses the whole file.
// Row numbers in refusals count from 1, and `seen` keeps the row where an OpenID first appeared,
// compared without case, for the duplicate message.
QList<WxUser> readWxUsers(const QByteArray &bytes)
{
    TClientDataSet ds;
    try {
        ds.SetData(bytes);
    } catch (const DataSetError &e) {
        throw Refusal{1, QStringLiteral("微信关注者资料不正确：") + e.message()};
    }
    if (ds.FieldIndex(QStringLiteral("OpenID")) < 0 || ds.FieldIndex(QStringLiteral("NickName")) < 0)
        throw Refusal{1, QStringLiteral("微信关注者资料不正确：缺少字段“OpenID”或“NickName”")};
    if (ds.RecordCount() == 0)
        throw Refusal{1, QStringLiteral("没有要导入的微信关注者")};
    // Address is optional; without the column every address is empty.
    const bool hasAddress = ds.FieldIndex(QStringLiteral("Address")) >= 0;
    QList<WxUser> out;
    QHash<QString, int> seen;
    int row = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ++row;
        WxUser u{ds.FieldByName(QStringLiteral("OpenID")).AsString().trimmed(),
                 ds.FieldByName(QStringLiteral("NickName")).AsString().trimmed(),
                 hasAddress ? ds.FieldByName(QStringLiteral("Address")).AsString().trimmed() : QString()};
        if (!isOpenId(u.openId))
            throw Refusal{1, QStringLiteral("第%1个关注者的OpenID“%2”不正确（只能是50个以内的字母、数字、-和_）").arg(row).arg(u.openId)};
        if (const auto first = seen.constFind(u.openId.toLower()); first != seen.cend())
            throw Refusal{1, QStringLiteral("第%1个关注者的OpenID“%2”与第%3个重复").arg(row).arg(u.openId).arg(*first)};
        if (Gbk::width(u.nickName) > 50)
            throw Refusal{1, QStringLiteral("第%1个关注者的微信昵称超过50个字节").arg(row)};
        if (Gbk::width(u.address) > 100)
            throw Refusal{1, QStringLiteral("第%1个关注者的地址超过100个字节").arg(row)};
        seen.insert(u.openId.toLower(), row);
        out << u;
    }
    return out;
}

QCborValue importWxUser(ServerContext &ctx, MethodArgs<MethodList::Import_WxUser> &p)
{
    try {
        // The file is read and checked outside withResultStr, so a refusal here comes before any
        // write.
        const QList<WxUser> users = readWxUsers(arg<"v0">(p));
        return withResultStr(p, [&] {
            // All rows of one import share the same Import_Time.
            const QString now = TextFormat::dateTimeText(QDateTime::currentDateTime());
            const QStringList columns{QStringLiteral("OpenID"), QStringLiteral("NickName"), QStringLiteral("Address"),
                                      QStringLiteral("Import_Time")};
            for (const WxUser &u : users)
                ctx.store.replaceRow(QStringLiteral("Wx_User"), columns, {u.openId, u.nickName, u.address, now});
            LogWork(ctx, QStringLiteral("导入微信关注者：%1人").arg(users.size()));
        });
    } catch (const Refusal &r) {
        setArg<"Result_Str">(p, r.detail);
        return r.result;
    }
}

// Makes a LIKE pattern that matches the text literally. The backslash is escaped first; done
// later, it would double the escapes added for '%' and '_'. "a_b" becomes "%a\_b%".
QString likeContaining(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// One page of the followers found, as a packet; refused when none was ever imported, and
// when the pages have run out.
QCborValue wxPage(Store &store, const QString &text, qint64 page)
{
    if (store.rows(QStringLiteral("SELECT 1 FROM Wx_User LIMIT 1")).isEmpty())
        throw Refusal{1, QStringLiteral("服务器还没有微信公众号的关注者资料，请先在会员信息的“其它”菜单中导入微信关注者")};
    // Ordering by NickName, then OpenID, gives a fixed order, so page 2 is always rows 41 to 60 of
    // the same list.
    const QList<QVariantList> found = store.rows(
        QStringLiteral("SELECT OpenID, NickName, Address FROM Wx_User WHERE NickName LIKE ? ESCAPE '\\' OR OpenID = ? "
                       "ORDER BY NickName, OpenID LIMIT ? OFFSET ?"),
        {likeContaining(text), text, WxPageRows, page * WxPageRows});
    // A first page with no match is answered as an empty packet; only a later page that is empty
    // is refused.
    if (found.isEmpty() && page > 0)
        throw Refusal{1, QStringLiteral("没有更多符合条件的微信好友了")};
    // The packet's field widths match the limits readWxUsers enforces.
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("OpenID"), FieldType::String, 50);
    ds.AddFieldDef(QStringLiteral("NickName"), FieldType::String, 50);
    ds.AddFieldDef(QStringLiteral("Address"), FieldType::String, 100);
    ds.CreateDataSet();
    for (const QVariantList &r : found) {
        ds.Append();
        for (int i = 0; i < 3; ++i)
            ds.Fields(i).SetAsString(r[i].toString());
        ds.Post();
    }
    return RpcValue::fromPacket(ds.Data());
}

QCborValue selectWxSelectUser(ServerContext &ctx, MethodArgs<MethodList::Select_wxSelectUser> &p)
{
    const QString text = arg<"str">(p).trimmed();
    const qint64 page = arg<"wxSelect">(p);
    try {
        if (text.isEmpty())
            throw Refusal{1, QStringLiteral("查询条件不能为空，请重新输入！")};
        // The bound keeps page * WxPageRows within int, since the offset is computed from it.
        if (page < 0 || page > std::numeric_limits<int>::max() / WxPageRows)
            throw Refusal{1, QStringLiteral("页号不正确")};
        return withResultStr(p, [&] { setArg<"v0">(p, wxPage(ctx.store, text, page)); });
    } catch (const Refusal &r) {
        setArg<"Result_Str">(p, r.detail);
        return r.result;
    }
}

} // namespace

void registerMemberMethods(MethodTable &t)
{
    // The member editor, opened from the cashier or the member list, and the import.
    t.add<MethodList::Update_Member_PC>(
        MethodWork::Change,
        MethodRight::anyOf({Rights::M_Consume::AddMember, Rights::M_Consume::ChangeMember, Rights::Member::Add,
                            Rights::Member::Change, Rights::Member::Import}),
        updateMemberPC);
    // Searching the followers needs only a signed-on operator, as it changes nothing.
    t.add<MethodList::Select_wxSelectUser>(MethodWork::Read, MethodRight::signedOn(), selectWxSelectUser);
    // The WeChat followers, imported from the member list beside the members.
    t.add<MethodList::Import_WxUser>(MethodWork::Change, MethodRight::anyOf({Rights::Member::Import}), importWxUser);
}
