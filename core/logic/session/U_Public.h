#pragma once
// U_Public: the services every unit of the till shares, as one include for the ported units.
// New code includes the narrow header it needs instead:
//   Gateway.h   the session, the SQL gateway and the typed-call pattern
//   State.h     the signed-on operator, the system parameters and their lock
//   Folders.h   the program's and the shop's folders
//   Xtcs.h      the start-up load of the system parameters
//   Helpers.h   ids, member figures, arithmetic, the card reader, the member photo
//   core/logic/sms/SmsSettings.h, Birthday.h   the SMS settings and the birthday pass
// The windows' services (grids, combo fillers) are in core/ui/GridServices.h and Fillers.h.

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/State.h"
#include "core/logic/session/Xtcs.h"
#include "core/logic/sms/Birthday.h"
#include "core/logic/sms/SmsSettings.h"
