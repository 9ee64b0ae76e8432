#include "catalogue/render/renderprotocol.h"

#include <QStringList>

namespace glyphora {

namespace {

QByteArray text(const QString &s)
{
    return s.toUtf8().toBase64();
}

QString untext(const QByteArray &b)
{
    return QString::fromUtf8(QByteArray::fromBase64(b));
}

QByteArray number(double d)
{
    return QByteArray::number(d, 'g', 17);
}

QByteArray sizes(const QList<int> &l)
{
    QByteArrayList parts;
    for (int v : l)
        parts << QByteArray::number(v);
    return parts.join(',');
}

std::optional<QList<int>> unsizes(const QByteArray &b)
{
    QList<int> out;
    if (b.isEmpty())
        return out;
    for (const QByteArray &part : b.split(',')) {
        bool ok = false;
        const int v = part.toInt(&ok);
        if (!ok || v <= 0)
            return std::nullopt;
        out << v;
    }
    return out;
}

// Fields of a line, which must number count.
std::optional<QByteArrayList> fields(QByteArray line, const char *tag, int count)
{
    if (line.endsWith('\n'))
        line.chop(1);
    QByteArrayList f = line.split('\t');
    if (f.size() != count || f.front() != tag)
        return std::nullopt;
    return f;
}

} // namespace

QByteArray EncodeRequest(const RenderRequest &r)
{
    const QByteArrayList f = {"draw", QByteArray::number(r.id), text(r.font.toString()),
                              QByteArray::number(r.style), text(r.name), text(r.sample),
                              number(r.devicePixelRatio),
                              number(r.left), number(r.baseline), number(r.lineHeight),
                              number(r.slice.x()), number(r.slice.y()), number(r.slice.width()),
                              number(r.slice.height()), sizes(r.renderSizes), sizes(r.outlineSizes)};
    return f.join('\t') + '\n';
}

std::optional<RenderRequest> DecodeRequest(const QByteArray &line)
{
    const auto f = fields(line, "draw", 16);
    if (!f)
        return std::nullopt;
    RenderRequest r;
    bool ok[9] = {};
    r.id = f->at(1).toULongLong(&ok[0]);
    if (!r.font.fromString(untext(f->at(2))))
        return std::nullopt;
    r.style = f->at(3).toInt(&ok[1]);
    r.name = untext(f->at(4));
    r.sample = untext(f->at(5));
    r.devicePixelRatio = f->at(6).toDouble(&ok[2]);
    r.left = f->at(7).toDouble(&ok[3]);
    r.baseline = f->at(8).toDouble(&ok[4]);
    r.lineHeight = f->at(9).toDouble(&ok[5]);
    const double x = f->at(10).toDouble(&ok[6]), y = f->at(11).toDouble(&ok[7]);
    const double w = f->at(12).toDouble(&ok[8]), h = f->at(13).toDouble(&ok[8]);
    r.slice = QRectF(x, y, w, h);
    const auto render = unsizes(f->at(14)), outline = unsizes(f->at(15));
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    if (!render || !outline || r.font.pixelSize() <= 0 || r.devicePixelRatio <= 0
        || r.devicePixelRatio > 16 || !r.slice.isValid())
        return std::nullopt;
    r.renderSizes = *render;
    r.outlineSizes = *outline;
    return r;
}

QByteArray EncodeAnswer(const RenderAnswer &a)
{
    const QByteArrayList f = {"drawn", QByteArray::number(a.id), text(a.failure),
                              QByteArray(a.nameDrawn ? "1" : "0"), QByteArray(a.colour ? "1" : "0"),
                              number(a.nameWidth), number(a.sampleWidth),
                              QByteArray::number(a.width), QByteArray::number(a.height)};
    return f.join('\t') + '\n';
}

std::optional<RenderAnswer> DecodeAnswer(const QByteArray &line)
{
    const auto f = fields(line, "drawn", 9);
    if (!f)
        return std::nullopt;
    RenderAnswer a;
    bool ok[5] = {};
    a.id = f->at(1).toULongLong(&ok[0]);
    a.failure = untext(f->at(2));
    a.nameDrawn = f->at(3) == "1";
    a.colour = f->at(4) == "1";
    a.nameWidth = f->at(5).toDouble(&ok[1]);
    a.sampleWidth = f->at(6).toDouble(&ok[2]);
    a.width = f->at(7).toInt(&ok[3]);
    a.height = f->at(8).toInt(&ok[4]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    if (a.width < 0 || a.height < 0 || a.width > (1 << 16) || a.height > (1 << 16)
        || PictureBytes(a.width, a.height, a.colour) > kRenderImageBytes)
        return std::nullopt;
    return a;
}

} // namespace glyphora
