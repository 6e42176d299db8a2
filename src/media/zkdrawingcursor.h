#pragma once

#include <QPointF>

// Brush preview the canvas hands to the drawing when it renders.
struct ZKDrawingCursor
{
    // Pointer normalised to the image rectangle (0 to 1 across it); (0, 0) means none.
    QPointF position = QPointF(0.0, 0.0);
    // Brush diameter in drawing-grid pixels.
    int brushSize = -1;
};
