#pragma once

#include "zksettingsgroup.h"

#include <QColor>
#include <QFont>

// Colour and font of the texts drawn over the video.
class ZKOverlaySettings : public ZKSettingsGroup
{
    Q_OBJECT

public:
    ZKOverlaySettings();

    QColor color;
    QFont font;
};
