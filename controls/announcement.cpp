#include "controls/announcement.h"

namespace glyphora {

Announcement::Announcement(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Announcement"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // One pixel in the corner, painting nothing: what has no size is not
    // showing to a screen reader.
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcement::say(const QString &text)
{
    setAccessibleName(text);
    hide();
    show();
}

} // namespace glyphora
