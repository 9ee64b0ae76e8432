#include "catalogue/fillfontlist.h"

#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "catalogue/insertsorted.h"

#include <QGuiApplication>

namespace glyphora {

namespace {
// The cursor comes back however the fill ends.
struct BusyCursor {
    // Qt hands the cursor to the windows at once; nothing here may run the
    // event loop, the window takes no input while it fills.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};
} // namespace

void FillFontList(FontList &list, const FontTable &table, const std::function<void()> &showSelection)
{
    BusyCursor busy;
    list.Clear();
    {
        SuspendedRedraw suspended(list);
        bool band = true;
        const int count = table.FontCount();
        for (int i = 0; i < count; ++i) {
            const std::optional<QString> name = table.Fonts(i);
            if (!name)
                continue;
            int p = NotPlaced;
            InsertSorted(list, MakeItemText(*name), p);
            list.setItemFontName(p, *name);
        }
        list.setListIndex(0);
        for (int i = 0; i < list.ListCount(); ++i) {
            if (band) {
                list.setItemForeColor(i, LightRed);
                band = false;
            } else {
                band = true;
            }
        }
    }
    if (showSelection)
        showSelection();
}

void FillFontList(FontList &list, const FontTableSource &source, const std::function<void()> &showSelection)
{
    BusyCursor busy;
    const std::unique_ptr<FontTable> table = source ? source() : nullptr;
    const NamedFontTable none;
    FillFontList(list, table ? *table : static_cast<const FontTable &>(none), showSelection);
}

} // namespace glyphora
