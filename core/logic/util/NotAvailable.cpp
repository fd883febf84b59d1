/*
 * Shows the shared not-yet-available text as an information message.
 */
#include "core/logic/util/NotAvailable.h"

#include "platform/msg/Msg.h"

void NotAvailableYet() { Msg::Info(PendingText::NotAvailable); }
