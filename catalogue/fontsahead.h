#pragma once
// Start-up with thousands of fonts installed. Qt's font database reads every
// installed font before the first line of text can be laid out: 120 ms with
// 10,000 families, under a lock every text layout waits on. So Qt first reads
// a configuration that holds only the faces the window's own text is drawn in
// (and those fontconfig falls back on for them), with all of the real one's
// rules; the window is made, filled and painted; then Qt reads every
// installed font on a thread of its own. Until it has, no row is drawn in its
// own face. Meanwhile the catalogue's families are read from the real
// configuration on another thread.

#include <QObject>
#include <QStringList>

#include <thread>

class QWidget;

namespace glyphora {

class FontsAhead
{
public:
    // Starts fontconfig and the reading of the catalogue's families. Before
    // the QApplication: fontconfig needs none.
    FontsAhead();
    // Waits for whatever is still running and lets the configurations go.
    ~FontsAhead();
    FontsAhead(const FontsAhead &) = delete;
    FontsAhead &operator=(const FontsAhead &) = delete;

    // Qt's font database in the two steps above, while it exists: made once
    // the QApplication is (after fontconfig has started), gone before it goes.
    class Filling
    {
    public:
        Filling();
        ~Filling();
        Filling(const Filling &) = delete;
        Filling &operator=(const Filling &) = delete;
    };

    // Whether fontconfig has started, waiting up to waitMs for it. On the
    // first start after fonts were installed it builds its caches first:
    // seconds with thousands of fonts.
    static bool fontconfigStarted(int waitMs);

    // Begins Qt's reading of every installed font once window has been
    // painted (or after a second at most, if it is not shown).
    static void ReadAllAfterFirstPaint(QWidget &window);
    // Whether Qt's database holds every installed font. True where start-up
    // did not go through FontsAhead.
    static bool allRead();
    // Waits until it does, beginning the reading if it has not begun yet.
    // For what needs Qt to know a face at once (the printer table, the
    // character map).
    static void waitUntilAllRead();
    // Emits allFontsRead() on the main thread once allRead() became true.
    static QObject *notifier();

    // The families read ahead, the first time; read anew after that.
    static QStringList screenFontNames();

private:
    std::thread m_reader;
    std::thread m_names;
};

class FontsReadNotifier : public QObject
{
    Q_OBJECT
signals:
    void allFontsRead();
};

} // namespace glyphora
