#pragma once
// The functions the main window and its pages offer on behalf of the other subsystems, by
// name (the name of the window each opens). The shell knows none of them: a subsystem
// registers its real action at start (app/main.cpp); a name nobody registered says that
// the function is not available yet.

#include "core/logic/util/NotAvailable.h"

#include <QString>

#include <functional>

class QWidget;

namespace Actions {

// Opens the function over `parent` (the window whose button, menu or key asked for it).
using Action = std::function<void(QWidget *parent)>;

// Registers the action of `name`; an empty action takes it back. Returns the previous one.
Action define(const QString &name, Action action);
bool defined(const QString &name);

// Runs the action of `name`, or says that the function is not available yet.
void run(const QString &name, QWidget *parent);
// For a timer: runs the action when there is one; nothing is said otherwise.
void runIfDefined(const QString &name, QWidget *parent);

} // namespace Actions
