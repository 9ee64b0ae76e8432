#pragma once
// Whether a minimised window keeps an entry the desktop shows, by which the
// user gets it back. On X the window manager and its panels are trusted to
// keep one. A Wayland compositor that minimises a window and offers no list
// of windows to any panel (weston) leaves nothing to click: there it is asked
// what its registry offers, once, on a short connection of this program's own.

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

class QSocketNotifier;

namespace glyphora {

// Whether a Wayland registry with these interfaces comes with a list of
// windows the desktop shows. The foreign-toplevel protocols of wlroots and
// ext are offered whether or not a panel shows them (sway offers one with no
// panel at all), so they do not count.
bool RegistryShowsWindows(const QStringList &interfaces);

// Reads wl_registry.global events from raw Wayland wire data: the interfaces
// named, and whether the round trip after get_registry came back. Whole
// messages are taken from the front of data; a partial one stays there.
struct RegistryRead {
    QStringList interfaces;
    bool done = false;   // wl_callback.done of the sync request
    bool broken = false; // not Wayland as the requests expect it
};
void ReadRegistry(QByteArray &data, RegistryRead &read);

// The two requests that ask for the registry (id 2) and a round trip after
// it (id 3), as the first a new connection sends.
QByteArray RegistryRequests();

class WindowList : public QObject
{
    Q_OBJECT
public:
    explicit WindowList(QObject *parent = nullptr);
    ~WindowList() override;

    // False on Wayland until the compositor answered, and where it did not.
    bool showsMinimised() const;

private:
    void readable();
    void finish(bool shows);

    std::optional<bool> m_shows; // set at once off Wayland
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_limit;
    QByteArray m_data;
    RegistryRead m_read;
};

} // namespace glyphora
