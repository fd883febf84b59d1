#pragma once
// What the template receipts hand their templates: the member and lines queries and the
// report variables, as plain functions (the printouts themselves are in core/U_Print.h).

#include "core/logic/session/U_Record.h"

#include <QHash>
#include <QString>

namespace PrintPt {

// Template files: shipped beside the program, an edited copy in the shop's own folder.
inline const QString ConsumeTemplate = QStringLiteral("report/PrintPOS.mtf");
inline const QString MoneyTemplate = QStringLiteral("report/MemberMoney.mtf");
inline const QString DegreeTemplate = QStringLiteral("report/MemberDegree.mtf");
// The dataset name through which the sale template reads its lines.
inline const QString LinesDataSet = QStringLiteral("RMDBDataSet1");

QString memberQuery(const QString &hykh);
// The lines dataset of the sale template: the lines the receipt lists (ReceiptLinesCondition).
QString linesQuery(const QString &consumeId);

using Variables = QHash<QString, QString>;
// `czy` is the signed-on operator; address and phone come from the member's row.
Variables consumeVariables(const TPrintXP_Member_Consume &rec, const QString &address, const QString &tel,
                           const QString &czy);
Variables moneyVariables(const TPrintXP_Member_Money &rec, const QString &czy);
Variables degreeVariables(const TPrintXP_Member_Degree &rec);

} // namespace PrintPt
