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

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A text caret blinking in a focused field is not the program still working.
bool isCaret(const XRectangle &r)
{
    return r.width <= 3;
}

int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0; // a window gone between its event and our request
}

struct Proc {
    pid_t ppid = 0;
    double cpuMs = 0;
};

// Every process on the machine with its parent and CPU so far (its own and
// its waited-for children's, so that a helper that ended still counts).
std::map<pid_t, Proc> readProcs()
{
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
        if (!f)
            continue;
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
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

struct Frame {
    uint64_t hash = 0;
    double since = -1; // the first grab of this run of equal frames
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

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
            const uint32_t v = f.px[size_t(y) * f.w + x];
            row[size_t(x) * 3] = (v >> 16) & 0xff;
            row[size_t(x) * 3 + 1] = (v >> 8) & 0xff;
            row[size_t(x) * 3 + 2] = v & 0xff;
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
}

class Watch
{
public:
    Display *dpy = nullptr;
    int damageEvent = 0;
    pid_t pid = 0, treeRoot = 0;
    double t0 = 0;
    double cpuLimit = 50, cpuQuiet = 2000;

    Window target = 0;
    XRectangle rect{}; // the target on the screen
    std::vector<XRectangle> carets; // window-relative, left out of the hashes
    bool focusOnMap = false;

    double mapped = -1, lastDamage = -1, lastGrab = -1e9;
    bool pending = false; // damage since the last grab
    bool grabbing = true;
    Frame cur, prev;      // prev: the last frame that differs from cur
    double firstPaint = -1;

    std::vector<std::pair<double, double>> cpu; // (time, tree CPU ms)
    double cpuCalm = 0;    // from here on no second had more than cpuLimit
    double cpuSampled = -1;
    size_t judged = 0, ahead = 0;

    // _NET_WM_PING round trips while pinging: one at a time.
    Atom protocols = 0, ping = 0;
    bool pinging = false;
    double pingSent = -1, turnMax = -1;
    long pingSerial = 0;
    int turnsOver16 = 0;

    bool exited = false;
    int status = 0;
    rusage ru{};

    double t() const { return nowMs() - t0; }

    void sampleCpu()
    {
        const double now = t();
        if (now - cpuSampled < 100)
            return;
        cpuSampled = now;
        const auto procs = readProcs();
        double sum = 0;
        // Not this watcher's own: its grabs are no work of the program's.
        for (pid_t p : descendants(procs, treeRoot)) {
            const auto it = procs.find(p);
            if (it != procs.end() && p != getpid())
                sum += it->second.cpuMs;
        }
        // Processes that ended between two samples take their CPU along
        // unless waited for; the total never goes back.
        if (!cpu.empty())
            sum = std::max(sum, cpu.back().second);
        cpu.emplace_back(now, sum);
        // Each second that starts at a sample and is over by now, judged once.
        while (judged < cpu.size() && cpu[judged].first + 1000 <= now) {
            ahead = std::max(ahead, judged);
            while (ahead + 1 < cpu.size() && cpu[ahead + 1].first <= cpu[judged].first + 1000)
                ++ahead;
            if (cpu[ahead].second - cpu[judged].second > cpuLimit)
                cpuCalm = std::max(cpuCalm, judged + 1 < cpu.size() ? cpu[judged + 1].first : now);
            ++judged;
        }
    }

    // The last second, not yet judged above, may still be busy.
    bool lastSecondCalm() const
    {
        if (cpu.size() < 2)
            return false;
        const double now = cpu.back().first;
        size_t i = cpu.size() - 1;
        while (i > 0 && cpu[i - 1].first >= now - 1000)
            --i;
        return cpu.back().second - cpu[i].second <= cpuLimit;
    }

    void pickTarget()
    {
        Window rootRet, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, DefaultRootWindow(dpy), &rootRet, &parent, &kids, &n))
            return;
        Window best = 0;
        long bestArea = 0;
        XWindowAttributes a{};
        for (unsigned k = 0; k < n; ++k) {
            if (!XGetWindowAttributes(dpy, kids[k], &a) || a.map_state != IsViewable ||
                a.override_redirect || a.c_class != InputOutput)
                continue;
            const long area = long(a.width) * a.height;
            if (area > bestArea) {
                best = kids[k];
                bestArea = area;
                rect = {short(a.x), short(a.y), (unsigned short)a.width, (unsigned short)a.height};
            }
        }
        if (kids)
            XFree(kids);
        if (best && best != target && focusOnMap)
            XSetInputFocus(dpy, best, RevertToPointerRoot, CurrentTime);
        target = best;
    }

    uint64_t hashOf(const Frame &f) const { return hashOf(f, carets); }
    static uint64_t hashOf(const Frame &f, const std::vector<XRectangle> &carets)
    {
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < f.h; ++y) {
            const uint32_t *row = f.px.data() + size_t(y) * f.w;
            for (int x = 0; x < f.w; ++x) {
                uint32_t v = row[x] & 0xffffff;
                for (const XRectangle &c : carets)
                    if (x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height)
                        v = 0;
                h = (h ^ v) * 1099511628211ull;
            }
        }
        return h ^ (uint64_t(f.w) << 48) ^ (uint64_t(f.h) << 32);
    }

    // crop: a part of the window only (window-relative), when its width is not 0.
    bool grab(Frame &f, XRectangle crop = {})
    {
        if (!target)
            return false;
        XRectangle r = rect;
        if (crop.width) {
            r.x = short(r.x + crop.x);
            r.y = short(r.y + crop.y);
            r.width = std::min<unsigned short>(crop.width, (unsigned short)std::max(0, rect.width - crop.x));
            r.height = std::min<unsigned short>(crop.height, (unsigned short)std::max(0, rect.height - crop.y));
        }
        const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
        const int x = std::max(0, int(r.x)), y = std::max(0, int(r.y));
        const int w = std::min(sw, r.x + r.width) - x, h = std::min(sh, r.y + r.height) - y;
        if (w <= 0 || h <= 0)
            return false;
        // From the root: what is on the screen, whatever the window's depth.
        XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!img)
            return false;
        f.w = w;
        f.h = h;
        f.px.resize(size_t(w) * h);
        if (img->bits_per_pixel == 32) {
            for (int yy = 0; yy < h; ++yy)
                std::memcpy(&f.px[size_t(yy) * w], img->data + size_t(yy) * img->bytes_per_line, size_t(w) * 4);
        } else {
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx)
                    f.px[size_t(yy) * w + xx] = uint32_t(XGetPixel(img, xx, yy));
        }
        XDestroyImage(img);
        f.hash = crop.width ? hashOf(f, {}) : hashOf(f, carets);
        return true;
    }

    // One more grab into the run of frames.
    void grabNow()
    {
        Frame f;
        const double now = t();
        lastGrab = now;
        pending = false;
        if (!grab(f))
            return;
        if (firstPaint < 0 && mapped >= 0) {
            const uint32_t first = f.px.empty() ? 0 : f.px[0] & 0xffffff;
            for (uint32_t v : f.px)
                if ((v & 0xffffff) != first) {
                    firstPaint = now;
                    break;
                }
        }
        if (cur.since >= 0 && f.hash == cur.hash)
            return;
        f.since = now;
        prev = std::move(cur);
        cur = std::move(f);
    }

    void addCaret(XRectangle r)
    {
        r.x = short(r.x - rect.x);
        r.y = short(r.y - rect.y);
        for (const XRectangle &c : carets)
            if (c.x == r.x && c.y == r.y && c.width == r.width && c.height == r.height)
                return;
        carets.push_back(r);
        // Hashed again without it: a caret alone never makes a new frame.
        cur.hash = hashOf(cur);
        prev.hash = hashOf(prev);
        if (!prev.px.empty() && prev.hash == cur.hash) {
            cur.since = prev.since;
            prev = Frame();
        }
    }

    bool inTarget(const XRectangle &r) const
    {
        return target && r.x < rect.x + rect.width && r.x + r.width > rect.x &&
               r.y < rect.y + rect.height && r.y + r.height > rect.y;
    }

    void handleEvents()
    {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            const double now = t();
            if (ev.type == MapNotify || ev.type == UnmapNotify || ev.type == ConfigureNotify ||
                ev.type == DestroyNotify) {
                if (ev.type == MapNotify && !ev.xmap.override_redirect && mapped < 0)
                    mapped = lastDamage = now;
                pickTarget();
                pending = true;
            } else if (ev.type == damageEvent + XDamageNotify) {
                const auto *d = reinterpret_cast<XDamageNotifyEvent *>(&ev);
                if (mapped < 0 || !inTarget(d->area))
                    continue;
                if (isCaret(d->area)) {
                    addCaret(d->area);
                    continue;
                }
                lastDamage = now;
                pending = true;
            } else if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
                       Atom(ev.xclient.data.l[0]) == ping && ev.xclient.data.l[1] == pingSerial &&
                       pingSent >= 0) {
                answered(now);
            }
        }
    }

    void answered(double now)
    {
        const double turn = now - pingSent;
        turnMax = std::max(turnMax, turn);
        turnsOver16 += turn > 16;
        pingSent = -1;
    }

    void sendPing()
    {
        if (!pinging || !target || pingSent >= 0)
            return;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = target;
        ev.xclient.message_type = protocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(ping);
        ev.xclient.data.l[1] = ++pingSerial; // the timestamp the answer carries back
        ev.xclient.data.l[2] = long(target);
        XSendEvent(dpy, target, False, NoEventMask, &ev);
        XFlush(dpy);
        pingSent = t();
    }

    // The ping still out counts as answered now: it has taken this long.
    void stopPinging()
    {
        if (pingSent >= 0)
            answered(t());
        pinging = false;
    }

    bool reap()
    {
        if (!exited && wait4(pid, &status, WNOHANG, &ru) == pid)
            exited = true;
        return exited;
    }

    // Events, grabs and CPU samples for up to ms, or until done() says so.
    template <class Done> void run(double ms, Done done)
    {
        const double end = t() + ms;
        pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
        for (;;) {
            handleEvents();
            if (grabbing && pending && t() - lastGrab >= 5)
                grabNow();
            sendPing();
            sampleCpu();
            const double left = end - t();
            if (done() || left <= 0 || reap())
                return;
            // Never past the end: a key's time is kept to the millisecond.
            poll(&pfd, 1, int(std::clamp(left, 0.0, pending || pinging ? 1.0 : 10.0)));
        }
    }

    void sleepFor(double ms)
    {
        run(ms, [] { return false; });
    }

    // Until the screen was quiet for quietMs and the tree's CPU for cpuQuiet;
    // returns when that began, or -1.
    double settle(double quietMs, double timeoutMs, double since)
    {
        cpuCalm = std::max(cpuCalm, since);
        bool ok = false;
        run(timeoutMs, [&] {
            const double now = t();
            ok = mapped >= 0 && now - lastDamage >= quietMs && now - cpuCalm >= cpuQuiet &&
                 lastSecondCalm();
            return ok;
        });
        if (!ok)
            return -1;
        grabNow(); // the settled frame, whatever damage said
        return std::max(lastDamage, cpuCalm);
    }

    // Until the screen was quiet for quietMs, CPU aside.
    void quiet(double quietMs, double timeoutMs)
    {
        sleepFor(50); // what the last key or click changes has reported itself
        run(timeoutMs, [&] { return t() - lastDamage >= quietMs; });
        grabNow();
    }

    void savePpmPair(const std::string &dir, const char *last, const char *before) const
    {
        savePpm(dir, last, cur);
        savePpm(dir, before, prev);
    }

    void key(KeySym sym)
    {
        const KeyCode kc = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, kc, True, CurrentTime);
        XTestFakeKeyEvent(dpy, kc, False, CurrentTime);
        XFlush(dpy);
    }
};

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
