/*
 * Takes one-shot readings from /proc and writes frames to disk, keeping no state between calls
 * beyond a constant tick length. A process snapshot is taken first and the tree walk then works on
 * that map alone, so parents and CPU figures come from the same pass. Failed reads give an empty
 * map, a skipped process or -1 instead of stopping the measurement.
 */
#include "xsettlesupport.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace xsettle {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

bool isCaret(const XRectangle &r)
{
    // Only the width counts, so a tall bar 3 pixels wide passes too.
    return r.width <= 3;
}

int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0; // a window gone between its event and our request
}

std::map<pid_t, Proc> readProcs()
{
    // Milliseconds per clock tick: at 100 ticks a second, 10.
    static const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::map<pid_t, Proc> out;
    DIR *d = opendir("/proc");
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        char path[64], buf[1024];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        FILE *f = std::fopen(path, "r");
        // The process may have ended since readdir listed it.
        if (!f)
            continue;
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // The name in parentheses may itself hold spaces or ')', so parsing starts after the last
        // one.
        const char *p = std::strrchr(buf, ')');
        if (!p)
            continue;
        char state = 0;
        int ppid = 0;
        unsigned long long ut = 0, st = 0;
        long long cut = 0, cst = 0;
        if (std::sscanf(p + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &state,
                        &ppid, &ut, &st, &cut, &cst) == 6)
            out[pid] = {pid_t(ppid), double(ut + st + cut + cst) * tick};
    }
    closedir(d);
    return out;
}

std::vector<pid_t> descendants(const std::map<pid_t, Proc> &procs, pid_t root)
{
    std::vector<pid_t> out{root};
    // The list grows while it is walked, parents before children; the index stays valid when
    // push_back reallocates. The root is included even if procs lacks it.
    for (size_t i = 0; i < out.size(); ++i)
        for (const auto &[pid, p] : procs)
            if (p.ppid == out[i])
                out.push_back(pid);
    return out;
}

long statusKb(pid_t pid, const char *file, const char *key)
{
    char path[64], line[256];
    std::snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
    FILE *f = std::fopen(path, "r");
    if (!f)
        return -1;
    long kb = -1;
    const size_t len = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, key, len)) {
            kb = std::atol(line + len);
            break;
        }
    std::fclose(f);
    return kb;
}

void savePpm(const std::string &dir, const char *name, const Frame &f)
{
    if (dir.empty() || f.px.empty())
        return;
    FILE *out = std::fopen((dir + "/" + name + ".ppm").c_str(), "wb");
    if (!out)
        return;
    std::fprintf(out, "P6\n%d %d\n255\n", f.w, f.h);
    std::vector<unsigned char> row(size_t(f.w) * 3);
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            // Red sits in the high byte: 0xff8040 is written as 255, 128, 64.
            const uint32_t v = f.px[size_t(y) * f.w + x];
            row[size_t(x) * 3] = (v >> 16) & 0xff;
            row[size_t(x) * 3 + 1] = (v >> 8) & 0xff;
            row[size_t(x) * 3 + 2] = v & 0xff;
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
}

} // namespace xsettle
