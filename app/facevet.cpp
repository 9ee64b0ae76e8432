// glyphora-facevet: checks the faces the font list asks about, one request a
// line on stdin, one verdict a line on stdout (catalogue/render/facevetting.h).
// A face that crashes FreeType ends this process, not the window; one that
// keeps FreeType busy past the budget is answered "slow" by the timer.

#include "catalogue/render/facevetting.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kTimerFactor = 4;
#else
constexpr long kTimerFactor = 1;
#endif

char g_slow[96];
size_t g_slowLength = 0;

void onBudgetSpent(int)
{
    // Only async-signal-safe calls here.
    if (g_slowLength && write(STDOUT_FILENO, g_slow, g_slowLength) < 0)
        _exit(2);
    _exit(0);
}

void arm(long micros)
{
    itimerval t{};
    t.it_value.tv_sec = micros / 1000000;
    t.it_value.tv_usec = micros % 1000000;
    setitimer(ITIMER_PROF, &t, nullptr);
}

} // namespace

int main()
{
    std::signal(SIGPROF, onBudgetSpent);
    // Broken pipe: the list went away; end quietly.
    std::signal(SIGPIPE, SIG_DFL);
#if !defined(__SANITIZE_ADDRESS__)
    // A face that makes FreeType allocate without end hits this, not the machine.
    const rlimit mem{rlim_t(1) << 30, rlim_t(1) << 30};
    setrlimit(RLIMIT_AS, &mem);
#endif
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        uint64_t id = 0;
        glyphora::VetQuery query;
        if (!glyphora::DecodeQuery(line, id, query)) {
            std::cout << "error\n" << std::flush;
            continue;
        }
        glyphora::VetVerdict slow;
        slow.reason = "slow";
        slow.micros = glyphora::kVetBudgetMicros;
        const std::string text = glyphora::EncodeVerdict(id, slow);
        g_slowLength = std::min(text.size(), sizeof g_slow);
        std::memcpy(g_slow, text.data(), g_slowLength);
        // Twice the budget: VetFamily answers "slow" itself between glyphs;
        // this is for one glyph that takes FreeType longer than that.
        arm(2 * glyphora::kVetBudgetMicros * kTimerFactor);
        const glyphora::VetVerdict v = glyphora::VetFamily(query);
        arm(0);
        g_slowLength = 0;
        std::cout << glyphora::EncodeVerdict(id, v) << std::flush;
    }
    return 0;
}
