#pragma once
// xsettle's watch over one program: its window's frames through X DAMAGE,
// its process tree's CPU, and the keys and clicks sent to it.

#include "xsettlesupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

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
#include <map>
#include <string>
#include <vector>

namespace xsettle {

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

} // namespace xsettle
