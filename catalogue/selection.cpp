/*
 * Reads the list's current row afresh on each call to name it, number it, mark it or copy its
 * name; nothing is kept here between calls.
 */
#include "catalogue/selection.h"

#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"

#include <QClipboard>
#include <QGuiApplication>

namespace glyphora {

QString StatusText(int position, int count)
{
    return QString::number(position) + QStringLiteral(". von ") + QString::number(count);
}

std::optional<SelectionTexts> CurrentSelection(const FontList &list)
{
    const int k = list.ListIndex();
    const std::optional<QString> text = list.List(k);
    if (!text)
        return std::nullopt;
    const FontNameResult name = FontNameOf(*text);
    if (!name.ok)
        return std::nullopt;
    // Rows count from 0 and the display from 1, so row 4 in a list of 20 reads "5. von 20".
    return SelectionTexts{name.name, StatusText(k + 1, list.ListCount())};
}

void MarkItem(FontList &list, int button)
{
    if (button == RightButtonCode)
        list.setItemMark(list.ListIndex(), UserMark);
}

void CopyName(const FontList &list)
{
    if (const std::optional<QString> text = list.List(list.ListIndex()))
        QGuiApplication::clipboard()->setText(ItemName(*text));
}

} // namespace glyphora
