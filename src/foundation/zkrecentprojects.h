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

    // Moves the path, made absolute and clean (a relative one is taken from
    // the working folder), in native separators, to the end; keeps the
    // newest ten. An empty path is not added.
    void addProject(const QString &path);

    // Reads the list, then drops relative entries of earlier runs and keeps
    // each path once, cleaned, at its newest place; emits changed().
    void load() override;

    QStringList recentProjects;
};
