#pragma once
// The reminder editor for other windows: the cashier's reminders tab and the members'
// reminders window open it for one member. It is made, shown modally and freed; true when
// the reminder was written on the server, so that the opener reads the reminders again.

#include "members/logic/Reminders.h"

#include <optional>

class QWidget;

// TF_M_RemindSet for `member`: a new reminder without `stored`, else that reminder changed.
bool OpenRemindEditor(QWidget *parent, const RemindMember &member, const std::optional<StoredRemind> &stored = std::nullopt);
