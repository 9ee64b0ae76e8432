#pragma once
// The CPU time a helper process (face checker, renderer) gives one request.
// A request that spends it ends the process with the answer given when the
// budget was armed, so that the asker hears why at once; the asker's own
// deadline catches a process that stops being scheduled at all.

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string_view>

#include <sys/time.h>
#include <unistd.h>

namespace glyphora::cpubudget {

namespace detail {
inline char answer[256];
inline volatile sig_atomic_t length = 0;

inline void spent(int)
{
    // Only async-signal-safe calls here.
    if (length && write(STDOUT_FILENO, answer, size_t(length)) < 0)
        _exit(2);
    _exit(0);
}

inline void setTimer(long micros)
{
    itimerval t{};
    t.it_value.tv_sec = micros / 1000000;
    t.it_value.tv_usec = micros % 1000000;
    setitimer(ITIMER_PROF, &t, nullptr);
}
} // namespace detail

// Once, before the first request.
inline void Install()
{
    std::signal(SIGPROF, detail::spent);
}

// micros of CPU time from now, after which line is the answer.
inline void Arm(long micros, std::string_view line)
{
    detail::length = 0;
    const size_t n = std::min(line.size(), sizeof detail::answer);
    std::memcpy(detail::answer, line.data(), n);
    detail::length = sig_atomic_t(n);
    detail::setTimer(micros);
}

inline void Disarm()
{
    detail::setTimer(0);
    detail::length = 0;
}

} // namespace glyphora::cpubudget
