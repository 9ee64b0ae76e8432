/*
 * Weighs the letters of a text by whether the face draws them as something else, skipping
 * characters without a letter bit.
 */
#include "catalogue/render/symbolface.h"

#include <QChar>

namespace glyphora {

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
    // Strict majority: 2 of 4 is false, 3 of 4 true.
    return count > 0 && 2 * others > count;
}

} // namespace glyphora
