#pragma once
// The cashier's whole lookup of a card as the till makes it (the cashier frame's search by
// card): the member, his level's rate, photo and history tabs in one call, then the panel.
// The points rate is not part of it: the till reads that when a sale opens.

#include "cashier/logic/MemberLookup.h"
#include "platform/dataset/ClientDataSet.h"

#include <benchmark/benchmark.h>

// The rows found, -1 when the lookup failed.
inline qint64 cashierLookup(const QString &card)
{
    TClientDataSet cds;
    const MemberFound found = LookUpMember(card, false, cds);
    if (!found.found.ok)
        return -1;
    if (found.oneMember()) {
        cds.First();
        const OpenedMember m = MemberOf(cds, found.rebate, found.found.subCard);
        benchmark::DoNotOptimize(m.panel.cardNo.size());
    }
    return found.found.rows;
}
