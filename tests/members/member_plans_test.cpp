// The member windows' queries, as the server runs them, find their rows through indexes: a
// text of three characters or more through the members' search index, a member's records
// through the card number, a period through the time. None reads a whole table that grows
// with the shop. (A query by figures alone, a balance or a birthday, reads every member by
// nature, as does the list without a search text.)

#include "../support/QueryPlan.h"

#include "members/logic/MemberChanges.h"
#include "members/logic/MemberFigures.h"
#include "members/logic/MemberList.h"
#include "members/logic/MemberQuery.h"
#include "members/logic/MemberRecord.h"
#include "members/logic/MemberSearch.h"
#include "members/logic/TopUp.h"

TEST(MemberQueryPlans, TheMemberWindowsReadThroughIndexes)
{
    PlanStore plans;
    Store &store = *plans.store;
    const QString card = QStringLiteral("0001234"), part = QStringLiteral("张三丰");
    MemberQueryConditions byCard, byTexts;
    byCard.cardNo = QStringLiteral("1234");
    byTexts.name = part;
    byTexts.tel = QStringLiteral("1380013");
    byTexts.female = true;
    MemberQueryConditions byAddress;
    byAddress.address = QStringLiteral("幸福路");
    byAddress.remarks = QStringLiteral("100%");
    const QDate from(2024, 5, 1), to(2024, 5, 31);
    ExpectNoScanOfGrowingTables(
        store, {HyglSearchSQL(HyglBaseSQL(), part, false), HyglSearchSQL(HyglBaseSQL(), QStringLiteral("13800"), true),
                HyglMembersSQL(HyglBaseSQL(), {card, QStringLiteral("0001235")}, false), HyglBillsSQL(card),
                HyglTopUpsSQL(card), HyglTransfersSQL(card), MemberFiguresSQL(card), MemberQuerySQL(HyglBaseSQL(), byCard),
                MemberQuerySQL(HyglBaseSQL(), byTexts), MemberQuerySQL(HyglBaseSQL(), byAddress), TreeSearchSQL(part),
                PickerSearchSQL(QStringLiteral("select M_id,M_Name from Member"), part), TransferTargetsSQL(part, card),
                IntroducerSQL(part, card), TopUpSearchSQL(part), TopUpHistorySQL(card),
                TopUpRecordsSQL({QString(), from, to, 0, QString()}), TopUpRecordsSQL({part, from, to, 1, QStringLiteral("总店")})});
}
