/*
 * Writes all four style attributes of every list item anew from the boxes' current states.
 */
#include "styling/styleboxes.h"

#include "catalogue/fontlist.h"

#include <QCheckBox>

namespace glyphora {

namespace {
bool on(const QCheckBox *box)
{
    // A null box counts as off, and so does a partially checked one.
    return box && box->checkState() == Qt::Checked;
}
} // namespace

void ApplyStyles(FontList &list, const std::array<QCheckBox *, 4> &prop)
{
    SuspendedRedraw suspended(list);
    for (int i = 0; i < list.ListCount(); ++i) {
        list.setItemFontItalic(i, on(prop[0]));
        list.setItemFontBold(i, on(prop[1]));
        list.setItemFontUnderline(i, on(prop[2]));
        list.setItemFontStrikethru(i, on(prop[3]));
    }
}

} // namespace glyphora
