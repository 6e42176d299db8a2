/*
 * Sends a wheel event to the deepest widget under a point, then up through its parents until one
 * accepts it.
 */
#include "zkwheel.h"

#include <QApplication>
#include <QCursor>
#include <QWheelEvent>
#include <QWidget>

namespace ZKTest {

QWidget *turnWheel(QWidget *window, const QPoint &inWindow, int angleDelta, Qt::KeyboardModifiers modifiers)
{
    // Falls back to the window itself when the point lies on no child.
    QWidget *widget = window->childAt(inWindow);
    if (!widget)
        widget = window;
    const QPoint global = window->mapToGlobal(inWindow);
    // The cursor is moved so that widgets reading QCursor::pos see the same point as the event.
    QCursor::setPos(global);
    while (widget) {
        // A fresh event is built for each widget, with the position mapped into that widget's
        // coordinates.
        QWheelEvent event(QPointF(widget->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, angleDelta),
                          QApplication::mouseButtons(), modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        if (event.isAccepted())
            return widget;
        // Climbing stops at the window or at a widget that blocks propagation; nullptr is then
        // returned.
        if (widget->isWindow() || widget->testAttribute(Qt::WA_NoMousePropagation))
            break;
        widget = widget->parentWidget();
    }
    return nullptr;
}

} // namespace ZKTest
