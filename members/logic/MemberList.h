#pragma once
// The member list (TFhygl): the SQL texts of its list, search and detail tabs, the introducer
// tree, the checks in front of its actions and the deletion of a member.

#include "platform/report/ReportTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <unordered_map>

namespace MemberListText {
inline const QString Caption = QStringLiteral("会员基本信息");
inline const QString TreeRoot = QStringLiteral("所有会员");
inline const QString SystemHint = QStringLiteral("系统提示");
inline const QString NoEdit = QStringLiteral("该会员是系统默认的会员，不能修改！");
inline const QString NoDelete = QStringLiteral("该会员是系统默认的会员，不能删除！");
inline const QString NoCardChange = QStringLiteral("该会员是系统默认的会员，不能换卡！");
inline const QString NoTopUp = QStringLiteral("该会员没有使用储值卡或计次卡，不能交费");
inline const QString NoTransfer = QStringLiteral("该会员没有使用储值卡，不能转帐！");
inline const QString ConfirmDelete = QStringLiteral("是否要删除该会员信息?删除后数据将不能恢复");
}

// The card number of the built-in walk-in member.
bool IsWalkInMember(const QString &mId);

// T_SQL_Str: the list's columns of every member, "where 0=0" for the searches to extend.
QString HyglBaseSQL();
// The list search: members whose card number, name, shorthand or phone contain the text (as
// typed; no condition when it is blank after trimming), only usable ones unless showDisabled,
// newest first.
QString HyglSearchSQL(const QString &base, const QString &text, bool showDisabled);
// The members of a tree node's subtree (card numbers), on the same terms.
QString HyglMembersSQL(const QString &base, const QStringList &ids, bool showDisabled);

class TClientDataSet;
// Reads a list text (HyglSearchSQL, HyglMembersSQL) into cds in the order the text asks for,
// newest first, as the till orders a shop's every member faster than the server; any other
// text as it comes. The call may take as long as a report. False when it failed: the failure
// has been shown, or put in *failure when that is given.
bool SelectMemberList(const QString &sql, TClientDataSet &cds, QString *failure = nullptr);

// The detail tabs of member mId: live bills, top-ups and transfers (each with the change of
// the member's balance and the card on the other side), newest first; the sub-card numbers.
QString HyglBillsSQL(const QString &mId);
QString HyglTopUpsSQL(const QString &mId);
QString HyglTransfersSQL(const QString &mId);
QString HyglSubCardsSQL(const QString &mId);

// The introducer tree's records: every usable member's card number, name and introducer.
QString IntroducerRecordsSQL();
// The tree search: card number and name of members whose card number, name or shorthand
// contain the text (every member when it is blank).
QString TreeSearchSQL(const QString &text);

struct TTree_NodeDate
{
    QString Hykh;     // card number
    QString Hyxm;     // name
    QString F_Hykh;   // the introducer's card number
};

// The records of IntroducerRecordsSQL as read into a dataset (none when it is not open).
QList<TTree_NodeDate> IntroducerRecords(const TClientDataSet &records);

// name + "(" + card number + ")"
QString TreeNodeText(const QString &name, const QString &cardNo);

// The introducer tree: node 0 is the root "所有会员"; below it the members without an
// introducer, each with the members he introduced below him, and so on. A member whose
// introducer is not among the records is left out. Introducers that go round in a loop would
// keep no member of the loop under the root: each such loop hangs below the root by its first
// member in the records, and the building stops at a member already in the tree, so every
// member is shown at most once and building always ends.
class IntroducerTree
{
public:
    struct Node
    {
        TTree_NodeDate data;
        int parent = -1;
        QList<int> children;
    };

    static IntroducerTree build(const QList<TTree_NodeDate> &MyRs);

    int size() const { return int(m_nodes.size()); }
    const Node &node(int i) const { return m_nodes.at(i); }
    QString text(int i) const;
    // The card numbers of every node below node i, depth first (a child, then its own
    // subtree, then the next child); node i itself not included.
    QStringList below(int i) const;
    // The node of a card number; -1 when the member is not in the tree.
    int find(const QString &cardNo) const;

private:
    int add(int parent, const TTree_NodeDate &data, const QString &key);
    QList<Node> m_nodes;
    std::unordered_map<QString, int> m_byCard;   // far quicker than QHash for a shop's every member
};

// Deletes member mId (named `name`) through the server, as operator `czy`; a refusal has been
// shown. On success the member's photo file in "Picture" goes with him. True when deleted.
bool DeleteMemberByID(const QString &mId, const QString &name, const QString &czy);
// The text a refusal of DeleteMemberByID shows after "服务器返回提示！"; empty when unknown.
QString DeleteMemberRefusalText(int result);

// The printed member list ("打印"): a line per member of the list on the dataset
// MemberListDataSet, with the count, the consumption and the points added up at its end.
inline const QString MemberListDataSet = QStringLiteral("CDS_Hyxx");
ReportTemplate MemberListTemplate();
