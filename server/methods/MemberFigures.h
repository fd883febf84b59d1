#pragma once
// What a receipt and an SMS print after a money method, read inside the method's own
// transaction once its change is made, and put into the answer (ServerContext::answerExtra),
// so that the till prints what was stored without reading it again:
//   "Member": M_id, M_Name, M_Tel, M_Address, M_Money, M_Consume, M_Integral, M_Degree
//   "Bill":   the M_Consume row the method wrote (Consume_id, Consume_Money, Cash, Reserve,
//             Credit_Card, R_Integral, Integral, FK_Djq, FK_Zfb, FK_Wx, FK_Qt, Consume_Degree)
//   "TopUp":  the M_Money row the method wrote (M_Money, Preferential_Money, M_Degree, Integral)
//   "Lines":  the goods lines the bill's receipt lists, as a data packet with the columns the
//             till's receipt queries read (id, G_id, G_Name, G_Unit, Price, Amount, Rebate,
//             Consume_id, zhj, zje, G_Sort, Member_Price), in the order they were stored
// Amounts travel as Currency, counts as integers, texts as text.

#include "server/methods/Methods.h"

// The member's figures as they stand now.
void AnswerMemberFigures(ServerContext &ctx, const QString &memberId);
// The bill's stored row and its member's figures.
void AnswerBillFigures(ServerContext &ctx, const QString &consumeId);
// The goods lines of the bill's receipt: asked for by a till that prints one (APrintFlag), so
// that an answer carries no packet nobody reads.
void AnswerBillLines(ServerContext &ctx, const QString &consumeId);
// The member's top-up row just written and the member's figures.
void AnswerTopUpFigures(ServerContext &ctx, const QString &memberId);
