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

// A glyph name that stands for the letter c: "A", "A.sc", "A_B", "uni0041", "u0041".
bool namesLetter(const QByteArray &glyph, char c)
{
    if (glyph.isEmpty())
        return true; // nothing to judge by
    if (glyph[0] == c && (glyph.size() == 1 || glyph[1] == '.' || glyph[1] == '_'))
        return true;
    const QByteArray hex = QByteArray::number(uchar(c), 16).toUpper().rightJustified(4, '0');
    return glyph.startsWith("uni" + hex) || glyph.startsWith("u" + hex);
}

// The verdict on one font file: its letters as it maps them.
bool fileDrawsSymbols(FT_Library lib, const char *file, int index, QStringView text)
{
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file, index, &face))
        return false;
    const std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> hold(face, &FT_Done_Face);
    bool unicode = false;
    for (int i = 0; i < face->num_charmaps; ++i)
        unicode = unicode || face->charmaps[i]->encoding == FT_ENCODING_UNICODE;
    if (!unicode)
        return true; // letters only through a symbol or custom encoding
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    int letters = 0, others = 0;
    for (QChar ch : text) {
        const char c = ch.toLatin1();
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            continue;
        ++letters;
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (glyph == 0) {
            ++others; // not in its Unicode map: drawn through its symbol map
            continue;
        }
        if (!FT_HAS_GLYPH_NAMES(face))
            continue;
        char name[64] = {};
        if (FT_Get_Glyph_Name(face, glyph, name, sizeof name) == 0 && !namesLetter(QByteArray(name), c))
            ++others;
    }
    return letters > 0 && 2 * others > letters;
}

} // namespace

bool LettersAreSymbols(const QFont &font, QStringView text, FaceFiles &files)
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
        if (fileDrawsSymbols(freetype.lib, reinterpret_cast<const char *>(file), index, text))
            return true;
    }
    return false;
}

} // namespace glyphora
