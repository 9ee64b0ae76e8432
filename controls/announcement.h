#pragma once
// Something said to a screen reader while the focus stays where it is: a
// widget of the notification role that appears for a moment, named by the
// text. Screen readers speak a notification as it appears; a change of a
// field's name or description they may pass over. It draws nothing and takes
// neither the mouse nor the focus.

#include <QWidget>

namespace glyphora {

class Announcement : public QWidget
{
    Q_OBJECT
public:
    explicit Announcement(QWidget *parent);
    void say(const QString &text);
};

} // namespace glyphora
