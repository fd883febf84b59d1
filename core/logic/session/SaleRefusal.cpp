/*
 * Maps each negative bill-save result to its refusal text from SaleResult::text.
 */
#include "core/logic/session/SaleRefusal.h"

#include "rules/SaleResult.h"

QString SaleRefusalText(int result) { return SaleResult::text(result); }
