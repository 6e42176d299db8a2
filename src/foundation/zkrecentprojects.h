#pragma once

#include "zksettingsgroup.h"

#include <QStringList>

// Project files opened or saved, oldest first, newest last.
class ZKRecentProjects : public ZKSettingsGroup
{
    Q_OBJECT

public:
    static constexpr int maxProjects = 10;

    ZKRecentProjects();

    // Moves the path (in native separators) to the end; keeps the newest ten.
    void addProject(const QString &path);

    QStringList recentProjects;
};
