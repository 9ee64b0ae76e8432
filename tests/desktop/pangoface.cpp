/* Asks Pango, as gucharmap does, what a font description means. For each
 * description on stdin (one a line) prints one line, tab-separated:
 *   listed  1 when its family is one of the families Pango lists (what
 *           gucharmap's font box offers), else 0
 *   size    the size in points
 *   file, index, PostScript name of the face Pango loads, and its sfnt
 *   'head' table in hex (empty for formats without one)
 */
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <pango/pangofc-font.h>
#include <pango/pangoft2.h>

#include <stdio.h>
#include <string.h>

static int listed(PangoFontMap *map, const char *family)
{
    PangoFontFamily **families = NULL;
    int n = 0, found = 0;
    pango_font_map_list_families(map, &families, &n);
    for (int i = 0; i < n && !found; ++i)
        found = strcmp(pango_font_family_get_name(families[i]), family) == 0;
    g_free(families);
    return found;
}

static void print_head(FT_Library lib, const char *file, int index)
{
    FT_Face face;
    if (FT_New_Face(lib, file, index, &face))
        return;
    FT_ULong length = 0;
    if (!FT_Load_Sfnt_Table(face, TTAG_head, 0, NULL, &length) && length > 0 && length < 4096) {
        unsigned char buf[4096];
        if (!FT_Load_Sfnt_Table(face, TTAG_head, 0, buf, &length))
            for (FT_ULong i = 0; i < length; ++i)
                printf("%02x", buf[i]);
    }
    FT_Done_Face(face);
}

int main(void)
{
    PangoFontMap *map = pango_ft2_font_map_new();
    PangoContext *context = pango_font_map_create_context(map);
    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        return 2;
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = 0;
        PangoFontDescription *desc = pango_font_description_from_string(line);
        const char *family = pango_font_description_get_family(desc);
        printf("%d\t%g\t", family ? listed(map, family) : 0,
               pango_font_description_get_size(desc) / (double)PANGO_SCALE);
        PangoFont *font = pango_font_map_load_font(map, context, desc);
        if (font && PANGO_IS_FC_FONT(font)) {
            FcPattern *p = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
            FcChar8 *file = NULL, *ps = NULL;
            int index = 0;
            FcPatternGetString(p, FC_FILE, 0, &file);
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &ps);
            printf("%s\t%d\t%s\t", file ? reinterpret_cast<char *>(file) : "", index, ps ? reinterpret_cast<char *>(ps) : "");
            if (file)
                print_head(lib, reinterpret_cast<const char *>(file), index);
        } else {
            printf("\t\t\t");
        }
        printf("\n");
        fflush(stdout);
        if (font)
            g_object_unref(font);
        pango_font_description_free(desc);
    }
    FT_Done_FreeType(lib);
    g_object_unref(context);
    g_object_unref(map);
    return 0;
}
