#pragma once
// The hourglass while the user waits for the server. This side knows no widgets: the
// cursor itself is set by the indicator the program installs at start
// (platform/widgets/MessageBoxes.h). Nothing happens off the user-interface thread or
// without an indicator.

#include <functional>

namespace WaitCursor {

// Turns the wait cursor on (true) or back off (false); calls nest.
using Indicator = std::function<void(bool on)>;
// Installed once at start; returns the previous indicator.
Indicator setIndicator(Indicator indicator);

// Turns it on; false (and nothing done) off the user-interface thread or without an
// indicator. Each true is matched by one end().
bool begin();
void end();

} // namespace WaitCursor
