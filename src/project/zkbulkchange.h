#pragma once

#include <QObject>

#include <functional>

namespace ZKProject {

// Marks a run of many model changes made in one go in the current thread:
// deleting a label with its segments, clearing a timeline, a timeline group or a
// project. Every change still emits its signals; listeners that would redo work
// over the whole project on each of them (the undo history) ask whether a run is
// going on and have their work done once, when the outermost run ends.
class BulkChange
{
public:
    BulkChange();
    ~BulkChange();
    BulkChange(const BulkChange &) = delete;
    BulkChange &operator=(const BulkChange &) = delete;

    // Whether a run is going on in the current thread.
    static bool isActive();
    // Calls the function when the outermost run of the current thread ends, once
    // per receiver however often asked, and not when the receiver is gone by
    // then. Without a run it is called at once.
    static void whenFinished(QObject *receiver, std::function<void()> function);
};

} // namespace ZKProject
