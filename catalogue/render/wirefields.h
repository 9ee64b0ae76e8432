#pragma once
// The pieces the renderers' lines are made of: texts in base64 (no tab, no
// newline, no comma), numbers that come back as they went, and the fields of
// a line, tab-separated, behind a tag.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace glyphora::wire {

inline QByteArray Text(const QString &s)
{
    return s.toUtf8().toBase64();
}

inline QString Untext(const QByteArray &b)
{
    return QString::fromUtf8(QByteArray::fromBase64(b));
}

inline QByteArray Number(double d)
{
    return QByteArray::number(d, 'g', 17);
}

// Fields of a line, which must number count and start with tag.
inline std::optional<QByteArrayList> Fields(QByteArray line, const char *tag, int count)
{
    if (line.endsWith('\n'))
        line.chop(1);
    QByteArrayList f = line.split('\t');
    if (f.size() != count || f.front() != tag)
        return std::nullopt;
    return f;
}

} // namespace glyphora::wire
