/*
 * Wraps a subclass's load in the project's busy bracket and decides whether an id can be used as a
 * file or entry name.
 */
#include "zkstorageinterface.h"

#include "zkproject.h"

namespace ZKProject {

bool StorageInterface::loadBusy(Project *project, bool refresh)
{
    if (!project)
        return false;
    State *state = project->state();
    const bool wasBusy = state->isBusy();
    // Busy is raised and lowered only when it was not already set, so an enclosing bracket held by
    // the caller stays in force.
    if (!wasBusy)
        state->setBusy(true);
    if (!refresh)
        project->setOfflineUser(QString());
    const bool loaded = load(project, refresh);
    if (!wasBusy)
        state->setBusy(false);
    return loaded;
}

bool StorageInterface::loadProject(Project *project) { return loadBusy(project, false); }

bool StorageInterface::refreshProject(Project *project) { return loadBusy(project, true); }

bool StorageInterface::isPlainName(const QString &id)
{
    // Examples: "a.b" and "..x" pass, while "..", "x/y", "x\\y" and text containing a control
    // character fail.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace ZKProject
