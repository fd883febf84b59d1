/*
 * Keeps the name-to-action table in a function-local static; `define` replaces or removes an
 * entry; `run` falls back to `NotAvailableYet`, while `runIfDefined` stays silent.
 */
#include "shell/Actions.h"

#include "platform/msg/Msg.h"

#include <QHash>

namespace Actions {
namespace {
// Filled at start and used on the user-interface thread only.
QHash<QString, Action> &registry()
{
    static QHash<QString, Action> actions;
    return actions;
}
} // namespace

Action define(const QString &name, Action action)
{
    // Taking the old entry out first means an empty action simply leaves the name unregistered.
    Action previous = registry().take(name);
    if (action)
        registry().insert(name, std::move(action));
    return previous;
}

bool defined(const QString &name) { return registry().contains(name); }

void run(const QString &name, QWidget *parent)
{
    // An unknown name yields an empty Action.
    const Action action = registry().value(name);
    if (action)
        action(parent);
    else
        NotAvailableYet();
}

void runIfDefined(const QString &name, QWidget *parent)
{
    const Action action = registry().value(name);
    if (action)
        action(parent);
}

} // namespace Actions
