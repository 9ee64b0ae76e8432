#pragma once
// What Qt in a renderer process is given of the installed fonts. Started
// without fonts, Qt's fontconfig configuration has the real configuration's
// rules and none of its fonts, so that Qt's database starts empty: reading
// 50,000 installed fonts takes Qt over a second and holds 200 MB. Qt is then
// given a family's files when a face of it is first loaded (FaceFiles).
// Qt holds what it is given until it is taken back, and looks a face up
// among every family it holds: over a long session that grows its memory
// and each load's time without end, so the families not drawn for longest
// are taken back once it holds too many.
// The renderer's main() owns the one of its process; everyone that loads
// faces there is handed it.

#include <QByteArray>
#include <QHash>
#include <QList>

#include <list>

struct _FcConfig;

namespace glyphora {

class ProcessFonts
{
public:
    // Families held at once: 4 KB each, and 0.2 ms more on every load for
    // each thousand; taking half back has Qt read the other half's files
    // again, half a millisecond each: a row waits about 0.1 s once in
    // every 256 families new to it.
    static constexpr int kMostFamilies = 512;
    // Past mostFamilies, Qt is made to forget those drawn longest ago,
    // down to half as many.
    explicit ProcessFonts(int mostFamilies = kMostFamilies);
    ~ProcessFonts();
    ProcessFonts(const ProcessFonts &) = delete;
    ProcessFonts &operator=(const ProcessFonts &) = delete;

    // Makes Qt's configuration the one without fonts. Call before Qt reads
    // any font; false when fontconfig cannot make it (Qt then reads every
    // font, as without this).
    bool startWithoutFonts();
    // Whether Qt's database holds only the families it was given.
    bool lean() const { return m_listed != nullptr; }
    // The real configuration, which lists the installed fonts, while lean.
    _FcConfig *listed() const { return m_listed; }
    // Gives Qt those of family's files it does not hold, and counts the
    // family as drawn now; Qt reads its database again after a change.
    void give(const QByteArray &family, const QList<QByteArray> &files);
    // How often Qt was made to forget families: a face loaded before may
    // have to be loaded anew, its family given again.
    quint64 forgettings() const { return m_forgettings; }
    int familiesHeld() const { return int(m_families.size()); }
    int mostFamilies() const { return m_most; }

private:
    // Takes back the families drawn longest ago, and their files that no
    // family still held lists; whether Qt lost any.
    bool forgetOldest();

    _FcConfig *m_listed = nullptr;
    int m_most;
    struct File {
        int id = -1;       // Qt's, or -1 when Qt could not read it
        int families = 0;  // held families that list it
    };
    QHash<QByteArray, File> m_files;
    std::list<QByteArray> m_recent; // held families, drawn longest ago first
    struct Family {
        QList<QByteArray> files;
        std::list<QByteArray>::iterator recent;
    };
    QHash<QByteArray, Family> m_families;
    quint64 m_forgettings = 0;
};

} // namespace glyphora
