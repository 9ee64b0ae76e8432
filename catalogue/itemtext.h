#pragma once
// The text every catalogue item carries, its sort key, and how it splits into
// the name and the sample line. A leaf header: nothing here knows of a window.

#include <QString>
#include <QStringView>

#include <algorithm>

namespace glyphora {

// CR LF: separates the face name from the sample inside one item text.
inline const QString LineBreak = QStringLiteral("\r\n");
inline const QString SampleText = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
// What follows the name in a catalogue item's text.
inline const QString SampledTail = LineBreak + SampleText;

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
// does exactly that, a prefix being the smaller). Upper-casing goes character
// by character: an ASCII run is done here, a tenth of the time Qt takes for
// it, and only from the first other character on by Qt's full rules.
inline QString SortKey(QStringView text)
{
    const QStringView t = TrimSpaces(text);
    QString key(t.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(key.data());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= 0x80) {
            key.truncate(i);
            return key + t.sliced(i).toString().toUpper();
        }
        out[i] = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    }
    return key;
}

// An item text as a list may keep it, in two parts: the text is head + tail.
struct StoredText {
    QStringView head;
    QStringView tail;
};

// Whether `key` (a SortKey) is at most the key of `text`, without building
// that key for the common case: an ASCII run is upper-cased as it is read,
// and only from the first other character on is the rest upper-cased by the
// full rules. Upper-casing goes character by character, so the result is
// that of comparing key with SortKey(text). The text's parts are joined only
// for that rest.
inline bool KeyAtMostKeyOf(QStringView key, StoredText text)
{
    const qsizetype split = text.head.size(), total = split + text.tail.size();
    const auto at = [&](qsizetype i) { return i < split ? text.head[i] : text.tail[i - split]; };
    qsizetype b = 0, e = total;
    while (b < e && at(b) == u' ')
        ++b;
    while (e > b && at(e - 1) == u' ')
        --e;
    const qsizetype n = e - b;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = at(b + i).unicode();
        if (c >= 0x80) {
            const qsizetype from = b + i, tailFrom = std::max(from, split);
            QString rest;
            if (from < split)
                rest += text.head.sliced(from, std::min(e, split) - from);
            if (e > split)
                rest += text.tail.sliced(tailFrom - split, e - tailFrom);
            return key.sliced(i) <= QStringView(rest.toUpper());
        }
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (i == key.size())
            return true; // key is a prefix of the text's key
        const char16_t k = key[i].unicode();
        if (k != c)
            return k < c;
    }
    return key.size() <= n;
}

inline bool KeyAtMostKeyOf(QStringView key, QStringView text)
{
    return KeyAtMostKeyOf(key, StoredText{text, {}});
}

// The two lines of an item text as stored: the name before the first line
// break, the sample after it. No break: all of it is the name, hasBreak false.
struct ItemLines {
    bool hasBreak = false;
    QStringView name;
    QStringView sample;
};
inline ItemLines SplitItemText(QStringView text)
{
    const qsizetype at = text.indexOf(LineBreak);
    if (at < 0)
        return {false, text, {}};
    return {true, text.first(at), text.sliced(at + LineBreak.size())};
}

// The name shown for an item: trimmed, cut before the first line break.
// ok is false, and name empty, when the text holds no line break.
struct FontNameResult {
    bool ok = false;
    QString name;
};
inline FontNameResult FontNameOf(const QString &itemText)
{
    const ItemLines lines = SplitItemText(TrimSpaces(itemText));
    if (!lines.hasBreak)
        return {};
    return {true, lines.name.toString()};
}

// What an item is called outside the list (screen readers, the clipboard):
// its font name, or for a text without a line break the whole text trimmed.
inline QString ItemName(const QString &itemText)
{
    FontNameResult r = FontNameOf(itemText);
    return r.ok ? r.name : TrimSpaces(itemText).toString();
}

} // namespace glyphora
