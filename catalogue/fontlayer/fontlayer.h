#pragma once
// The program's fonts below the window: fontconfig's start, the configuration
// that holds every installed font, the catalogue's families read ahead, the
// smaller configuration the window's Qt reads (catalogue/fontlayer/windowfaces.h)
// and the renderer processes that draw the list's rows. main() makes it
// before the QApplication (fontconfig needs none, and starts meanwhile) and
// lets it go after; whatever needs the application ends with InApplication,
// before the application goes.

#include "catalogue/fontlayer/installedfamily.h"

#include <QStringList>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

struct _FcConfig;

namespace glyphora {

class RowRenderer;

class FontLayer
{
public:
    // Starts fontconfig and the reading of the catalogue's families.
    FontLayer();
    // Ends what is still running (see InApplication) and lets the
    // configurations go.
    ~FontLayer();
    FontLayer(const FontLayer &) = delete;
    FontLayer &operator=(const FontLayer &) = delete;

    // Whether fontconfig has started, waiting up to waitMs for it. On the
    // first start after fonts were installed it builds its caches first:
    // seconds with thousands of fonts.
    bool fontconfigStarted(int waitMs);

    // The configuration that holds every installed font, and its families as
    // Qt finds them; both wait for fontconfig to start.
    _FcConfig *installed();
    InstalledFamilies &families();

    // The catalogue's families: those read ahead, the first time; read anew
    // after that.
    QStringList screenFontNames();

    // The renderer processes, started with InApplication (or at the first
    // call); the QApplication must exist until they end with it.
    RowRenderer &renderers();

    // The application's default font named by its installed family. Once,
    // before any widget or metrics object uses that font.
    void useInstalledDefaultFont();

    // While it lives Qt's font database holds only the window's faces, read
    // on a thread from the moment it is made; made once the QApplication is
    // and fontconfig has started, gone before the application. It ends the
    // renderers too.
    // Waits for Qt's font database to be read. Before the event loop runs:
    // Qt ends the process with exit() from it when the X server goes, and a
    // thread still inside Qt's database would race the ending.
    void awaitQtFonts();

    class InApplication
    {
    public:
        explicit InApplication(FontLayer &layer);
        ~InApplication();
        InApplication(const InApplication &) = delete;
        InApplication &operator=(const InApplication &) = delete;

    private:
        FontLayer &m_layer;
    };

private:
    void keepQtToWindowFaces();
    void endInApplication();

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_fontconfigStarted = false;
    std::unique_ptr<InstalledFamilies> m_families; // once fontconfig has started
    std::future<QStringList> m_names;              // read ahead, until taken
    std::future<_FcConfig *> m_windowFaces;        // the window's configuration, until taken
    QStringList m_windowFamilies;                  // what it holds, once that is ready
    _FcConfig *m_qtConfig = nullptr;               // current while the window's Qt reads it
    std::unique_ptr<RowRenderer> m_renderers;
    std::thread m_reader, m_nameReader, m_qtFiller;
};

} // namespace glyphora
