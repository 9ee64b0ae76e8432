#pragma once
// A window's control by its object name, the name the layout tables give it.

#include <QObject>
#include <QString>

namespace glyphora::test {

// Stops the test when the control is missing: every later step would only
// dereference the null.
template <class W>
W *child(const QObject &window, const char *name)
{
    W *w = window.findChild<W *>(QString::fromUtf8(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

} // namespace glyphora::test
