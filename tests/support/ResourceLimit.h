#pragma once

#include <csignal>

#include <sys/resource.h>

/** Lowers one of this process's resource limits while it lives, to play a failing system:
    RLIMIT_FSIZE is a disk full past that many bytes (a write that would grow a regular file
    beyond it fails with EFBIG; SIGXFSZ is ignored meanwhile), RLIMIT_NOFILE a process with no
    descriptor left (a limit of 3 lets no file be opened). Keep the scope to the calls under test
    and check their results after it: the test's own log could not be written inside it. */
struct ResourceLimit
{
    ResourceLimit (int resource, rlim_t value) : which (resource)
    {
        if (which == RLIMIT_FSIZE)
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (which, &previous);
        rlimit lowered = previous;
        lowered.rlim_cur = value;
        ::setrlimit (which, &lowered);
    }
    ~ResourceLimit()
    {
        ::setrlimit (which, &previous);
        if (which == RLIMIT_FSIZE)
            std::signal (SIGXFSZ, previousHandler);
    }
    ResourceLimit (const ResourceLimit&) = delete;
    ResourceLimit& operator= (const ResourceLimit&) = delete;

private:
    int which;
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};
