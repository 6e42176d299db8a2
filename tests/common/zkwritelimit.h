#pragma once

#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

namespace ZKTest {

// While it lives, this process can make no file larger than the given number
// of bytes: a write past it fails with "File too large" (EFBIG) as on a full
// disk, instead of raising SIGXFSZ. Only the soft limit is lowered, so the
// old limit comes back when it ends. Files already larger stay readable.
class WriteLimit
{
public:
    explicit WriteLimit(qint64 maxFileBytes);
    ~WriteLimit();
    WriteLimit(const WriteLimit &) = delete;
    WriteLimit &operator=(const WriteLimit &) = delete;

    bool isActive() const { return m_active; }

private:
    rlimit m_previous{};
    struct sigaction m_previousAction{};
    bool m_active = false;
};

} // namespace ZKTest
