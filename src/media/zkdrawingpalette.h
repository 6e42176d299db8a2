#pragma once

#include <QColor>
#include <QMap>

// The 16 drawing colours by index 1 to 16; index 0 is the transparent (erasing) one.
QMap<quint8, QColor> standardDrawingPalette();
