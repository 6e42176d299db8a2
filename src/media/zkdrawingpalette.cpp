/*
 * Builds the drawing colour map by parsing sixteen colour names in order, keyed 1 to 16 so that
 * key 0 stays free for the transparent cell.
 */
#include "zkdrawingpalette.h"

QMap<quint8, QColor> standardDrawingPalette()
{
    static const char *const names[16] = {
        "#FFFFFF", "#C0C0C0", "#808080", "#000000", "#FF0000", "#800000", "#FFFF00", "#808000",
        "#00FF00", "#008000", "#00FFFF", "#008080", "#0000FF", "#000080", "#FF00FF", "#800080",
    };
    QMap<quint8, QColor> palette;
    for (int i = 0; i < 16; ++i)
        palette.insert(quint8(i + 1), QColor(QLatin1String(names[i])));
    return palette;
}
