/*
 * Finds a font's PostScript name in the raw bytes of its 'name' table, checking each offset
 * against the table's size before reading there.
 */
#include "catalogue/render/drawnface.h"

#include <QtEndian>

namespace glyphora {

QString PostScriptName(const QByteArray &table)
{
    const auto *d = reinterpret_cast<const uchar *>(table.constData());
    const qsizetype size = table.size();
    if (size < 6)
        return {};
    const int count = qFromBigEndian<quint16>(d + 2);
    const int strings = qFromBigEndian<quint16>(d + 4);
    for (int i = 0; i < count; ++i) {
        // Records of 12 bytes follow a 6-byte header: the third starts at 30 and ends at 42.
        const qsizetype rec = 6 + qsizetype(i) * 12;
        if (rec + 12 > size)
            break;
        const int platform = qFromBigEndian<quint16>(d + rec);
        const int nameId = qFromBigEndian<quint16>(d + rec + 6);
        const int length = qFromBigEndian<quint16>(d + rec + 8);
        const qsizetype at = qsizetype(strings) + qFromBigEndian<quint16>(d + rec + 10);
        // A record whose text runs past the end is skipped, as a later one may fit.
        if (nameId != 6 || at + length > size)
            continue;
        if (platform == 3 || platform == 0) {
            QString s;
            // Two bytes a character, high byte first; an odd last byte is left out.
            for (int k = 0; k + 1 < length; k += 2)
                s.append(QChar(qFromBigEndian<quint16>(d + at + k)));
            return s;
        }
        if (platform == 1)
            return QString::fromLatin1(reinterpret_cast<const char *>(d + at), length);
    }
    return {};
}

} // namespace glyphora
