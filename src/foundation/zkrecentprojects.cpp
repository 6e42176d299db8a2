#include "zkrecentprojects.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

#include "zklogstream.h"

namespace {

// The form every entry is kept in: absolute, clean, native separators.
QString entryPath(const QString &absolutePath)
{
    return QDir::toNativeSeparators(QDir::cleanPath(absolutePath));
}

} // namespace

ZKRecentProjects::ZKRecentProjects() : ZKSettingsGroup(QStringLiteral("RecentProjects"))
{
    addEntry(QStringLiteral("recentProjects"), &recentProjects, TypeStringList, QVariant());
    loadDefaults();
}

void ZKRecentProjects::addProject(const QString &path)
{
    if (path.isEmpty())
        return;
    // A path relative to the working folder would name another file, or none,
    // once the program is started from elsewhere.
    const QString nativePath = entryPath(QFileInfo(path).absoluteFilePath());
    recentProjects.removeAll(nativePath);
    recentProjects.append(nativePath);
    while (recentProjects.size() > maxProjects)
        recentProjects.removeFirst();
}

void ZKRecentProjects::load()
{
    if (!settings())
        return;
    {
        const QSignalBlocker blocker(this);
        ZKSettingsGroup::load();
    }
    // Earlier runs stored a project opened from the command line as typed.
    // Such a relative entry cannot be resolved: the folder it was typed in
    // is not known, and the present working folder may hold another file of
    // that name. It is dropped; the same file is listed again by its absolute
    // path once it is opened. Entries that name one file once cleaned stay
    // once, at the newest place.
    QStringList kept;
    for (auto it = recentProjects.crbegin(); it != recentProjects.crend(); ++it) {
        if (it->isEmpty())
            continue;
        if (QFileInfo(*it).isRelative()) {
            ZKLOG(0) << "Recent project with a relative path dropped:" << *it;
            continue;
        }
        const QString path = entryPath(*it);
        if (!kept.contains(path))
            kept.prepend(path);
    }
    recentProjects = kept;
    emit changed();
}
