#pragma once

#include "zksettingsgroup.h"

// Hot-key coding: lead times, press mode and the default segment duration.
class ZKLabelingSettings : public ZKSettingsGroup
{
    Q_OBJECT

public:
    enum LabelingMode { SinglePressMode = 1, DoublePressMode = 2 };

    ZKLabelingSettings();

    void setLabelingMode(int mode);

    double leadOpenTime = 2.0;
    double leadCloseTime = 2.0;
    int labelingMode = DoublePressMode;
    double defaultSegmentDuration = 10.0;

signals:
    void labelingModeChanged();
};
