#include "reports/logic/MemberReports.h"

#include "core/logic/session/Gateway.h"
#include "platform/text/TextFormat.h"
#include "reports/logic/ReportSql.h"

QString MemberReportBaseSQL()
{
    return QStringLiteral(
        "select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,M_Money,M_Consume,"
        "M_Degree,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,C_Name,M_Tel,M_Credentials,M_Address,M_Bz,"
        "Chain_IC,ygmc from Member where M_State=0");
}

QString MemberReportSQL(const MemberReportFilter &f)
{
    return MemberReportBaseSQL()
        + ReportSql::andContains({QStringLiteral("M_id"), QStringLiteral("M_Name"), QStringLiteral("M_Shorthand")}, f.text)
        + ReportSql::andEquals(QStringLiteral("C_R_Name"), f.rebateCard)
        + ReportSql::andEquals(QStringLiteral("C_B_Name"), f.bankCard)
        + ReportSql::andEquals(QStringLiteral("C_D_Name"), f.degreeCard)
        + ReportSql::andEquals(QStringLiteral("C_Name"), f.branch) + QStringLiteral(" order by Add_Data desc");
}

QString TrackSQL(TrackKind kind, double number, const QDate &today)
{
    QString sql = QStringLiteral(
        "select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,M_Money,M_Consume,"
        "M_Degree,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,M_Tel,M_Credentials,M_Address,M_Bz,EndConsume,"
        "C_Name,Chain_IC from Member where ");
    const qint64 days = qint64(number);
    switch (kind) {
    case TrackKind::Absence:
        // Members who never bought have no last sale at all: they are always listed.
        return sql + QStringLiteral("(left(EndConsume,10)<=%1 or EndConsume='' or EndConsume is null)")
                         .arg(QuotedStr(TextFormat::dateText(today.addDays(-days))));
    case TrackKind::Expiry:
        return sql + QStringLiteral("left(End_Data,10)<%1 and left(End_Data,10)>=%2 and End_Data<>''")
                         .arg(QuotedStr(TextFormat::dateText(today.addDays(days))), QuotedStr(TextFormat::dateText(today)));
    case TrackKind::LowBalance:
        return sql + QStringLiteral("M_Money<=%1 and C_B_Name<>''").arg(TextFormat::floatToStr(number));
    case TrackKind::FewUses:
        return sql + QStringLiteral("M_Degree<=%1 and C_D_Name<>''").arg(days);
    }
    return sql + QStringLiteral("1=0");
}

QString TrackRuleText(TrackKind kind, double number)
{
    const QString n = TextFormat::floatToStr(number);
    switch (kind) {
    case TrackKind::Absence:
        return QStringLiteral("超过") + n + QStringLiteral("天没来消费的会员");
    case TrackKind::Expiry:
        return QStringLiteral("还有") + n + QStringLiteral("天到期的会员");
    case TrackKind::LowBalance:
        return QStringLiteral("卡内余额少于") + n + QStringLiteral("元的会员");
    case TrackKind::FewUses:
        return QStringLiteral("剩余次数少于") + n + QStringLiteral("次的会员");
    }
    return QString();
}
