#include "catalogue/render/processfonts.h"

#include <QFontDatabase>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <algorithm>

#include <malloc.h>

namespace glyphora {

ProcessFonts::ProcessFonts(int mostFamilies) : m_most(std::max(2, mostFamilies)) {}

ProcessFonts::~ProcessFonts()
{
    if (m_listed)
        FcConfigDestroy(m_listed);
}

bool ProcessFonts::startWithoutFonts()
{
    if (m_listed)
        return true;
    FcConfig *real = FcConfigReference(nullptr);
    FcConfig *empty = FcConfigCreate();
    if (!real || !empty || !FcConfigParseAndLoad(empty, nullptr, FcFalse) || !FcConfigBuildFonts(empty)) {
        if (empty)
            FcConfigDestroy(empty);
        if (real)
            FcConfigDestroy(real);
        return false;
    }
    FcFontSet *fonts = FcConfigGetFonts(empty, FcSetSystem);
    for (int i = 0; fonts && i < fonts->nfont; ++i)
        FcPatternDestroy(fonts->fonts[i]);
    if (fonts)
        fonts->nfont = 0;
    // Makes its (empty) application set, where Qt adds the files it is given.
    FcConfigAppFontAddFile(empty, reinterpret_cast<const FcChar8 *>("/nonexistent/.glyphora"));
    if (!FcConfigSetCurrent(empty)) {
        FcConfigDestroy(empty);
        FcConfigDestroy(real);
        return false;
    }
    FcConfigDestroy(empty); // the current one is held by fontconfig
    m_listed = real;
    return true;
}

void ProcessFonts::give(const QByteArray &family, const QList<QByteArray> &files)
{
    if (const auto held = m_families.find(family); held != m_families.end()) {
        m_recent.splice(m_recent.end(), m_recent, held->recent);
        return;
    }
    Family f;
    bool changed = false;
    for (const QByteArray &path : files) {
        if (f.files.contains(path)) // a collection's faces share it
            continue;
        f.files << path;
        File &file = m_files[path];
        if (file.families++ == 0) {
            file.id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
            changed = true;
        }
    }
    m_recent.push_back(family);
    f.recent = std::prev(m_recent.end());
    m_families.insert(family, std::move(f));
    // Added first, taken back after: Qt reads what it still holds once.
    const bool forgot = m_families.size() > m_most && forgetOldest();
    // Qt reads its database again after a change; here, while the
    // configuration current is the one it adds to.
    if (changed || forgot)
        (void)QFontDatabase::families();
    // What Qt and fontconfig freed goes back to the system, not kept for a
    // peak that may not come again.
    if (forgot)
        malloc_trim(0);
}

bool ProcessFonts::forgetOldest()
{
    bool removed = false;
    while (m_families.size() > m_most / 2) {
        const auto family = m_families.find(m_recent.front());
        for (const QByteArray &path : std::as_const(family->files)) {
            const auto file = m_files.find(path);
            if (--file->families > 0)
                continue;
            // Each removal has Qt read every file it holds again, but only
            // when it is next asked: once for all of them.
            if (file->id >= 0)
                removed = QFontDatabase::removeApplicationFont(file->id) || removed;
            m_files.erase(file);
        }
        m_families.erase(family);
        m_recent.pop_front();
    }
    ++m_forgettings;
    return removed;
}

} // namespace glyphora
