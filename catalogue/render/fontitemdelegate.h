#pragma once
// Paints an item of the font list as two lines in its own face. Row heights
// come from the list's own font at the item's size, never from the face, so
// laying out the list loads no face; a face is loaded only when its row is
// painted or about to be (warm(), called by the idle prefetcher). Each face is
// loaded near the list's own size and drawn at the item's size from there
// (SizedText), so a size change loads nothing anew. Private to FontList.
//
// No face reaches Qt before FreeType has passed it (FaceVetter, in a helper
// process): until then, and for good if it fails, the row shows its name in
// the list's own font and no sample. Row geometry comes from the list's font
// clamped to a sane range of the size, and a name is cut to what a row can
// show before it is shaped.

#include "catalogue/render/facecache.h"
#include "catalogue/render/facefiles.h"
#include "catalogue/render/facevetter.h"
#include "catalogue/render/sizedtext.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

namespace glyphora {

class FontListModel;
struct FontItem;

class FontItemDelegate : public QStyledItemDelegate
{
public:
    FontItemDelegate(FontListModel *model, QObject *parent);

    // The list's own font, what every unwritten attribute falls back to.
    // Setting it drops what was measured and loaded from the one before.
    void setListFont(const QFont &font);
    const QFont &listFont() const { return m_listFont; }

    // The font the item is drawn in at its whole-pixel size: in its own face,
    // or in the list's (for a name its face cannot draw).
    QFont fontFor(const FontItem &it, bool ownFace) const;

    // Loads the faces painting the row will need and draws its lines once
    // where nobody sees them, so their glyphs are rendered and cached too.
    void warm(int row, qreal devicePixelRatio) const;

    int smallestRowHeight() const { return rowHeight(1.0); }

    // What a screen reader is to add to the item's name about how its row is
    // drawn, as paint() decides it: the face could not be drawn, or its name
    // is shown in the list's font because the face has symbols for letters.
    // Empty while the face waits for its check, and for a face drawn as itself.
    QString accessibleNote(const FontItem &it) const;

    // Asks the faces; its decided() is when rows change.
    FaceVetter *vetter() const { return m_vetter; }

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
    QFont cachedFont(const FontItem &it, bool ownFace) const;
    QFont loaded(const QFont &wanted) const;
    // Returns where the line ends, from origin.
    double drawLine(QPainter &p, QPointF origin, const QFont &font, const QString &text,
                    int pixelSize) const;
    // The list's font as names are drawn in it: without its first family
    // while that one is not known to be sound.
    QFont nameFont() const;
    const FaceVetter::Verdict *vetted(const FontItem &it, const QString &name, bool soon) const;
    double drawStrikeLine(QPainter &p, QPointF origin, const QFont &font, const QString &text,
                          int pixelSize, int strike) const;
    // Whether a face that passed draws its name readably: not as symbols.
    bool nameReadable(const QString &face, const QFont &ownFont, QStringView name,
                      const FaceVetter::Verdict &verdict) const;
    void onDecided(const QString &family);

    // Faces kept loaded: a few pages around the visible rows even at the
    // smallest sizes, far fewer than a large catalogue holds.
    static constexpr int FaceCacheCapacity = 256;
    // And never more than these glyph images, as far as Qt keeps them for
    // the faces held.
    static constexpr qint64 FaceCacheBytes = 64 << 20;

    FontListModel *m_model;
    QFont m_listFont;
    // Names are drawn in this until the list's own font has passed its check.
    QStringList m_nameFallback;
    mutable QHash<double, Metrics> m_metrics;
    // The widest row drawn since the items last changed size or style.
    mutable int m_widest = 0;
    mutable QHash<QString, bool> m_nameReadable;
    FaceVetter *m_vetter;
    mutable int m_rowWidth = 1000; // of the rows painted last
    mutable FaceCache m_faces{FaceCacheCapacity, FaceCacheBytes};
    // Where each family's files are, for loading faces from them.
    mutable FaceFiles m_files;
    // Lines hold their faces: two a row, as many rows as faces are cached.
    mutable SizedText m_text{2 * FaceCacheCapacity};
    mutable QImage m_scratch{1, 1, QImage::Format_ARGB32_Premultiplied};
};

} // namespace glyphora
