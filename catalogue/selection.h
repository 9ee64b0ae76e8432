#pragma once
// What the window shows of the current item: its name and "k. von n".

#include <QString>

#include <optional>

namespace glyphora {

class FontList;

struct SelectionTexts {
    QString name;
    QString status;
};

// Nothing when the list is empty or the current item holds no line break: the
// display then keeps what it showed before.
std::optional<SelectionTexts> CurrentSelection(const FontList &list);

QString StatusText(int position, int count);

// A right-button press marks the current item (UserMark); other buttons do nothing.
void MarkItem(FontList &list, int button);

// Copy in the list: the current font's name alone, without the sample.
void CopyName(const FontList &list);

} // namespace glyphora
