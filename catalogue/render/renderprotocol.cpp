/*
 * Turns requests and answers into single lines of tab-separated fields and back. Each line opens
 * with a word naming its kind, and the decoders read the rest by position, so a field added or
 * moved in an encoder needs the same change in its decoder, along with the count given to
 * wire::Fields. A decoder returns nothing for a line it refuses.
 */
#include "catalogue/render/renderprotocol.h"

#include "catalogue/render/wirefields.h"

#include <QStringList>

namespace glyphora {

namespace {

using wire::Number, wire::Text, wire::Untext;

QByteArray sizes(const QList<int> &l)
{
    // Sizes 12 and 48 become "12,48"; an empty list becomes an empty field.
    QByteArrayList parts;
    for (int v : l)
        parts << QByteArray::number(v);
    return parts.join(',');
}

std::optional<QList<int>> unsizes(const QByteArray &b)
{
    QList<int> out;
    // Splitting an empty array still yields one empty part, which toInt would refuse, so a list
    // without sizes is answered here.
    if (b.isEmpty())
        return out;
    for (const QByteArray &part : b.split(',')) {
        bool ok = false;
        const int v = part.toInt(&ok);
        // One bad size refuses the whole list: "12,0" gives nothing, not 12 alone.
        if (!ok || v <= 0)
            return std::nullopt;
        out << v;
    }
    return out;
}

// QFont's string form separates its fields by commas, which a family may
// hold: the families travel apart.
QByteArray families(const QStringList &l)
{
    QByteArrayList parts;
    for (const QString &f : l)
        parts << Text(f);
    // DecodeRequest splits at the commas before it undoes Text, so Text must leave none inside a
    // name.
    return parts.join(',');
}

// In their place a name without commas, which the string form must have.
QFont withoutFamilies(QFont f)
{
    // f is a copy, so the request's own font keeps its families for the last field.
    f.setFamilies({QStringLiteral("-")});
    return f;
}

} // namespace

QByteArray EncodeRequest(const RenderRequest &r)
{
    const QByteArrayList f = {"draw", QByteArray::number(r.id), Text(withoutFamilies(r.font).toString()),
                              QByteArray::number(r.style), Text(r.name), Text(r.sample),
                              Number(r.devicePixelRatio), Number(r.left), Number(r.baseline),
                              Number(r.lineHeight), Number(r.slice.x()), Number(r.slice.y()),
                              Number(r.slice.width()), Number(r.slice.height()), sizes(r.renderSizes),
                              sizes(r.outlineSizes), families(r.font.families())};
    return f.join('\t') + '\n';
}

std::optional<RenderRequest> DecodeRequest(const QByteArray &line)
{
    const auto f = wire::Fields(line, "draw", 17);
    if (!f)
        return std::nullopt;
    RenderRequest r;
    bool ok[9] = {};
    r.id = f->at(1).toULongLong(&ok[0]);
    if (!r.font.fromString(Untext(f->at(2))))
        return std::nullopt;
    QStringList names;
    for (const QByteArray &name : f->at(16).split(','))
        names << Untext(name);
    // Must follow fromString, which sets the placeholder family. An empty field still splits into
    // one part, so names has at least one entry.
    r.font.setFamilies(names);
    r.style = f->at(3).toInt(&ok[1]);
    r.name = Untext(f->at(4));
    r.sample = Untext(f->at(5));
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
    // pixelSize() is -1 for a font sized in points, so such a font is refused. A valid slice has
    // width and height above 0.
    if (!render || !outline || r.font.pixelSize() <= 0 || r.devicePixelRatio <= 0
        || r.devicePixelRatio > 16 || !r.slice.isValid())
        return std::nullopt;
    r.renderSizes = *render;
    r.outlineSizes = *outline;
    return r;
}

QByteArray EncodeAnswer(const RenderAnswer &a)
{
    const QByteArrayList f = {"drawn", QByteArray::number(a.id), Text(a.failure),
                              QByteArray(a.nameDrawn ? "1" : "0"), QByteArray(a.colour ? "1" : "0"),
                              Number(a.nameWidth), Number(a.sampleWidth),
                              QByteArray::number(a.width), QByteArray::number(a.height),
                              Text(a.face.file), QByteArray::number(a.face.index),
                              Text(a.face.psName), Text(a.face.styleName)};
    return f.join('\t') + '\n';
}

std::optional<RenderAnswer> DecodeAnswer(const QByteArray &line)
{
    const auto f = wire::Fields(line, "drawn", 13);
    if (!f)
        return std::nullopt;
    RenderAnswer a;
    bool ok[6] = {};
    a.id = f->at(1).toULongLong(&ok[0]);
    a.failure = Untext(f->at(2));
    // The flags have no place in ok: whatever is not "1" reads as false and does not refuse the
    // line.
    a.nameDrawn = f->at(3) == "1";
    a.colour = f->at(4) == "1";
    a.nameWidth = f->at(5).toDouble(&ok[1]);
    a.sampleWidth = f->at(6).toDouble(&ok[2]);
    a.width = f->at(7).toInt(&ok[3]);
    a.height = f->at(8).toInt(&ok[4]);
    a.face.file = Untext(f->at(9));
    a.face.index = f->at(10).toInt(&ok[5]);
    a.face.psName = Untext(f->at(11));
    a.face.styleName = Untext(f->at(12));
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    // Zero width and height pass, as an answer that carries a failure may have no picture. The
    // sides are bounded before PictureBytes runs, which keeps its int rounding of the width from
    // overflowing. The limit is 50331648 bytes: 4096 by 3072 fits exactly without colour, while
    // the ink of a colour picture that size would add 12582912 and have it refused.
    if (a.width < 0 || a.height < 0 || a.face.index < 0 || a.width > (1 << 16) || a.height > (1 << 16)
        || PictureBytes(a.width, a.height, a.colour) > kRenderImageBytes)
        return std::nullopt;
    return a;
}

} // namespace glyphora
