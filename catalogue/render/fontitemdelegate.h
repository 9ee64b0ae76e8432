#pragma once
// Paints an item of the font list as two lines in its own face. The window
// never opens the face: a renderer process draws the part of the row in view
// (RowRenderer), asked when the row is painted or about to be (warm(), called
// by the idle prefetcher), and the row shows that picture in its colour.
// Until the picture is there, and for good if the face fails, the row shows
// its name in the list's own font and no sample. Row heights come from the
// list's own font at the item's size, clamped to a sane range of the size,
// and a name is cut to what a row can show before it is sent. Private to
// FontList.
//
// The list's own font is the window's: it is drawn here only once FreeType
// has passed it (FaceVetter, in a helper process).

#include "catalogue/render/facevetter.h"
#include "catalogue/render/rowlines.h"
#include "catalogue/render/rowrenderer.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

namespace glyphora {

class FontLayer;
class FontListModel;
class InstalledFamilies;
struct FontItem;

class FontItemDelegate : public QStyledItemDelegate
{
public:
    // The rows are drawn by fonts' renderers; fonts outlives the delegate.
    FontItemDelegate(FontListModel *model, FontLayer &fonts, QObject *parent);

    // The list's own font, what every unwritten attribute falls back to.
    // Setting it drops what was measured and loaded from the one before.
    void setListFont(const QFont &font);
    const QFont &listFont() const { return m_listFont; }

    // The font the item is drawn in at its whole-pixel size: in its own face,
    // or in the list's (for a name its face cannot draw).
    QFont fontFor(const FontItem &it, bool ownFace) const;

    // Asks for the picture of the row as it would show in view now; soon:
    // ahead of the rows only warmed.
    void warm(int row, qreal devicePixelRatio, bool soon = false) const;

    int smallestRowHeight() const { return rowHeight(1.0); }

    // What a screen reader is to add to the item's name about how its row is
    // drawn, from what the renderer answered: the face could not be drawn, or
    // its name is shown in the list's font (symbols or no ink for letters).
    // Empty while the row waits for its picture, and for a face drawn as itself.
    QString accessibleNote(const FontItem &it) const;

    // Asks about the list's own font; its decided() is when rows change.
    FaceVetter *vetter() const { return m_vetter; }
    // Draws the rows; its drawn() is when they change.
    RowRenderer *renderer() const { return m_renderer; }

    // A line (the name, the sample) as far as a row width pixels wide can
    // show it at pixelSize, and a margin; whole characters.
    static QString VisibleName(const QString &name, double pixelSize, int width);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Metrics {
        double ascent, lineHeight;
    };

    double pixelSizeFor(const FontItem &it) const;
    int wholePixelSizeFor(const FontItem &it) const;
    int loadPixelSizeFor(int pixelSize) const;
    Metrics metricsFor(double pixelSize) const;
    int rowHeight(double pixelSize) const;
    // The list's font as names are drawn in it: without its first family
    // while that one is not known to be sound; loaded at the item's size.
    QFont nameFont() const;
    QFont nameFontFor(const FontItem &it) const;
    // The request for the row's picture, and the key of what it shows but
    // the slice.
    RenderRequest requestFor(const FontItem &it, const QString &name, const QString &sample,
                             QRectF slice, qreal devicePixelRatio) const;
    static QString KeyOf(const RenderRequest &r);
    void onDecided(const QString &family);

    FontListModel *m_model;
    InstalledFamilies &m_installed;
    QFont m_listFont;
    // Names are drawn in this until the list's own font has passed its check.
    QStringList m_nameFallback;
    mutable QHash<double, Metrics> m_metrics;
    // The widest row drawn since the items last changed size or style.
    mutable int m_widest = 0;
    FaceVetter *m_vetter;
    RowRenderer *m_renderer;
    QList<int> m_renderSizes, m_outlineSizes; // what faces are checked at
    // The view as painted last: rows warmed are asked for as it shows them.
    mutable int m_rowWidth = 1000, m_viewHeight = 1000, m_scrollX = 0;
    // Of the last paint: the pictures a screen reader asks after are keyed by it.
    mutable qreal m_devicePixelRatio = 1.0;
    // Names in the list's own font.
    mutable RowLines m_lines;
};

} // namespace glyphora
