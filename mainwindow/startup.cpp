#include "mainwindow/startup.h"

#include "desktop/sessionend.h"
#include "mainwindow/hauptform.h"
#include "version.h"

#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace glyphora {

namespace {

QByteArray argValue(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        while (*a == '-')
            ++a;
        const size_t n = std::strlen(name);
        if (std::strncmp(a, name, n) == 0) {
            if (a[n] == '=')
                return a + n + 1;
            if (a[n] == '\0' && i + 1 < argc)
                return argv[i + 1];
        }
    }
    return {};
}

// Opens the X display through libxcb, loaded at run time so the program does
// not depend on X where it runs on Wayland.
bool x11Reachable(const QByteArray &display)
{
    void *xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return false;
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        void *c = connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        ok = c && hasError(c) == 0;
        if (c)
            disconnect(c);
    }
    dlclose(xcb);
    return ok;
}

} // namespace

bool DisplayReachable(int argc, char **argv)
{
    QByteArray platform = argValue(argc, argv, "platform");
    if (platform.isEmpty())
        platform = qgetenv("QT_QPA_PLATFORM");
    // Platforms that need no display server, or that Qt picks itself (Wayland).
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    if (platform.isEmpty() && !qgetenv("WAYLAND_DISPLAY").isEmpty())
        return true;
    QByteArray display = argValue(argc, argv, "display");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    if (!display.isEmpty() && x11Reachable(display))
        return true;
    std::fputs("glyphora: Keine grafische Anzeige erreichbar (DISPLAY bzw. WAYLAND_DISPLAY "
               "fehlt oder lässt sich nicht öffnen).\n",
               stderr);
    return false;
}

int Run(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("glyphora"));
    QApplication::setApplicationVersion(QStringLiteral(GLYPHORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(GLYPHORA_APP_ID));
    // A hidden main window in the tray is still the running program.
    QApplication::setQuitOnLastWindowClosed(false);

    Hauptform form;
    QObject::connect(&form, &Hauptform::unloaded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    UnloadOnSessionEnd(form);
    form.load();
    form.show();
    return app.exec();
}

} // namespace glyphora
