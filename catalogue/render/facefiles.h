#pragma once
// Loading an installed face in a time that does not grow with the number of
// installed fonts. Qt picks the face's file in its own database quickly, but
// then asks fontconfig for the face's rendering settings (hinting,
// antialiasing, subpixel order) with a full match against every installed
// font: 7 ms a face with 10,000 families. Here the files of every family are
// read from fontconfig once, and a face is loaded while fontconfig's current
// configuration is one that holds only the faces that match could pick (every
// face of the family's files), each already prepared with the real
// configuration's rules for its file and size (FcFontRenderPrepare, the step
// that ends a full match). The face is Qt's choice, and the match among those
// faces picks what it picks among all; so the face looks exactly as drawText
// draws it, synthetic bold and italic included.

#include "catalogue/render/facevetting.h"
#include "catalogue/render/processfonts.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

struct _FcConfig;
struct _FcPattern;

namespace glyphora {

class FaceFiles
{
public:
    // With Qt holding every installed font, as Qt reads them itself.
    FaceFiles();
    // In a process whose Qt is given fonts by qt: once it is lean, the real
    // configuration is listed, and Qt is given a family's files (every file
    // fontconfig lists the family in) when a face of it is first loaded; Qt
    // chooses among them by its own rule.
    explicit FaceFiles(ProcessFonts &qt);
    ~FaceFiles();
    FaceFiles(const FaceFiles &) = delete;
    FaceFiles &operator=(const FaceFiles &) = delete;

    // Runs qtLoad, which makes Qt load font's face, with the settings
    // prepared for the faces of font's family's files. Families fontconfig
    // does not list, or with more faces than that is worth, load as Qt loads
    // them. Returns whether the settings were prepared. While Qt is lean,
    // the family's files are given to Qt first.
    bool load(const QFont &font, const std::function<void()> &qtLoad);

    // The faces fontconfig lists under family (UTF-8) as FcFontList matches
    // a family: by any of a face's names, case and blanks ignored; each once.
    // They stay valid until the configuration changes.
    std::vector<const _FcPattern *> listed(const QByteArray &family);
    // listed(family) as the face check chooses among them; nullopt when
    // there are none or too many to send (the check then lists them itself).
    std::optional<std::vector<VetCandidate>> vetCandidates(const QString &family);
    // A name (family, style) as fontconfig compares names when it lists
    // fonts: case folded its way, spaces dropped.
    static QByteArray Folded(const QByteArray &name);

    // Whether file is one of the files fontconfig lists family in.
    bool lists(const QByteArray &family, const QByteArray &file);
    // Whether Qt's database holds only the families it was given.
    bool lean() const { return m_qt && m_qt->lean(); }
    // How often Qt forgot families it was given (ProcessFonts).
    quint64 forgettings() const { return m_qt ? m_qt->forgettings() : 0; }

private:
    void reset();
    void giveFiles(const QByteArray &family);
    void index();
    // The faces a match for family's faces can end at: every face of their
    // files; empty when there are more than are worth preparing.
    std::vector<_FcPattern *> facesToPrepare(const QByteArray &family);
    _FcPattern *requestAt(int pixelSize);
    bool emptySingle();

    _FcConfig *m_config = nullptr; // the real one, referenced while indexed
    _FcConfig *m_single = nullptr; // holds the faces prepared for one load
    // Every family name of every face, by the hash of its folded form, then
    // by name; a name's faces together.
    struct Entry {
        quint32 hash;
        quint32 order; // where fontconfig lists it
        const char *name;
        _FcPattern *face;
        bool operator<(const Entry &o) const;
    };
    using Entries = std::vector<Entry>;
    Entries m_entries;
    std::pair<Entries::const_iterator, Entries::const_iterator> foldingLike(const char *name) const;
    // Every face, by the hash of its file's name: a file's faces together.
    std::vector<std::pair<quint32, _FcPattern *>> m_byFile;
    QHash<int, _FcPattern *> m_requests; // substituted, by pixel size
    ProcessFonts *m_qt = nullptr; // none: Qt holds every installed font
    bool m_qtRead = false; // Qt has read the installed fonts
};

} // namespace glyphora
