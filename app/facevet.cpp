// glyphora-facevet: checks the faces the font list asks about, one request a
// line on stdin, one verdict a line on stdout (catalogue/render/facevetting.h).
// A face that crashes FreeType ends this process, not the window; one that
// keeps FreeType busy past the budget is answered "slow" by the timer.

#include "catalogue/render/cpubudget.h"
#include "catalogue/render/facevetting.h"
#include "catalogue/render/vetprotocol.h"
#include "catalogue/render/slowdown.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

int main()
{
    glyphora::cpubudget::Install();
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
        // Twice the budget: VetFamily answers "slow" itself between glyphs;
        // this is for one glyph that takes FreeType longer than that.
        glyphora::cpubudget::Arm(2 * glyphora::kVetBudgetMicros * glyphora::kSanitizerSlowdown,
                                 glyphora::EncodeVerdict(id, slow));
        const glyphora::VetVerdict v = glyphora::VetFamily(query);
        glyphora::cpubudget::Disarm();
        std::cout << glyphora::EncodeVerdict(id, v) << std::flush;
    }
    return 0;
}
