/*
 * Reads one member's figures with a single select keyed on the trimmed card number and copies the
 * first row into a MemberFigures. The dialogs that change money, uses or points get fresh values
 * this way.
 */
#include "members/logic/MemberFigures.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "members/logic/MemberChanges.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"

QString MemberFiguresSQL(const QString &mId)
{
    return QStringLiteral("select M_id,M_Name,M_Tel,C_B_Name,M_Money,M_Consume,M_Degree,M_Integral from Member where M_id=")
        + QuotedStr(mId.trimmed());
}

bool ReadMemberFigures(const QString &mId, MemberFigures *out, bool sayWhenMissing)
{
    TClientDataSet cds;
    // A failed query returns false and leaves *out untouched.
    if (!Select_SQL(MemberFiguresSQL(mId), cds))
        return false;
    // A data set that is inactive or empty counts as a missing member, and *out is left unchanged.
    if (!cds.Active() || cds.IsEmpty()) {
        if (sayWhenMissing)
            Msg::Info(MemberChangeText::NoSuchMember);
        return false;
    }
    cds.First();
    auto f = [&](const char *name) { return cds.FieldByName(QLatin1String(name)); };
    out->mId = f("M_id").AsString();
    out->name = f("M_Name").AsString();
    out->tel = f("M_Tel").AsString();
    // Trimmed, so a card type stored with padding compares as empty when it holds only blanks.
    out->bankCard = f("C_B_Name").AsString().trimmed();
    out->balance = f("M_Money").AsCurrency();
    out->consume = f("M_Consume").AsCurrency();
    out->uses = f("M_Degree").AsInteger();
    out->points = f("M_Integral").AsInteger();
    return true;
}
