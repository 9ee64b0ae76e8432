#include "catalogue/render/rowlines.h"

#include <QFontMetricsF>
#include <QPainter>

namespace glyphora {

QFont RowLines::loaded(const QFont &wanted)
{
    // A face of a family Qt forgot would load again as another family's.
    if (const quint64 n = m_files.forgettings(); n != m_forgettings) {
        m_faces.clear();
        m_forgettings = n;
    }
    const bool fresh = !m_faces.contains(wanted);
    const QFont f = m_faces.get(wanted);
    // Painters draw with copies of f that drop the face when they go; the
    // metrics tie it to f itself.
    const auto tie = [&f] { (void)QFontMetricsF(f).ascent(); };
    if (fresh)
        m_files.load(f, tie); // from the family's file, at a cost that does not grow with the installed count
    else
        tie();
    return f;
}

double RowLines::draw(QPainter &p, QPointF origin, const QFont &font, const QString &text,
                      int pixelSize)
{
    if (text.isEmpty())
        return 0;
    QFont sized = font;
    sized.setPixelSize(pixelSize);
    const QFont face = loaded(sized);
    p.setFont(face);
    p.drawText(origin, text);
    return QFontMetricsF(face).horizontalAdvance(text);
}

void RowLines::clear()
{
    m_faces.clear();
}

} // namespace glyphora
