// Start-up to the first painted catalogue, measured from outside the program:
// starts it, finds its top-level window on the X server by _NET_WM_PID, and
// reads the window's pixels until the light-red band of the font list shows.
// Then reads the process's peak resident memory and ends it.
//
//   bench_startup [--runs N] [--timeout S] -- PROGRAM [ARGS...]
//
// Prints one line: runs, median/min/max milliseconds of the measured runs,
// the first (unmeasured, cache-warming) run, the first run's and the median
// time until a window of the program was first viewable (a stand-in while
// fontconfig builds its caches counts), and the median peak RSS in KiB.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double ms = -1;
    double mappedMs = -1; // a window of the program first viewable
    long rssKb = -1;
};

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

std::optional<uint32_t> windowPid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint32_t> pid;
    if (r && xcb_get_property_value_length(r) == 4)
        pid = *static_cast<uint32_t *>(xcb_get_property_value(r));
    free(r);
    return pid;
}

// The program's top-level window, also below a window manager's frame.
xcb_window_t findWindow(xcb_connection_t *c, xcb_window_t parent, pid_t pid, xcb_atom_t pidAtom, int depth)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *kids = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    xcb_window_t found = XCB_WINDOW_NONE;
    for (int i = 0; i < n && !found; ++i) {
        const std::optional<uint32_t> p = windowPid(c, kids[i], pidAtom);
        if (p && pid_t(*p) == pid)
            found = kids[i];
    }
    for (int i = 0; i < n && !found && depth > 1; ++i)
        found = findWindow(c, kids[i], pid, pidAtom, depth - 1);
    free(tree);
    return found;
}

bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return shown;
}

// Whether the window shows enough pure light red: the band of the catalogue.
bool catalogueShown(xcb_connection_t *c, xcb_window_t w)
{
    if (!viewable(c, w))
        return false;
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return false;
    const uint16_t width = g->width, height = g->height;
    const uint8_t depth = g->depth;
    free(g);
    xcb_generic_error_t *err = nullptr;
    xcb_get_image_reply_t *img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), &err);
    free(err);
    if (!img)
        return false;
    int red = 0;
    if (depth >= 24) {
        const uint8_t *p = xcb_get_image_data(img);
        const int len = xcb_get_image_data_length(img);
        for (int i = 0; i + 3 < len; i += 4) // B G R X on little-endian servers
            red += p[i + 2] > 220 && p[i + 1] < 40 && p[i] < 40;
    }
    free(img);
    return red >= 30;
}

long peakRssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

Run runOnce(xcb_connection_t *c, xcb_window_t root, xcb_atom_t pidAtom, char **argv, double timeoutS)
{
    Run run;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    xcb_window_t w = XCB_WINDOW_NONE;
    for (;;) {
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (elapsed > timeoutS * 1000) {
            std::fprintf(stderr, "bench_startup: no painted catalogue after %.0f s\n", timeoutS);
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_startup: the program ended before it showed its window\n");
            return run;
        }
        // Found anew each time: a window that stands in for the real one
        // while fontconfig builds its caches goes before the real one comes.
        w = findWindow(c, root, pid, pidAtom, 3);
        if (w && run.mappedMs < 0 && viewable(c, w))
            run.mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (w && catalogueShown(c, w)) {
            run.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            run.rssKb = peakRssKb(pid);
            break;
        }
        usleep(3000);
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return run;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return run;
}

template <class T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? T(-1) : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    double timeoutS = 60;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeoutS = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: bench_startup [--runs N] [--timeout S] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_startup: cannot open the X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");

    const Run first = runOnce(c, root, pidAtom, argv + i, timeoutS);
    std::vector<double> ms, mapped;
    std::vector<long> rss;
    for (int r = 0; r < runs; ++r) {
        const Run run = runOnce(c, root, pidAtom, argv + i, timeoutS);
        if (run.ms < 0) {
            xcb_disconnect(c);
            return 1;
        }
        ms.push_back(run.ms);
        mapped.push_back(run.mappedMs);
        rss.push_back(run.rssKb);
    }
    xcb_disconnect(c);
    if (first.ms < 0)
        return 1;
    std::printf("runs=%d median_ms=%.0f min_ms=%.0f max_ms=%.0f first_ms=%.0f first_mapped_ms=%.0f "
                "mapped_ms=%.0f peak_rss_kb=%ld\n",
                runs, median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()), first.ms, first.mappedMs, median(mapped), median(rss));
    return 0;
}
