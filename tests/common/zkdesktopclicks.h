#pragma once

#include <functional>

#include <QPoint>
#include <Qt>

class QWidget;

namespace ZKTest {

// Clicks (1) or double-clicks (2) the left button at a point of a widget the
// way a desktop's window system delivers it: the pointer is moved there, and
// each press and release goes to the widget's window with timestamps within
// the double-click time, so that Qt finds the receiver (the widget that got
// the press keeps the release), makes the double click from the second press
// and hands that to the widget under the pointer at that moment.
//
// A first press that opens a popup running a loop of its own returns only
// when that loop ends; as on a desktop, the events after it then arrive inside
// that loop. `afterLast` runs once the last release has been handed over,
// wherever that happens (inside such a loop while the popup stays open); the
// call returns when the first press has returned and `afterLast` has run.
// Events of QTest's own clicks made later are never taken for part of this one.
void clickLikeDesktop(QWidget *widget, const QPoint &pos, int clicks, const std::function<void()> &afterLast = {});

} // namespace ZKTest
