#pragma once

#include <csignal>

#include <sys/resource.h>

// While it lives, no file of this process may grow beyond a size: a write that passes it
// fails midway (EFBIG, without the signal), as on a full disk. Root is bound as well.
// Process-wide: meant for a test's own thread while nothing else writes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isActive() const { return m_active; }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
    bool m_active = false;
};
