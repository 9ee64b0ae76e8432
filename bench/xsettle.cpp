// xsettle: starts a program on the current X display and watches it from
// outside, the same way for every program: when its first top-level window is
// mapped, and when the screen stops changing (X DAMAGE on the root window).
// Then it ends the program and prints
//   mapped_ms settled_ms peak_rss_kb
// settled_ms is the time of the last screen change before a quiet spell of
// -q milliseconds; -1 when the program never mapped or never went quiet.
//   xsettle [-q quiet_ms] [-t timeout_ms] -- PROGRAM [ARGS...]

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

int usage()
{
    std::fprintf(stderr, "usage: xsettle [-q quiet_ms] [-t timeout_ms] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    double quietMs = 1000, timeoutMs = 60000;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        }
        if (!std::strcmp(argv[i], "-q") && i + 1 < argc)
            quietMs = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "-t") && i + 1 < argc)
            timeoutMs = std::atof(argv[++i]);
        else
            return usage();
    }
    if (i >= argc)
        return usage();

    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "xsettle: cannot open the display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "xsettle: the X server lacks the DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    XSync(dpy, False);

    const double t0 = nowMs();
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

    double mapped = -1, lastDamage = -1;
    bool exited = false;
    int status = 0;
    rusage ru{};
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            const double t = nowMs() - t0;
            if (ev.type == MapNotify && ev.xmap.event == root && !ev.xmap.override_redirect) {
                if (mapped < 0)
                    mapped = lastDamage = t;
            } else if (ev.type == damageEvent + XDamageNotify) {
                const auto *d = reinterpret_cast<XDamageNotifyEvent *>(&ev);
                if (mapped >= 0 && !isCaret(d->area))
                    lastDamage = t;
            }
        }
        const double t = nowMs() - t0;
        if (mapped >= 0 && t - lastDamage >= quietMs)
            break;
        if (t >= timeoutMs)
            break;
        if (!exited && wait4(pid, &status, WNOHANG, &ru) == pid) {
            exited = true;
            if (mapped < 0)
                break;
        }
        poll(&pfd, 1, 10);
    }
    const bool settled = mapped >= 0 && nowMs() - t0 - lastDamage >= quietMs;

    if (!exited) {
        kill(-pid, SIGTERM);
        for (int k = 0; k < 200 && wait4(pid, &status, WNOHANG, &ru) != pid; ++k)
            usleep(10000);
        if (kill(pid, 0) == 0) {
            kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &ru);
        }
    }
    kill(-pid, SIGKILL); // whatever the program left behind
    std::printf("%.0f %.0f %ld\n", mapped, settled ? lastDamage : -1.0, ru.ru_maxrss);
    XCloseDisplay(dpy);
    return 0;
}
