#include "members/logic/MemberList.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/pCCU.h"
#include "members/logic/ReportParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"
#include "rules/Names.h"

#include <QScopeGuard>

#include <algorithm>
#include <vector>

namespace {

const QString NewestFirst = QStringLiteral(" order by Add_Data desc");

QString stateAndOrder(bool showDisabled)
{
    return (showDisabled ? QString() : QStringLiteral(" and M_State=0")) + NewestFirst;
}

QString contains(const QString &column, const QString &text)
{
    return column + QStringLiteral(" like ") + QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
}

// Card numbers are compared as the server compares them, whatever their case.
QString cardKey(const QString &cardNo) { return cardNo.trimmed().toCaseFolded(); }

} // namespace

bool IsWalkInMember(const QString &mId) { return mId.trimmed() == QStringView(Names::WalkInMember); }

QString HyglBaseSQL()
{
    return QStringLiteral(
        "select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,M_Money,M_Consume,"
        "M_Degree,M_Pass,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,M_Tel,M_Credentials,M_Address,M_Bz,"
        "C_Name,ygmc,OpenID,NickName from Member where 0=0");
}

QString HyglSearchSQL(const QString &base, const QString &text, bool showDisabled)
{
    QString sql = base;
    if (!text.trimmed().isEmpty())
        sql += QStringLiteral(" and (%1 or %2 or %3 or %4)")
                   .arg(contains(QStringLiteral("M_id"), text), contains(QStringLiteral("M_Name"), text),
                        contains(QStringLiteral("M_Shorthand"), text), contains(QStringLiteral("M_Tel"), text));
    return sql + stateAndOrder(showDisabled);
}

QString HyglMembersSQL(const QString &base, const QStringList &ids, bool showDisabled)
{
    QStringList quoted;
    quoted.reserve(ids.size());
    for (const QString &id : ids)
        quoted << QuotedStr(id);
    return base + QStringLiteral(" and M_ID in (%1)").arg(quoted.join(QLatin1Char(','))) + stateAndOrder(showDisabled);
}

bool SelectMemberList(const QString &sql, TClientDataSet &cds, QString *failure)
{
    // The server's engine would carry every whole row through its sort; here the rows are
    // ordered in their columns, by the join date alone, compared as the server compares it
    // (its column's collation: ASCII letters case aside) with the rows of one date in the
    // order the server read them, which is the order its sort keeps them in.
    const bool here = sql.endsWith(NewestFirst, Qt::CaseInsensitive);
    const QString text = here ? sql.chopped(NewestFirst.size()) : sql;
    const QString date = QStringLiteral("Add_Data");
    cds.SetLoadOrder(here ? date : QString(), date, true);
    const auto forLaterResults = qScopeGuard([&cds] { cds.SetLoadOrder(QString()); });
    const ReportCalls whole;   // a whole shop's list may take as long as a report
    return failure ? Select_SQL(text, cds, *failure) : Select_SQL(text, cds);
}

QString HyglBillsSQL(const QString &mId)
{
    return QStringLiteral("select Consume_id,Date_Time,M_id,Consume_Money,U_Name,R_Integral,R_Money,Cash,Reserve,"
                          "Credit_Card,Debt,Integral,Consume_BZ,Consume_Degree from M_Consume where M_id=%1 and del_zt=0 "
                          "order by Date_Time desc")
        .arg(QuotedStr(mId));
}

QString HyglTopUpsSQL(const QString &mId)
{
    return QStringLiteral("select id,Money_State,Money_Bz,Money_DateTime,M_Money,Preferential_Money,M_Degree from M_Money "
                          "where M_id=%1 order by Money_DateTime desc")
        .arg(QuotedStr(mId));
}

QString HyglTransfersSQL(const QString &mId)
{
    return QStringLiteral("select id,Transfer_DateTime,case when Transfer_Money<0 then '转出' else '转入' end as Transfer_Kind,"
                          "Transfer_Money,Other_M_id,U_Name,Transfer_Bz from M_Transfer where M_id=%1 "
                          "order by Transfer_DateTime desc,id desc")
        .arg(QuotedStr(mId));
}

QString HyglSubCardsSQL(const QString &mId)
{
    return QStringLiteral("select C_M_ID from Child_Member where M_ID=%1").arg(QuotedStr(mId));
}

QString IntroducerRecordsSQL()
{
    return QStringLiteral("select M_id,M_Name,M_Introducer from Member where M_State=0");
}

QString TreeSearchSQL(const QString &text)
{
    QString sql = QStringLiteral("select m_id,m_name from Member");
    if (!text.trimmed().isEmpty())
        sql += QStringLiteral(" where %1 or %2 or %3")
                   .arg(contains(QStringLiteral("M_id"), text), contains(QStringLiteral("M_Name"), text),
                        contains(QStringLiteral("M_Shorthand"), text));
    return sql;
}

QList<TTree_NodeDate> IntroducerRecords(const TClientDataSet &records)
{
    QList<TTree_NodeDate> out;
    if (!records.Active())
        return out;
    const int id = records.FieldIndex(QStringLiteral("M_id")), name = records.FieldIndex(QStringLiteral("M_Name")),
              intro = records.FieldIndex(QStringLiteral("M_Introducer"));
    out.reserve(records.RecordCount());
    for (int r = 0; r < records.RecordCount(); ++r)
        out.append({records.TextAt(r, id), records.TextAt(r, name), records.TextAt(r, intro)});
    return out;
}

QString TreeNodeText(const QString &name, const QString &cardNo) { return name + u'(' + cardNo + u')'; }

// --- introducer tree ---

int IntroducerTree::add(int parent, const TTree_NodeDate &data, const QString &key)
{
    const int i = int(m_nodes.size());
    m_nodes.append({data, parent, {}});
    if (parent >= 0)
        m_nodes[parent].children.append(i);
    m_byCard.emplace(key, i);
    return i;
}

IntroducerTree IntroducerTree::build(const QList<TTree_NodeDate> &MyRs)
{
    IntroducerTree t;
    const qsizetype n = MyRs.size();
    t.m_nodes.reserve(n + 1);
    t.m_byCard.reserve(size_t(n) + 1);
    t.add(-1, {QString(), MemberListText::TreeRoot, QString()}, QString());

    // Each record's card and introducer as compared, and who introduced whom, in the
    // records' order.
    std::vector<QString> card(static_cast<size_t>(n)), introducer(static_cast<size_t>(n));
    std::unordered_map<QString, std::vector<int>> introduced;
    std::unordered_map<QString, int> record;
    record.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        card[r] = cardKey(MyRs[r].Hykh);
        introducer[r] = cardKey(MyRs[r].F_Hykh);
        introduced[introducer[r]].push_back(r);
        record.emplace(card[r], r);
    }
    auto shown = [&t](const QString &key) { return t.m_byCard.count(key) > 0; };
    // Fills below node `at` the members its member introduced, through an explicit stack (a
    // chain of introducers may be long), depth first in the records' order; a member already
    // in the tree is not added again.
    auto fill = [&](int at, const QString &atKey) {
        std::vector<std::pair<int, QString>> pending{{at, atKey}};
        while (!pending.empty()) {
            const auto [node, key] = pending.back();
            pending.pop_back();
            const auto found = introduced.find(key);
            if (found == introduced.end())
                continue;
            std::vector<std::pair<int, QString>> added;
            for (int r : found->second) {
                if (!shown(card[r]))
                    added.emplace_back(t.add(node, MyRs[r], card[r]), card[r]);
            }
            pending.insert(pending.end(), added.rbegin(), added.rend());
        }
    };
    fill(0, QString());

    // Members still outside: those whose introducers lead into a loop among the records
    // (and the members below them). Each loop hangs below the root by its first member in
    // the records; a member whose chain of introducers leaves the records is not shown.
    std::vector<char> leaves(size_t(n), 0), onPath(size_t(n), 0);   // chains known to leave the records
    for (int r = 0; r < n; ++r) {
        std::vector<int> path;
        int at = r;
        while (at >= 0 && !shown(card[at]) && !leaves[at] && !onPath[at]) {
            path.push_back(at);
            onPath[at] = 1;
            const auto next = record.find(introducer[at]);
            at = next == record.end() ? -1 : next->second;
        }
        for (int p : path)
            onPath[p] = 0;
        if (at < 0 || leaves[at]) {
            for (int p : path)
                leaves[p] = 1;
            continue;
        }
        const auto start = std::find(path.cbegin(), path.cend(), at);
        if (start == path.cend())
            continue;   // in the tree already, or reached from it
        const int first = *std::min_element(start, path.cend());
        fill(t.add(0, MyRs[first], card[first]), card[first]);
    }
    return t;
}

QString IntroducerTree::text(int i) const
{
    const Node &n = m_nodes.at(i);
    return i == 0 ? n.data.Hyxm : TreeNodeText(n.data.Hyxm, n.data.Hykh);
}

QStringList IntroducerTree::below(int i) const
{
    QStringList out;
    QList<int> pending;
    for (auto it = m_nodes.at(i).children.crbegin(); it != m_nodes.at(i).children.crend(); ++it)
        pending.append(*it);
    while (!pending.isEmpty()) {
        const int n = pending.takeLast();
        out << m_nodes.at(n).data.Hykh;
        const QList<int> &c = m_nodes.at(n).children;
        for (auto it = c.crbegin(); it != c.crend(); ++it)
            pending.append(*it);
    }
    return out;
}

int IntroducerTree::find(const QString &cardNo) const
{
    const auto it = m_byCard.find(cardKey(cardNo));
    return it == m_byCard.end() ? -1 : it->second;
}

// --- delete ---

QString DeleteMemberRefusalText(int result)
{
    switch (result) {
    case -1: return QStringLiteral("会员卡号不能为空！");
    case -2: return MemberListText::NoDelete;
    case -3: return QStringLiteral("该会员不存在！");
    case -4: return QStringLiteral("该会员还有余额、积分或剩余次数，不能删除！");
    case -5: return QStringLiteral("该会员已有消费、交费或积分记录，不能删除！");
    case -6: return QStringLiteral("没有删除会员的权限！");
    default: return QString();
    }
}

bool DeleteMemberByID(const QString &mId, const QString &name, const QString &czy)
{
    const CallOutcome done = CodedCall([&](TServerMethods1Client &s) { return s.DeleteMemberByID(mId, name, czy); },
                                       DeleteMemberRefusalText);
    if (!done)
        return false;
    QString failure;
    if (!RemoveMemberPhotoFile(mId, &failure))
        Msg::ShowMessage(GatewayText::LocalPrefix + failure);
    return true;
}

ReportTemplate MemberListTemplate()
{
    using ReportParts::band;
    using ReportParts::text;
    ReportTemplate t;
    // Fourteen columns fit across an A4 page on its side.
    t.page.width = 297;
    t.page.height = 210;
    t.page.margins = QMarginsF(10, 10, 10, 10);
    t.fontSize = 8;
    struct Column
    {
        const char *title;
        const char *field;   // with ":pattern" for an amount
        double width;
        bool number;
    };
    constexpr double Inset = 0.8;
    const Column columns[] = {
        {"会员卡号", "M_id", 20, false},         {"会员姓名", "M_Name", 18, false},
        {"性别", "M_Sex", 9, false},             {"加入日期", "Add_Data", 20, false},
        {"出生日期", "M_Birthday", 13, false},   {"折扣卡类型", "C_R_Name", 18, false},
        {"储值卡类型", "C_B_Name", 18, false},   {"计次卡类型", "C_D_Name", 18, false},
        {"累计消费", "M_Consume:0.00", 20, true}, {"卡内余额", "M_Money:0.00", 20, true},
        {"会员积分", "M_Integral", 16, true},    {"剩余次数", "M_Degree", 13, true},
        {"联系电话", "M_Tel", 26, false},        {"备注信息", "M_Bz", 48, false},
    };
    QList<ReportObject> titles, cells;
    double x = 0;
    for (const Column &c : columns) {
        const QString field = QString::fromLatin1(c.field);
        const QString name = field.section(u':', 0, 0), pattern = field.section(u':', 1);
        // Each box is a frame with its text set in from the lines, so that neighbours stay apart.
        titles << text(QString(), x, 16, c.width, 6, ReportObject::HAlign::Left, true)
               << text(QString::fromUtf8(c.title), x + Inset, 16, c.width - 2 * Inset, 6);
        const QString cell = pattern.isEmpty() ? QStringLiteral("[%1.%2]").arg(MemberListDataSet, name)
                                               : QStringLiteral("[%1.%2:%3]").arg(MemberListDataSet, name, pattern);
        cells << text(QString(), x, 0, c.width, 5, ReportObject::HAlign::Left, true)
              << text(cell, x + Inset, 0, c.width - 2 * Inset, 5, c.number ? ReportObject::HAlign::Right : ReportObject::HAlign::Left);
        x += c.width;
    }
    QList<ReportObject> head{
        text(MemberListText::Caption, 0, 0, x, 8, ReportObject::HAlign::Center),
        text(QStringLiteral("打印时间：[DATE] [TIME]"), 0, 10, 90),
    };
    head.first().fontSize = 14;
    head.first().bold = true;
    head += titles;
    // A long list keeps its caption and column titles on every page.
    t.bands = {
        band(ReportBand::Kind::PageHeader, 22, head),
        band(ReportBand::Kind::MasterData, 5, cells, MemberListDataSet),
        band(ReportBand::Kind::Summary, 8, {
            text(QStringLiteral("记录数：[COUNT(%1)]").arg(MemberListDataSet), 0, 1, 60),
            text(QStringLiteral("消费合计：[SUM(%1.M_Consume):0.00]").arg(MemberListDataSet), 60, 1, 60),
            text(QStringLiteral("积分合计：[SUM(%1.M_Integral)]").arg(MemberListDataSet), 120, 1, 60),
        }),
    };
    return t;
}
