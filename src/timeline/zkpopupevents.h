#pragma once

class QEvent;
class QObject;
class QWidget;

// Event tests shared by the popup editors' application-wide filters.
namespace ZKPopupEvents {

// A mouse button press whose global position lies outside the editor's rectangle.
bool isPressOutside(const QWidget *editor, const QEvent *event);
// A key press of Escape.
bool isEscape(const QEvent *event);
// A key press of Return or Enter.
bool isReturnOrEnter(const QEvent *event);
// Posts a copy of the mouse event to its receiver, so that a click that closed
// a popup still reaches its target.
void repostMouseEvent(QObject *receiver, const QEvent *event);

} // namespace ZKPopupEvents
