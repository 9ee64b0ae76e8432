#pragma once
// What a renderer process does with a request: checks the face the row's
// style stands for (VetFamily), then draws the row's lines in it into the
// picture, and looks at what it drew. A name line without ink, or one the face
// draws in symbols, is left out of the picture for the window to show in the
// list's own font.

#include "catalogue/render/facevetting.h"
#include "catalogue/render/renderprotocol.h"
#include "catalogue/render/rowlines.h"

#include <QHash>
#include <QString>

namespace glyphora {

class RowPicture
{
public:
    // Reads what every request needs: the index of the installed faces.
    void prepare() { (void)m_lines.files().listed(QByteArrayLiteral("-")); }
    // Draws r into pixels (capacity bytes), as the answer describes.
    RenderAnswer draw(const RenderRequest &r, uchar *pixels, qint64 capacity);

private:
    const VetVerdict &verdict(const RenderRequest &r);

    RowLines m_lines;
    // Checked once a face for the process's life.
    QHash<QString, VetVerdict> m_verdicts;
};

} // namespace glyphora
