// xsettle: starts a program on the current X display and watches it from
// outside, the same way for every program, by what reaches the screen and by
// the CPU its processes use. Prints one line of key=value figures, times in
// milliseconds from the exec (-1: never reached):
//   mapped_ms      its first top-level window mapped
//   first_paint_ms the first grab of that window that is not a single colour
//   drawn_ms       from here on every grab of the window equals the settled
//                  one: what the program draws at its end is on the screen
//   settled_ms     the later of the last screen change and the time from
//                  which its processes never again used more than -c ms CPU
//                  in any second; it has to stay so for -q ms (screen) and
//                  -C ms (CPU) before the program counts as settled
//   rss_kb         the program's resident set once settled
//   tree_rss_kb, tree_pss_kb  the same summed over its process tree
//   peak_rss_kb    the program's maximum resident set
// The window is grabbed whenever X DAMAGE reports a change in it (at most
// every 5 ms), so a frame that lasted shorter than that may be missed.
//
// Options, each one more phase after the start-up has settled:
//   -b X,Y     click at X,Y in the window, then: bold_ms, the time from the
//              click to the frame that stays (it settles again as above)
//   -p N,EVERY press Page Down N times, 30 a second; every EVERY-th page is
//              grabbed 30 ms after its key. Then from Home the same keys
//              again, one by one, each sampled page grabbed once its window
//              was quiet for 500 ms: its own frame once settled. Prints
//              pages (sampled), distinct (settled pages that differ: the keys
//              moved the list) and complete (equal to their settled frame;
//              -1 when the keys moved nothing), kept_from (the page from
//              which every sampled page was complete, -1: not the last).
//              Meanwhile the window is sent
//              _NET_WM_PING again and again, one at a time: turn_max_ms is the
//              slowest answer (its event loop's longest turn), slow_turns
//              how many answers took longer than a frame at 60 Hz
//   -e         page from the first paint on, not once start-up settled (the
//              settled pages still come after settling; the start-up figures
//              then show the paging too)
//   -z X,Y,N   click at X,Y (the size slider's groove: a page step), then
//              press Right N times, each once the window is quiet again:
//              size_first_ms from the click and size_max_ms, size_median_ms
//              over the keys, to the frame that stays (screen quiet 500 ms)
//   -r X,Y,W,H the part of the window the pages are compared in: the rows,
//              without scroll bars whose range grows with the rows seen
// Other options:
//   -q MS      screen quiet for settling (1000)    -t MS  timeout a phase (60000)
//   -c MS      CPU a second that still counts as quiet (50)
//   -C MS      how long the CPU must stay quiet (2000)
//   -s         count the CPU of the parent's whole tree (run under
//              dbus-run-session: the bus and what it starts for the program)
//   -o DIR     keep the frames behind the figures there as PPM files
//   xsettle [options] -- PROGRAM [ARGS...]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "xsettlewatch.h"

using namespace xsettle;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: xsettle [-q quiet_ms] [-t timeout_ms] [-c cpu_ms] [-C cpu_quiet_ms] [-s]\n"
                         "               [-b X,Y] [-z X,Y,N] [-p PAGES,EVERY [-e]] [-r X,Y,W,H] [-o DIR] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    double quietMs = 1000, timeoutMs = 60000;
    int clickX = -1, clickY = -1, pages = 0, every = 1, sizeX = -1, sizeY = -1, sizeKeys = 0;
    XRectangle crop{};
    bool session = false, early = false;
    std::string dir;
    Watch w;
    int i = 1;
    for (; i < argc; ++i) {
        const char *a = argv[i];
        const bool more = i + 1 < argc;
        if (!std::strcmp(a, "--")) {
            ++i;
            break;
        }
        if (!std::strcmp(a, "-q") && more)
            quietMs = std::atof(argv[++i]);
        else if (!std::strcmp(a, "-t") && more)
            timeoutMs = std::atof(argv[++i]);
        else if (!std::strcmp(a, "-c") && more)
            w.cpuLimit = std::atof(argv[++i]);
        else if (!std::strcmp(a, "-C") && more)
            w.cpuQuiet = std::atof(argv[++i]);
        else if (!std::strcmp(a, "-s"))
            session = true;
        else if (!std::strcmp(a, "-e"))
            early = true;
        else if (!std::strcmp(a, "-o") && more)
            dir = argv[++i];
        else if (!std::strcmp(a, "-b") && more) {
            if (std::sscanf(argv[++i], "%d,%d", &clickX, &clickY) != 2)
                return usage();
        } else if (!std::strcmp(a, "-z") && more) {
            if (std::sscanf(argv[++i], "%d,%d,%d", &sizeX, &sizeY, &sizeKeys) != 3 || sizeKeys < 0)
                return usage();
        } else if (!std::strcmp(a, "-p") && more) {
            if (std::sscanf(argv[++i], "%d,%d", &pages, &every) != 2 || pages < 1 || every < 1)
                return usage();
        } else if (!std::strcmp(a, "-r") && more) {
            int x, y, cw, ch;
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &cw, &ch) != 4 || x < 0 || y < 0 || cw < 1 || ch < 1)
                return usage();
            crop = {short(x), short(y), (unsigned short)cw, (unsigned short)ch};
        } else
            return usage();
    }
    if (i >= argc)
        return usage();

    XSetErrorHandler(ignoreXErrors);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "xsettle: cannot open the display\n");
        return 1;
    }
    int damageError = 0, xtest[4];
    if (!XDamageQueryExtension(dpy, &w.damageEvent, &damageError)) {
        std::fprintf(stderr, "xsettle: the X server lacks the DAMAGE extension\n");
        return 1;
    }
    if ((pages || clickX >= 0 || sizeX >= 0) && !XTestQueryExtension(dpy, &xtest[0], &xtest[1], &xtest[2], &xtest[3])) {
        std::fprintf(stderr, "xsettle: the X server lacks the XTEST extension\n");
        return 1;
    }
    w.dpy = dpy;
    w.protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    w.ping = XInternAtom(dpy, "_NET_WM_PING", False);
    w.focusOnMap = pages > 0;
    const Window root = DefaultRootWindow(dpy);
    // StructureNotify: the window answers a ping to the root with that mask.
    XSelectInput(dpy, root, SubstructureNotifyMask | StructureNotifyMask);
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    XSync(dpy, False);

    w.t0 = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("xsettle: fork");
        return 1;
    }
    if (pid == 0) {
        setpgid(0, 0);
        close(ConnectionNumber(dpy));
        execvp(argv[i], argv + i);
        std::perror("xsettle: exec");
        _exit(127);
    }
    setpgid(pid, pid);
    w.pid = pid;
    w.treeRoot = session ? getppid() : pid;
    w.sampleCpu();

    std::string out;
    auto put = [&out](const char *k, double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%s%s=%.0f", out.empty() ? "" : " ", k, v);
        out += b;
    };
    std::vector<uint64_t> fast(size_t(pages) + 1), ref(size_t(pages) + 1);
    std::vector<Frame> fastFrames(size_t(pages) + 1);
    auto fastPass = [&] {
        w.grabbing = false; // no grabs but the samples: they would slow the server
        w.pinging = true;
        const double start = w.t();
        for (int k = 1; k <= pages; ++k) {
            const double at = start + (k - 1) * 1000.0 / 30;
            w.run(at - w.t(), [] { return false; });
            w.key(XK_Page_Down);
            if (k % every == 0) {
                w.run(at + 30 - w.t(), [] { return false; });
                if (w.grab(fastFrames[size_t(k)], crop))
                    fast[size_t(k)] = fastFrames[size_t(k)].hash;
            }
        }
        w.stopPinging();
        w.grabbing = true;
    };
    if (pages > 0 && early) {
        w.run(timeoutMs, [&] { return w.firstPaint >= 0; });
        if (w.firstPaint >= 0 && !w.exited)
            fastPass();
    }
    const double settled = w.settle(quietMs, timeoutMs, 0);
    double drawn = -1, rss = -1, treeRss = -1, treePss = -1;
    if (settled >= 0) {
        drawn = w.cur.since;
        w.savePpmPair(dir, "settled", "last-differing");
        rss = double(statusKb(pid, "status", "VmRSS:"));
        treeRss = treePss = 0;
        for (pid_t p : descendants(readProcs(), pid)) {
            treeRss += double(std::max(0L, statusKb(p, "status", "VmRSS:")));
            treePss += double(std::max(0L, statusKb(p, "smaps_rollup", "Pss:")));
        }
    }
    put("mapped_ms", w.mapped);
    put("first_paint_ms", w.firstPaint);
    put("drawn_ms", drawn);
    put("settled_ms", settled);
    put("rss_kb", rss);
    put("tree_rss_kb", treeRss);
    put("tree_pss_kb", treePss);

    if (settled >= 0 && clickX >= 0 && !w.exited) {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), w.rect.x + clickX, w.rect.y + clickY, CurrentTime);
        XFlush(dpy);
        w.quiet(500, timeoutMs); // hovering may light the box up
        const double click = w.t();
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XFlush(dpy);
        const double again = w.settle(quietMs, timeoutMs, click);
        put("bold_ms", again >= 0 && w.cur.since >= click ? w.cur.since - click : -1);
        if (again >= 0)
            w.savePpmPair(dir, "clicked-settled", "clicked-last-differing");
    }

    if (settled >= 0 && sizeX >= 0 && !w.exited) {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), w.rect.x + sizeX, w.rect.y + sizeY, CurrentTime);
        XFlush(dpy);
        w.quiet(500, timeoutMs);
        // Each change timed to its last frame before the screen went quiet.
        auto timed = [&](const std::function<void()> &change) {
            const double at = w.t();
            change();
            w.quiet(500, timeoutMs);
            return w.cur.since >= at ? w.cur.since - at : -1;
        };
        put("size_first_ms", timed([&] {
            XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
            XFlush(dpy);
        }));
        std::vector<double> steps;
        for (int k = 0; k < sizeKeys && !w.exited; ++k)
            steps.push_back(timed([&] { w.key(XK_Right); }));
        std::sort(steps.begin(), steps.end());
        put("size_max_ms", steps.empty() ? -1 : steps.back());
        put("size_median_ms", steps.empty() ? -1 : steps[steps.size() / 2]);
        w.savePpmPair(dir, "sized-settled", "sized-last-differing");
    }

    if (settled >= 0 && pages > 0 && !w.exited) {
        if (!early)
            fastPass();
        w.quiet(500, timeoutMs);
        w.key(XK_Home);
        w.quiet(500, timeoutMs);
        int sampled = 0, complete = 0, keptFrom = 1;
        bool savedMiss = false;
        for (int k = 1; k <= pages && !w.exited; ++k) {
            w.key(XK_Page_Down);
            if (k % every) {
                w.sleepFor(40);
                continue;
            }
            w.quiet(500, timeoutMs);
            Frame r;
            if (w.grab(r, crop))
                ref[size_t(k)] = r.hash;
            ++sampled;
            if (fast[size_t(k)] && fast[size_t(k)] == ref[size_t(k)]) {
                ++complete;
                continue;
            }
            keptFrom = k + 1;
            if (!savedMiss) {
                savedMiss = true;
                savePpm(dir, ("page-" + std::to_string(k) + "-after-30ms").c_str(), fastFrames[size_t(k)]);
                savePpm(dir, ("page-" + std::to_string(k) + "-settled").c_str(), r);
            }
        }
        // Keys that moved nothing would make every page look complete.
        std::vector<uint64_t> seen;
        for (int k = every; k <= pages; k += every)
            if (ref[size_t(k)] && std::find(seen.begin(), seen.end(), ref[size_t(k)]) == seen.end())
                seen.push_back(ref[size_t(k)]);
        put("pages", sampled);
        put("distinct", double(seen.size()));
        put("complete", seen.size() > 1 ? complete : -1);
        put("kept_from", keptFrom > pages ? -1 : keptFrom);
        put("turn_max_ms", w.turnMax);
        put("slow_turns", w.turnMax < 0 ? -1 : w.turnsOver16);
    }

    if (!w.exited) {
        kill(-pid, SIGTERM);
        for (int k = 0; k < 200 && !w.reap(); ++k)
            usleep(10000);
        if (!w.exited) {
            kill(-pid, SIGKILL);
            wait4(pid, &w.status, 0, &w.ru);
        }
    }
    kill(-pid, SIGKILL); // whatever the program left behind
    put("peak_rss_kb", double(w.ru.ru_maxrss));
    std::printf("%s\n", out.c_str());
    XCloseDisplay(dpy);
    return 0;
}
