#pragma once

#include <QPoint>
#include <Qt>

class QWidget;

namespace ZKTest {

// Turns the mouse wheel (angle delta in eighths of a degree, 120 one notch
// away from the user) with the pointer at a point of a window, delivered as
// the window system's wheel events are: to the deepest widget under the
// pointer, then to each parent in turn while the event is ignored, up to the
// window or a widget that stops mouse propagation. (QTest has no wheel
// function, and a wheel event sent by the program does not climb by itself.)
// Returns the widget that accepted it, or null.
QWidget *turnWheel(QWidget *window, const QPoint &inWindow, int angleDelta,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace ZKTest
