#pragma once

#include <memory>

class QEvent;
class QEventLoop;
class QObject;
class QWidget;

// Event tests and the local loop shared by the popup editors.
namespace ZKPopupEvents {

// A mouse button press whose global position lies outside the editor's rectangle.
bool isPressOutside(const QWidget *editor, const QEvent *event);
// The second press of a double click, as Qt marks it, or the double-click
// event that Qt makes of it.
bool isSecondClick(const QEvent *event);
// A key press of Escape.
bool isEscape(const QEvent *event);
// A key press of Return or Enter.
bool isReturnOrEnter(const QEvent *event);
// Posts a copy of the mouse event to its receiver, so that a click that closed
// a popup still reaches its target.
void repostMouseEvent(QObject *receiver, const QEvent *event);
// Runs the shown editor's local loop with the editor filtering the application's
// events and the global keys switched off, storing the loop's exit code in
// `result`. Returns false when the editor was destroyed while waiting; else
// removes the filter, hides the editor and schedules its deletion.
bool runLocalLoop(QWidget *editor, std::shared_ptr<QEventLoop> loop, int *result);

} // namespace ZKPopupEvents
