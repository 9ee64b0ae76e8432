#pragma once
// The text every catalogue item carries, its sort key and how the font name is
// recovered from it. A leaf header: nothing here knows of a window.

#include <QString>
#include <QStringView>

namespace glyphora {

// CR LF: separates the face name from the sample inside one item text.
inline const QString LineBreak = QStringLiteral("\r\n");
inline const QString SampleText = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// Face name exactly as the font table gives it (not trimmed), line break, sample.
inline QString MakeItemText(const QString &faceName)
{
    return faceName + LineBreak + SampleText;
}

// Leading and trailing blanks only: tabs and other white space belong to the name.
inline QStringView TrimSpaces(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.sliced(b, e - b);
}

// Trimmed, upper-cased; compared code unit by code unit (QString's operator<
// does exactly that, a prefix being the smaller).
inline QString SortKey(QStringView text)
{
    return TrimSpaces(text).toString().toUpper();
}

// The name shown for an item: trimmed, cut before the first line break.
// Empty optional when the text holds no line break.
struct FontNameResult {
    bool ok = false;
    QString name;
};
inline FontNameResult FontNameOf(const QString &itemText)
{
    const QStringView trimmed = TrimSpaces(itemText);
    const qsizetype at = trimmed.indexOf(LineBreak);
    if (at < 0)
        return {};
    return {true, trimmed.first(at).toString()};
}

} // namespace glyphora
