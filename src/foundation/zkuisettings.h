#pragma once

#include "zksettingsgroup.h"

#include <QSize>
#include <QStringList>

// The interface settings: language, dismissed notices and the main window layout.
class ZKUISettings : public ZKSettingsGroup
{
    Q_OBJECT

public:
    ZKUISettings();

    QString language;
    QStringList disabledMessagesMd5;
    QStringList enabledViews;
    QSize playerSize;
    int timelineControlHeight = -1;
    int transcriptControlWidth = -1;
    double playbackVolume = 1.0;
    int waveformsHeight = -1;
};
