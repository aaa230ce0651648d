#pragma once

#include "core/Errors.h"

#include <csignal>
#include <functional>

#include <sys/resource.h>

// Runs `save` with a file size limit of `limit` bytes, which makes writes
// fail part-way as a full disk does, even for root. True when it threw
// EInOutError.
inline bool failsWithFullDisk(const std::function<void()> &save, rlim_t limit = 100)
{
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool threw = false;
    try {
        save();
    } catch (const EInOutError &) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return threw;
}
