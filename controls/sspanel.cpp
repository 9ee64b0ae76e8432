/*
 * A raised panel that paints its own caption over the frame, centred in the contents or in a band
 * set by setCaptionBand(), and reports left presses through clicked().
 */
#include "controls/sspanel.h"

#include <QMouseEvent>
#include <QPainter>

namespace glyphora {

SSPanel::SSPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
}

void SSPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    // The caption is painted, so a screen reader learns it from here.
    setAccessibleName(caption);
    update();
}

void SSPanel::setCaptionBand(int top, int height)
{
    m_bandTop = top;
    m_bandHeight = height;
    update();
}

void SSPanel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    QRect band = contentsRect();
    // A negative top means no band. Top 10 and height 20 centre the caption about the panel's y =
    // 20, across the full contents width.
    if (m_bandTop >= 0)
        band = QRect(band.left(), m_bandTop, band.width(), m_bandHeight);
    p.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
}

void SSPanel::mousePressEvent(QMouseEvent *e)
{
    QFrame::mousePressEvent(e);
    // The signal comes on the press, without waiting for the release.
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

} // namespace glyphora
