#pragma once
// What Qt in a renderer process is given of the installed fonts. Started
// without fonts, Qt's fontconfig configuration has the real configuration's
// rules and none of its fonts, so that Qt's database starts empty: reading
// 50,000 installed fonts takes Qt over a second and holds 200 MB. Qt is then
// given a family's files when a face of it is first loaded (FaceFiles).
// The renderer's main() owns the one of its process; everyone that loads
// faces there is handed it.

#include <QByteArray>
#include <QList>
#include <QSet>

struct _FcConfig;

namespace glyphora {

class ProcessFonts
{
public:
    ProcessFonts() = default;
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
    // Gives Qt those of files it was not given before, and has Qt read its
    // database again if it got any.
    void give(const QList<QByteArray> &files);

private:
    _FcConfig *m_listed = nullptr;
    QSet<QByteArray> m_given; // for the process's life
};

} // namespace glyphora
