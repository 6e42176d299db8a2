#pragma once

// Tells ThreadSanitizer about an order that Qt's own synchronisation makes.
// Debian's Qt is not built with the checker, so it cannot see that an event
// posted with QCoreApplication::postEvent() is read only after the post, or
// that a thread's work is over once QThread::wait() has returned: the posting
// or ending side calls zkHandedOver(), the receiving or waiting side
// zkTakenOver(), on the same address. In other builds both are empty.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

inline void zkHandedOver(const void *object)
{
    __tsan_release(const_cast<void *>(object));
}

inline void zkTakenOver(const void *object)
{
    __tsan_acquire(const_cast<void *>(object));
}
#else
inline void zkHandedOver(const void *) {}
inline void zkTakenOver(const void *) {}
#endif
