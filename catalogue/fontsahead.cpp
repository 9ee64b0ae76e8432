#include "catalogue/fontsahead.h"

#include "catalogue/fonttable.h"
#include "catalogue/installedfamily.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace glyphora {

namespace {

// The families the window's own text is drawn in before the catalogue's
// faces: the desktop's default (Qt's "Sans Serif" where the desktop names
// none) and the list's own font.
QStringList windowFamilies()
{
    // Each a full match against every font: on threads of their own.
    auto list = std::async(std::launch::async, [] {
        return InstalledFamily({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
    });
    const QString desktop = InstalledFamily({QStringLiteral("Sans Serif")});
    return {desktop, list.get()};
}

// Family names as fontconfig compares them, near enough: ASCII case ignored.
QByteArray folded(const char *name)
{
    return QByteArray(name).toLower();
}

// Whether wanted holds name, folded without an allocation: every installed
// face is asked, on the way to the first paint.
bool wantedName(const QSet<QByteArray> &wanted, const char *name)
{
    char buffer[256];
    size_t n = 0;
    for (; name[n]; ++n) {
        if (n == sizeof buffer)
            return wanted.contains(folded(name));
        const char c = name[n];
        buffer[n] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return wanted.contains(QByteArray::fromRawData(buffer, qsizetype(n)));
}

// What Qt falls back on for text the family lacks, asked as Qt asks: the
// fonts that add to what the ones before them cover, in fontconfig's order.
void addFallbacks(FcConfig *installed, const QString &family, QSet<QByteArray> &into)
{
    FcPattern *want = FcPatternCreate();
    if (!want)
        return;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcPattern *language = FcPatternCreate();
    FcChar8 *lang = nullptr;
    if (language) {
        FcDefaultSubstitute(language);
        if (FcPatternGetString(language, FC_LANG, 0, &lang) == FcResultMatch)
            FcPatternAddString(want, FC_LANG, lang);
        FcPatternDestroy(language);
    }
    FcConfigSubstitute(installed, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcFontSet *sorted = FcFontSort(installed, want, FcTrue, nullptr, &result);
    FcPatternDestroy(want);
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcChar8 *first = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &first) == FcResultMatch)
            into.insert(folded(reinterpret_cast<const char *>(first)));
    }
    if (sorted)
        FcFontSetDestroy(sorted);
}

// The families whose faces the start-up configuration holds: families, and
// those they fall back on.
QSet<QByteArray> wantedFamilies(FcConfig *installed, const QStringList &families)
{
    QSet<QByteArray> wanted;
    for (const QString &family : families) {
        const QByteArray key = folded(family.toUtf8().constData());
        if (family.isEmpty() || wanted.contains(key))
            continue;
        wanted.insert(key);
        addFallbacks(installed, family, wanted);
    }
    return wanted;
}

// A configuration with the real one's rules and files, read from the caches
// it has just read.
FcConfig *sameFiles()
{
    FcConfig *config = FcConfigCreate();
    if (config && (!FcConfigParseAndLoad(config, nullptr, FcFalse) || !FcConfigBuildFonts(config))) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// config with only the faces of the wanted families; nullptr if none is left.
FcConfig *keepOnly(FcConfig *config, const QSet<QByteArray> &wanted)
{
    if (!config)
        return nullptr;
    FcFontSet *fonts = FcConfigGetFonts(config, FcSetSystem);
    int kept = 0;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern *font = fonts->fonts[i];
        bool keep = false;
        FcChar8 *name = nullptr;
        for (int k = 0; !keep && FcPatternGetString(font, FC_FAMILY, k, &name) == FcResultMatch; ++k)
            keep = wantedName(wanted, reinterpret_cast<const char *>(name));
        if (keep)
            fonts->fonts[kept++] = font;
        else
            FcPatternDestroy(font);
    }
    if (fonts)
        fonts->nfont = kept;
    if (kept == 0) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// A configuration with the real one's rules that holds every face of
// families and of those they fall back on; nullptr if none can be made.
FcConfig *startupConfig(FcConfig *installed, const QStringList &families)
{
    auto files = std::async(std::launch::async, sameFiles);
    const QSet<QByteArray> wanted = wantedFamilies(installed, families);
    FcConfig *config = files.get();
    if (wanted.isEmpty()) {
        if (config)
            FcConfigDestroy(config);
        return nullptr;
    }
    return keepOnly(config, wanted);
}

std::mutex g_lock;
std::condition_variable g_changed;
bool g_fontconfigStarted = true;       // false while a FontsAhead starts it
std::future<QStringList> g_names;      // read ahead, until taken
std::future<FcConfig *> g_startup;     // the start-up configuration, until taken
QStringList g_windowFamilies;          // what it holds, once g_startup is ready
FcConfig *g_startupConfig = nullptr;   // referenced while current
// Qt ends the process with exit() when the display server goes away, and a
// std::thread still joinable when the statics go would abort it instead.
struct ReaderThread : std::thread {
    using std::thread::operator=;
    ~ReaderThread()
    {
        if (joinable())
            join();
    }
};
ReaderThread g_filler;

void waitForFontconfig()
{
    std::unique_lock<std::mutex> held(g_lock);
    g_changed.wait(held, [] { return g_fontconfigStarted; });
}

} // namespace

FontsAhead::FontsAhead()
{
    std::promise<QStringList> names;
    std::promise<FcConfig *> startup;
    {
        const std::lock_guard<std::mutex> held(g_lock);
        g_fontconfigStarted = false;
        g_names = names.get_future();
        g_startup = startup.get_future();
    }
    m_reader = std::thread([startup = std::move(startup)]() mutable {
        FcInit();
        SetInstalledFonts(FcConfigGetCurrent());
        {
            const std::lock_guard<std::mutex> held(g_lock);
            g_fontconfigStarted = true;
        }
        g_changed.notify_all();
        g_windowFamilies = windowFamilies();
        startup.set_value(startupConfig(InstalledFonts(), g_windowFamilies));
    });
    m_names = std::thread([names = std::move(names)]() mutable {
        waitForFontconfig();
        names.set_value(ScreenFontNames());
    });
}

FontsAhead::~FontsAhead()
{
    if (m_reader.joinable())
        m_reader.join();
    if (m_names.joinable())
        m_names.join();
    std::future<FcConfig *> unused;
    {
        const std::lock_guard<std::mutex> held(g_lock);
        g_names = {};
        unused = std::move(g_startup);
    }
    if (unused.valid()) {
        if (FcConfig *config = unused.get())
            FcConfigDestroy(config);
    }
    SetInstalledFonts(nullptr);
    const std::lock_guard<std::mutex> held(g_lock);
    g_fontconfigStarted = true;
}

FontsAhead::Filling::Filling()
{
    // fontconfig started twice would read every cache twice.
    waitForFontconfig();
    std::future<FcConfig *> ahead;
    {
        const std::lock_guard<std::mutex> held(g_lock);
        ahead = std::move(g_startup);
    }
    FcConfig *startup = ahead.valid() ? ahead.get() : nullptr;
    // A desktop whose default font is none of those read ahead.
    const QString family = WithInstalledFamily(QGuiApplication::font()).families().value(0);
    if (startup && !family.isEmpty() && !g_windowFamilies.contains(family, Qt::CaseInsensitive)) {
        FcConfigDestroy(startup);
        startup = startupConfig(InstalledFonts(), g_windowFamilies << family);
    }
    if (startup && FcConfigSetCurrent(startup))
        g_startupConfig = startup;
    else if (startup)
        FcConfigDestroy(startup);
    g_filler = std::thread([] { QFontDatabase::families(); });
}

FontsAhead::Filling::~Filling()
{
    if (g_filler.joinable())
        g_filler.join();
    if (g_startupConfig) {
        FcConfigSetCurrent(InstalledFonts());
        FcConfigDestroy(g_startupConfig);
        g_startupConfig = nullptr;
    }
}

bool FontsAhead::fontconfigStarted(int waitMs)
{
    std::unique_lock<std::mutex> held(g_lock);
    return g_changed.wait_for(held, std::chrono::milliseconds(std::max(0, waitMs)),
                              [] { return g_fontconfigStarted; });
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
