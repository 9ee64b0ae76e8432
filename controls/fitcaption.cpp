/*
 * Measures a caption against the width its control leaves for it and lowers the control's font
 * size in quarter points until it fits. FitCaption() starts from the font the control has now, so
 * calling it again can shrink the caption further but does not enlarge it.
 */
#include "controls/fitcaption.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace glyphora {

namespace {

// Below this a caption is no longer read at a glance; past it, it is cut.
constexpr double kSmallestPoints = 6.0;
constexpr double kStep = 0.25;

QString captionOf(const QWidget &w)
{
    if (auto *l = qobject_cast<const QLabel *>(&w))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(&w))
        return b->text();
    return {};
}

} // namespace

int CaptionRoom(const QWidget &control)
{
    // A negative indent is QLabel's mark for none set; counted as it is, it would widen the room.
    if (auto *l = qobject_cast<const QLabel *>(&control))
        return l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
    auto *b = qobject_cast<const QAbstractButton *>(&control);
    if (!b)
        return control.width();
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(b))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(b))
        contents = QStyle::SE_RadioButtonContents;
    return b->style()->subElementRect(contents, &opt, b).width();
}

int CaptionWidth(const QWidget &control, const QFont &font)
{
    const int flags = qobject_cast<const QAbstractButton *>(&control) ? Qt::TextShowMnemonic : 0;
    return QFontMetrics(font).size(Qt::TextSingleLine | flags, captionOf(control)).width();
}

void FitCaption(QWidget &control, int room)
{
    if (room < 0)
        room = CaptionRoom(control);
    QFont f = control.font();
    // A font set in pixels has no point size to step down from.
    if (f.pointSizeF() <= 0)
        f.setPointSizeF(QFontInfo(f).pointSizeF());
    // Taken after the change to points, so that change alone does not count as a new font.
    const QFont original = f;
    // The step is tested before it is taken: 6.25 may still go to 6, while 6.1 stays.
    while (CaptionWidth(control, f) > room && f.pointSizeF() - kStep >= kSmallestPoints)
        f.setPointSizeF(f.pointSizeF() - kStep);
    if (f != original)
        control.setFont(f);
}

} // namespace glyphora
