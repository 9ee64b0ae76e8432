#pragma once
// Rows drawn as the list asks for them, by the list's own renderers: the
// face each row was drawn in, the one the hand-over must name.

#include "catalogue/itemtext.h"
#include "catalogue/render/rowrenderer.h"

#include <QTest>

#include <algorithm>
#include <optional>

namespace glyphora::test {

struct DrawnRow {
    QString family;
    int style; // 1 bold, 2 italic
    std::optional<DrawnFace> face; // none where the face failed
};

inline RenderRequest RowRequest(const QString &family, int style)
{
    RenderRequest r;
    r.font.setFamilies({family});
    r.font.setStyleStrategy(QFont::NoFontMerging);
    r.font.setPixelSize(16);
    r.font.setBold(style & 1);
    r.font.setItalic(style & 2);
    r.style = style;
    r.name = family;
    r.sample = SampleText;
    r.left = 14;
    r.baseline = 16;
    r.lineHeight = 20;
    r.slice = QRectF(0, 0, 4, 4); // drawn all the same, sent small
    r.renderSizes = {16, 64};
    r.outlineSizes = {12000};
    return r;
}

// Each family in each style; empty when the renderers did not answer them all.
inline QList<DrawnRow> DrawRows(const QStringList &families, const QList<int> &styles = {0, 1, 2, 3})
{
    // More than the list's two: every installed family in four styles.
    RowRenderer renderer(nullptr, families.size() > 100 ? 4 : 2);
    QList<DrawnRow> rows;
    for (const QString &family : families) {
        for (int style : styles) {
            renderer.request(QString::number(rows.size()), RowRequest(family, style), false);
            rows.append({family, style, std::nullopt});
        }
    }
    const bool done = QTest::qWaitFor([&] {
        return std::all_of(rows.begin(), rows.end(),
                           [&](const DrawnRow &row) { return renderer.shown(row.family, row.style).has_value(); });
    }, 600000);
    if (!done)
        return {};
    for (DrawnRow &row : rows)
        row.face = renderer.drawnFace(row.family, row.style);
    return rows;
}

inline std::optional<DrawnFace> DrawnFaceOf(const QString &family, int style = 0)
{
    const QList<DrawnRow> rows = DrawRows({family}, {style});
    return rows.isEmpty() ? std::nullopt : rows.front().face;
}

} // namespace glyphora::test
