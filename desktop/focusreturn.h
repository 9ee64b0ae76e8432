#pragma once
// The way back after a hand-over. The window has no taskbar button, and
// window managers leave such windows out of Alt+Tab: when the program it
// started (the character map, the file manager) ends or closes its window
// and no window is active then, a keyboard user would be left nowhere. So
// once armed by a hand-over, the window is given the focus back (giveBack)
// the moment the desktop says no window is active, until it has been active
// again after the other program. X11, where the window manager says so in
// _NET_ACTIVE_WINDOW; elsewhere it does nothing.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

class QWidget;

namespace glyphora {

class FocusReturn : public QObject, public QAbstractNativeEventFilter
{
public:
    FocusReturn(QWidget &window, std::function<void()> giveBack);
    ~FocusReturn() override;

    void arm();
    bool armed() const { return m_state != State::Idle; }

protected:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override;

private:
    enum class State { Idle, Armed, Away };
    quint32 activeWindow() const;
    bool isOurs(quint32 window) const;
    void onActiveWindow(quint32 active);
    void giveBackIfAlone();

    QWidget &m_window;
    std::function<void()> m_giveBack;
    State m_state = State::Idle;
    quint32 m_root = 0, m_atom = 0;
    quint32 m_other = 0; // the other program's window last active
};

} // namespace glyphora
