#pragma once
// Start-up with thousands of fonts installed. Qt's font database reads every
// installed font before the first line of text can be laid out: 120 ms with
// 10,000 families, under a lock every text layout waits on, and it keeps
// each face it knows for the whole run. The window draws no catalogue face
// itself (renderer processes do), so Qt reads, for the whole run, a
// configuration that holds only the faces the window's own text is drawn in
// (and those fontconfig falls back on for them), with all of the real one's
// rules. The catalogue's families are read from the real configuration
// (InstalledFonts()) on a thread meanwhile.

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

    // Qt's font database on the window's faces alone, while it exists: made
    // once the QApplication is (after fontconfig has started), gone before it goes.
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

    // The families read ahead, the first time; read anew after that.
    static QStringList screenFontNames();

private:
    std::thread m_reader;
    std::thread m_names;
};

} // namespace glyphora
