/*
 * Runs the top-up dialog modally. A non-blank mId is looked up and shown first, and a failed
 * query, an unknown card or a member ShowMember refuses returns false without showing the dialog.
 * Otherwise the result is true only on acceptance.
 */
#include "members/ui/MemberDialogs.h"

#include "members/logic/TopUp.h"
#include "members/ui/TF_M_Money.h"
#include "platform/msg/Msg.h"

bool OpenTopUp(QWidget *parent, const QString &mId)
{
    TF_M_Money d(parent);
    if (!mId.trimmed().isEmpty()) {
        TClientDataSet cds;
        if (!Select_SQL(TopUpMemberSQL(mId), cds))
            return false;
        if (cds.IsEmpty()) {
            Msg::Info(QStringLiteral("会员卡号不存在"));
            return false;
        }
        cds.First();
        if (!d.ShowMember(TopUpMemberOf(cds)))
            return false;
    }
    return d.exec() == QDialog::Accepted;
}
