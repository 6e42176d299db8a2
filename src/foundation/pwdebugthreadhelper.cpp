/*
 * Hands each posted DebugEvent to the line writer in the helper's own thread; without a writer the
 * message is dropped, and other events go on to QObject.
 */
#include "pwdebugthreadhelper.h"

#include "zkthreadchecker.h"

bool PWDebugThreadHelper::event(QEvent *event)
{
    // Posted from any thread.
    zkTakenOver(event);
    if (event->type() == DebugEvent::EventType) {
        event->accept();
        const auto *debugEvent = static_cast<DebugEvent *>(event);
        if (m_lineWriter)
            m_lineWriter(debugEvent->messageType(), debugEvent->message());
        return true;
    }
    return QObject::event(event);
}
