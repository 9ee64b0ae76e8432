#include "catalogue/render/symbolface.h"

#include "catalogue/fonttable.h"
#include "catalogue/render/facefiles.h"

#include <QByteArray>
#include <QFont>
#include <QFontInfo>
#include <QRawFont>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace glyphora {

namespace {

bool isSfnt(const char *format)
{
    return format && (qstrcmp(format, "TrueType") == 0 || qstrcmp(format, "CFF") == 0);
}

struct FreeType {
    FT_Library lib = nullptr;
    FreeType() { FT_Init_FreeType(&lib); }
    ~FreeType()
    {
        if (lib)
            FT_Done_FreeType(lib);
    }
};

// The verdict on one font file: its letters as it maps them.
bool fileDrawsSymbols(FT_Library lib, const char *file, int index, QStringView text)
{
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file, index, &face))
        return false;
    const std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> hold(face, &FT_Done_Face);
    return DrawsSymbols(LettersOf(face), text);
}

} // namespace

bool DrawsSymbols(const FaceLetters &letters, QStringView text)
{
    if (!letters.unicode)
        return true;
    int count = 0, others = 0;
    for (QChar ch : text) {
        const int bit = LetterBit(ch.toLatin1());
        if (bit < 0)
            continue;
        ++count;
        others += int((letters.others >> bit) & 1);
    }
    return count > 0 && 2 * others > count;
}

bool LettersAreSymbols(const QFont &font, QStringView text, FaceFiles &files,
                       const std::vector<FaceLetters> &known)
{
    static FreeType freetype;
    if (!freetype.lib)
        return false;
    // The files fontconfig lists for the face Qt draws, in the format Qt
    // loaded it from: sfnt where Qt reads tables from it, else Type 1 or
    // bitmap. Looked up in the index of every family's files, not listed
    // anew from all installed fonts for each face.
    const QFontInfo info(font);
    const bool drawnFromSfnt = !QRawFont::fromFont(font).fontTable("cmap").isEmpty();
    const QByteArray family = WithoutFoundry(info.family()).toUtf8(), style = info.styleName().toUtf8();
    const QByteArray wantedStyle = FaceFiles::Folded(style);
    // Matched as FcFontList matches a style.
    const auto hasStyle = [&wantedStyle](const FcPattern *face) {
        FcChar8 *s = nullptr;
        for (int n = 0; FcPatternGetString(face, FC_STYLE, n, &s) == FcResultMatch; ++n)
            if (FaceFiles::Folded(QByteArray(reinterpret_cast<const char *>(s))) == wantedStyle)
                return true;
        return false;
    };
    for (const FcPattern *face : files.listed(family)) {
        if (!style.isEmpty() && !hasStyle(face))
            continue;
        FcChar8 *file = nullptr, *format = nullptr;
        int index = 0;
        FcPatternGetString(face, FC_FILE, 0, &file);
        FcPatternGetString(face, FC_FONTFORMAT, 0, &format);
        FcPatternGetInteger(face, FC_INDEX, 0, &index);
        if (!file || isSfnt(reinterpret_cast<const char *>(format)) != drawnFromSfnt)
            continue;
        const char *path = reinterpret_cast<const char *>(file);
        const auto read = std::find_if(known.begin(), known.end(), [&](const FaceLetters &l) {
            return l.index == index && l.file == path;
        });
        if (read != known.end() ? DrawsSymbols(*read, text) : fileDrawsSymbols(freetype.lib, path, index, text))
            return true;
    }
    return false;
}

} // namespace glyphora
