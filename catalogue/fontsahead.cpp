#include "catalogue/fontsahead.h"

#include "catalogue/fonttable.h"
#include "catalogue/installedfamily.h"

#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace glyphora {

namespace {

std::mutex g_lock;
std::shared_future<void> g_fontconfigReady;
std::future<QStringList> g_names; // valid until taken

} // namespace

FontsAhead::FontsAhead()
{
    std::promise<void> ready;
    std::promise<QStringList> names;
    {
        const std::lock_guard<std::mutex> held(g_lock);
        g_fontconfigReady = ready.get_future().share();
        g_names = names.get_future();
    }
    m_reader = std::thread([ready = std::move(ready), names = std::move(names)]() mutable {
        FcInit();
        ready.set_value();
        // The names the list's and the desktop's default fonts resolve through.
        InstalledFamily({QStringLiteral("Sans Serif")});
        InstalledFamily({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
        names.set_value(ScreenFontNames());
    });
}

FontsAhead::~FontsAhead()
{
    if (m_reader.joinable())
        m_reader.join();
    const std::lock_guard<std::mutex> held(g_lock);
    g_names = {};
    g_fontconfigReady = {};
}

std::thread FontsAhead::fillQtDatabase()
{
    std::shared_future<void> ready;
    {
        const std::lock_guard<std::mutex> held(g_lock);
        ready = g_fontconfigReady;
    }
    return std::thread([ready] {
        // Two threads starting fontconfig would each read every cache.
        if (ready.valid())
            ready.wait();
        QFontDatabase::families();
    });
}

QStringList FontsAhead::screenFontNames()
{
    std::future<QStringList> ahead;
    {
        const std::lock_guard<std::mutex> held(g_lock);
        ahead = std::move(g_names);
    }
    return ahead.valid() ? ahead.get() : ScreenFontNames();
}

} // namespace glyphora
