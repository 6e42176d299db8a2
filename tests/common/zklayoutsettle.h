#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ZKTest {

// Runs the event loop round by round, as it runs between two pictures of the
// window, until the window's layout has settled: two rounds in a row in which
// no layout request, resize, move, show or hide reached the window or a widget
// in it. Before the first round and after every round, fault (when given)
// looks at the window as the next event may paint it and returns what is
// wrong with it, empty when nothing is.
// Returns the first fault with the round it was seen in, or a note that the
// window still laid itself out after maxRounds rounds; empty when the layout
// settled and no round showed a fault.
QString settleLayout(QWidget *window, const std::function<QString()> &fault = {}, int maxRounds = 200);

} // namespace ZKTest
