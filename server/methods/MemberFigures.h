#pragma once
// What a receipt and an SMS print after a money method, read inside the method's own
// transaction once its change is made, and put into the answer (ServerContext::answerExtra),
// so that the till prints what was stored without reading it again:
//   "Member": M_id, M_Name, M_Tel, M_Money, M_Consume, M_Integral, M_Degree
//   "Bill":   the M_Consume row the method wrote (Consume_id, Consume_Money, Cash, Reserve,
//             Credit_Card, R_Integral, Integral, FK_Djq, FK_Zfb, FK_Wx, FK_Qt, Consume_Degree)
//   "TopUp":  the M_Money row the method wrote (M_Money, Preferential_Money, M_Degree, Integral)
// Amounts travel as Currency, counts as integers, texts as text.

#include "server/methods/Methods.h"

// The member's figures as they stand now.
void AnswerMemberFigures(ServerContext &ctx, const QString &memberId);
// The bill's stored row and its member's figures.
void AnswerBillFigures(ServerContext &ctx, const QString &consumeId);
// The member's top-up row just written and the member's figures.
void AnswerTopUpFigures(ServerContext &ctx, const QString &memberId);
