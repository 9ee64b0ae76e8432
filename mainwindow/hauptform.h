#pragma once
// The main window: the top panel with name, size, styles, source and launch
// buttons; the framed font list; the button row; the status bar. Every event
// of the window and its controls is wired in one place, wire().

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QShortcut;
class QSlider;

namespace glyphora {

class FontLayer;
class FontList;
class FocusReturn;
class FontTable;
class Launcher;
class SSPanel;
class StatusBar;
class TrayIcon;
class WindowList;

class Hauptform : public QWidget
{
    Q_OBJECT
public:
    // Where the two font tables come from; replaceable so tests can feed their own.
    struct Sources {
        std::function<std::unique_ptr<FontTable>()> screen;
        std::function<std::unique_ptr<FontTable>()> printer;
    };
    static Sources SystemSources(FontLayer &fonts);

    // A bare window of the form's caption, icon and size, drawn without any
    // font, to stand in for it while the fonts cannot be read yet.
    static std::unique_ptr<QWidget> StandIn();

    // fonts outlives the window.
    explicit Hauptform(FontLayer &fonts, Launcher *launcher = nullptr, QWidget *parent = nullptr);
    Hauptform(FontLayer &fonts, Sources sources, Launcher *launcher = nullptr, QWidget *parent = nullptr);
    ~Hauptform() override;

    // The load handler: centre, fill with the screen fonts, put the icon in the tray.
    void load();

    FontList *Schriften() const { return m_schriften; }
    QMenu *mnuShell() const { return m_mnuShell; }
    TrayIcon *tray() const { return m_tray; }

    // Window commands.
    void Minimise();
    void Restore();
    void Exit();
    void About();

signals:
    // The window was unloaded: the program ends.
    void unloaded();

protected:
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void build();
    void wire();
    // FillFontList on the table the option buttons choose.
    void fillFromChosenTable();
    void showSelection();
    void applyTaskbarRule();
    void hideIntoTray();

    FontLayer &m_fonts;
    Sources m_sources;
    Launcher *m_launcher = nullptr;
    std::unique_ptr<Launcher> m_ownLauncher;

    SSPanel *m_panel = nullptr;
    QLineEdit *m_schriftName = nullptr;
    QLineEdit *m_schriftGroesse = nullptr;
    QSlider *m_slider = nullptr;
    std::array<QCheckBox *, 4> m_styleBoxes{}; // prop1 … prop4
    QPushButton *m_charmapButton = nullptr;     // Command5
    QPushButton *m_fontsFolderButton = nullptr; // Command2
    QRadioButton *m_printerFonts = nullptr, *m_screenFonts = nullptr;
    QFrame *m_listFrame = nullptr; // Picture1
    FontList *m_schriften = nullptr;
    QPushButton *m_infoButton = nullptr;     // Command3
    QPushButton *m_minimiseButton = nullptr; // Command4
    QPushButton *m_exitButton = nullptr;     // Command1
    QLabel *m_taskPic = nullptr;
    StatusBar *m_statusBar = nullptr;
    QShortcut *m_findKey = nullptr; // Ctrl+F, anywhere in the window
    QShortcut *m_copyKey = nullptr; // Copy, in the list
    QMenu *m_mnuShell = nullptr;
    QAction *m_anzeigen = nullptr, *m_mnuInfo = nullptr, *m_beenden = nullptr;
    TrayIcon *m_tray = nullptr;
    WindowList *m_windowList = nullptr;
    FocusReturn *m_focusReturn = nullptr;
    // Hidden by the program into the tray: the window state cannot tell, as
    // Wayland clears the minimised state at once and X11 keeps it stale.
    bool m_hiddenInTray = false;
    // Minimised, as far as the program knows: on Wayland the compositor
    // never says, and Qt forgets it at once.
    bool m_minimised = false;
    bool m_unloaded = false;
    // Whether the option button being clicked was already the selected one.
    bool m_selectedAtPress = false;
};

} // namespace glyphora
