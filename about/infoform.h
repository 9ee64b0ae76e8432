#pragma once
// The About box: title, version, banner, freeware notice and contact line. It
// closes at the first click on it and as soon as another window becomes active.

#include <QPointer>
#include <QWidget>

class QEvent;
class QKeyEvent;
class QMouseEvent;

namespace glyphora {

class InfoForm : public QWidget
{
    Q_OBJECT
public:
    // Closes an About box that is open, then shows a fresh one, centred and
    // modeless, with its own taskbar button. Open and Unload are the window's
    // own commands; current() is an accessor in Qt's style. Closed by the
    // user, the box gives the focus to opener, or else to the window that was
    // active when it opened.
    static InfoForm *Open(QWidget *opener = nullptr);
    // The About box on screen, or nullptr.
    static InfoForm *current();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    InfoForm();
    void Unload();

    // Before the window has once been active, a deactivation is the window
    // manager still settling it, not the user leaving.
    bool m_wasActive = false;
    // The window that was active when the box opened.
    QPointer<QWidget> m_opener;
};

} // namespace glyphora
