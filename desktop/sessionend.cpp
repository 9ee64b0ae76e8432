/*
 * Closes the window when the application is about to quit, or on SIGTERM or SIGINT. The signal
 * handler only writes a byte to a pipe; a QSocketNotifier on the other end wakes the event loop,
 * where widgets may be touched. Both ways share one lambda, which does nothing once the window is
 * destroyed.
 */
#include "desktop/sessionend.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace glyphora {

namespace {

int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the pipe.
void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void UnloadOnSessionEnd(QWidget &window)
{
    QPointer<QWidget> target(&window);
    const auto unload = [target] {
        if (target)
            target->close();
    };

    // The session manager's end of the session quits the application.
    QObject::connect(qGuiApp, &QGuiApplication::aboutToQuit, &window, unload);

    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [unload] {
        char buf[16];
        // The non-blocking end makes read() fail once the pipe is empty, which ends the loop;
        // bytes left in it would wake the notifier again.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        unload();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace glyphora
