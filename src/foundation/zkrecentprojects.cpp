#include "zkrecentprojects.h"

#include <QDir>

ZKRecentProjects::ZKRecentProjects() : ZKSettingsGroup(QStringLiteral("RecentProjects"))
{
    addEntry(QStringLiteral("recentProjects"), &recentProjects, TypeStringList, QVariant());
    loadDefaults();
}

void ZKRecentProjects::addProject(const QString &path)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    recentProjects.removeAll(nativePath);
    recentProjects.append(nativePath);
    while (recentProjects.size() > maxProjects)
        recentProjects.removeFirst();
}
