#pragma once
// xsettle's ground: the clock, the processes' CPU and memory as /proc tells
// them, and the frames grabbed of the window.

#include <X11/Xlib.h>

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xsettle {

double nowMs();

// A text caret blinking in a focused field is not the program still working.
bool isCaret(const XRectangle &r);

int ignoreXErrors(Display *, XErrorEvent *);

struct Proc {
    pid_t ppid = 0;
    double cpuMs = 0;
};

// Every process on the machine with its parent and CPU so far (its own and
// its waited-for children's, so that a helper that ended still counts).
std::map<pid_t, Proc> readProcs();

std::vector<pid_t> descendants(const std::map<pid_t, Proc> &procs, pid_t root);

long statusKb(pid_t pid, const char *file, const char *key);

struct Frame {
    uint64_t hash = 0;
    double since = -1; // the first grab of this run of equal frames
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

void savePpm(const std::string &dir, const char *name, const Frame &f);

} // namespace xsettle
