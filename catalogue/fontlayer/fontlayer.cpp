/*
 * Starts fontconfig on a background thread and hands its results to the window as they become
 * ready. One thread publishes the installed families under m_lock and goes on to build the
 * window's smaller configuration, while a second waits for those families and reads the
 * catalogue's names. Both results travel through futures that are taken once. InApplication makes
 * the smaller configuration fontconfig's current one, and endInApplication() puts the full one
 * back.
 */
#include "catalogue/fontlayer/fontlayer.h"

#include "catalogue/fontlayer/windowfaces.h"
#include "catalogue/fonttable.h"
#include "catalogue/render/rowrenderer.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>

namespace glyphora {

FontLayer::FontLayer()
{
    std::promise<QStringList> names;
    std::promise<FcConfig *> windowFaces;
    m_names = names.get_future();
    m_windowFaces = windowFaces.get_future();
    m_reader = std::thread([this, windowFaces = std::move(windowFaces)]() mutable {
        FcInit();
        auto families = std::make_unique<InstalledFamilies>(FcConfigGetCurrent());
        InstalledFamilies &installed = *families;
        {
            // Moving the pointer leaves the object where it is, so the reference taken above stays
            // good.
            const std::lock_guard<std::mutex> held(m_lock);
            m_families = std::move(families);
            m_fontconfigStarted = true;
        }
        m_changed.notify_all();
        // Written without the lock: keepQtToWindowFaces() reads it only after get() on the future
        // fulfilled below.
        m_windowFamilies = WindowFamilies(installed);
        windowFaces.set_value(WindowFacesConfig(installed.config(), m_windowFamilies));
    });
    m_nameReader = std::thread([this, names = std::move(names)]() mutable {
        names.set_value(ScreenFontNames(installed()));
    });
}

FontLayer::~FontLayer()
{
    endInApplication();
    if (m_reader.joinable())
        m_reader.join();
    if (m_nameReader.joinable())
        m_nameReader.join();
    // Still valid means nobody took the configuration, so it is destroyed here.
    if (m_windowFaces.valid()) {
        if (FcConfig *unused = m_windowFaces.get())
            FcConfigDestroy(unused);
    }
}

bool FontLayer::fontconfigStarted(int waitMs)
{
    std::unique_lock<std::mutex> held(m_lock);
    return m_changed.wait_for(held, std::chrono::milliseconds(std::max(0, waitMs)),
                              [this] { return m_fontconfigStarted; });
}

InstalledFamilies &FontLayer::families()
{
    std::unique_lock<std::mutex> held(m_lock);
    m_changed.wait(held, [this] { return m_fontconfigStarted; });
    return *m_families;
}

FcConfig *FontLayer::installed()
{
    return families().config();
}

QStringList FontLayer::screenFontNames()
{
    std::future<QStringList> ahead;
    {
        const std::lock_guard<std::mutex> held(m_lock);
        // The move leaves m_names invalid, so a later call reads anew. get() must wait outside the
        // lock, because the name reader needs m_lock in families() to finish.
        ahead = std::move(m_names);
    }
    return ahead.valid() ? ahead.get() : ScreenFontNames(installed());
}

RowRenderer &FontLayer::renderers()
{
    if (!m_renderers)
        m_renderers = std::make_unique<RowRenderer>();
    return *m_renderers;
}

void FontLayer::useInstalledDefaultFont()
{
    QGuiApplication::setFont(families().withInstalledFamily(QGuiApplication::font()));
}

void FontLayer::keepQtToWindowFaces()
{
    // fontconfig started twice would read every cache twice.
    InstalledFamilies &installed = families();
    std::future<FcConfig *> ahead;
    {
        const std::lock_guard<std::mutex> held(m_lock);
        ahead = std::move(m_windowFaces);
    }
    FcConfig *config = ahead.valid() ? ahead.get() : nullptr;
    // A desktop whose default font is none of those read ahead.
    const QString family = installed.withInstalledFamily(QGuiApplication::font()).families().value(0);
    // With A and B read ahead and C as the default font, the configuration is built again for A, B
    // and C.
    if (config && !family.isEmpty() && !m_windowFamilies.contains(family, Qt::CaseInsensitive)) {
        FcConfigDestroy(config);
        config = WindowFacesConfig(installed.config(), m_windowFamilies << family);
    }
    if (config && FcConfigSetCurrent(config))
        m_qtConfig = config;
    else if (config)
        FcConfigDestroy(config);
    // Started after the switch, since Qt reads whichever configuration is current.
    m_qtFiller = std::thread([] { QFontDatabase::families(); });
}

void FontLayer::endInApplication()
{
    m_renderers.reset();
    // The filler may still be reading m_qtConfig, so it is joined before that is destroyed. A
    // second call, from the destructor, finds nothing left to end.
    awaitQtFonts();
    if (m_qtConfig) {
        FcConfigSetCurrent(installed());
        FcConfigDestroy(m_qtConfig);
        m_qtConfig = nullptr;
    }
}

FontLayer::InApplication::InApplication(FontLayer &layer) : m_layer(layer)
{
    // The renderers read the installed fonts while the window builds itself.
    (void)m_layer.renderers();
    m_layer.keepQtToWindowFaces();
}

FontLayer::InApplication::~InApplication()
{
    m_layer.endInApplication();
}

void FontLayer::awaitQtFonts()
{
    if (m_qtFiller.joinable())
        m_qtFiller.join();
}

} // namespace glyphora
