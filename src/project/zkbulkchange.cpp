#include "zkbulkchange.h"

#include <QList>
#include <QPointer>

namespace ZKProject {

namespace {

struct Pending
{
    QPointer<QObject> receiver;
    std::function<void()> function;
};

thread_local int t_depth = 0;
thread_local QList<Pending> t_pending;

} // namespace

BulkChange::BulkChange() { ++t_depth; }

BulkChange::~BulkChange()
{
    if (--t_depth > 0)
        return;
    // A function may start a run of its own; what it asks for is called after it.
    while (!t_pending.isEmpty()) {
        const QList<Pending> pending = std::move(t_pending);
        t_pending.clear();
        for (const Pending &entry : pending)
            if (entry.receiver)
                entry.function();
    }
}

bool BulkChange::isActive() { return t_depth > 0; }

void BulkChange::whenFinished(QObject *receiver, std::function<void()> function)
{
    if (t_depth == 0) {
        function();
        return;
    }
    for (const Pending &entry : std::as_const(t_pending))
        if (entry.receiver == receiver)
            return;
    t_pending.append(Pending{receiver, std::move(function)});
}

} // namespace ZKProject
