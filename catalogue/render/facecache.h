#pragma once
// Bounded caches of what painting the list loads. A QFont that has been used
// holds its face engine, so while it sits in a FaceCache Qt's own font cache
// cannot drop that face; loading a face again costs a fontconfig match (about
// 4 ms on a machine with 2,000 fonts, more with more), far more than painting a
// row. Scrolling through thousands of families keeps only the recent ones,
// and no more than a byte budget: a face holds the glyph images Qt rendered
// for it, which grow with the square of the size.

#include <QFont>
#include <QHash>

#include <algorithm>
#include <vector>

namespace glyphora {

template <typename Key, typename Value>
class RecentCache
{
public:
    // maxBytes 0: bounded by the count alone.
    explicit RecentCache(int capacity, qint64 maxBytes = 0)
        : m_capacity(std::max(1, capacity)), m_maxBytes(maxBytes) {}

    // The cached value for key, made by make() and cached when missing; an
    // entry is taken to hold bytes.
    template <typename Make>
    Value get(const Key &key, Make &&make, qint64 bytes = 0)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            Value made = make();
            bytes = std::max<qint64>(0, bytes);
            if (m_entries.size() >= m_capacity)
                evictOldest();
            while (m_maxBytes > 0 && !m_entries.isEmpty() && m_bytes + bytes > m_maxBytes)
                evictOldest();
            m_bytes += bytes;
            it = m_entries.insert(key, Entry{std::move(made), 0, bytes});
        }
        it->used = ++m_clock;
        return it->value;
    }

    // The cached value for key, or nullptr; counts as a use.
    Value *find(const Key &key)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return nullptr;
        it->used = ++m_clock;
        return &it->value;
    }
    // Caches value for key in place of what it held.
    void put(const Key &key, Value value, qint64 bytes = 0)
    {
        if (auto old = m_entries.find(key); old != m_entries.end()) {
            m_bytes -= old->bytes;
            m_entries.erase(old);
        }
        get(key, [&] { return std::move(value); }, bytes);
    }

    bool contains(const Key &key) const { return m_entries.contains(key); }
    int size() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }
    qint64 bytes() const { return m_bytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    void clear()
    {
        m_entries.clear();
        m_bytes = 0;
    }

private:
    struct Entry {
        Value value;
        quint64 used;
        qint64 bytes;
    };

    // Drops the least recently used quarter at once, so the sort is paid
    // once per many insertions.
    void evictOldest()
    {
        std::vector<quint64> ages;
        ages.reserve(m_entries.size());
        for (const Entry &e : m_entries)
            ages.push_back(e.used);
        const size_t drop = std::max<size_t>(1, ages.size() / 4);
        std::nth_element(ages.begin(), ages.begin() + (drop - 1), ages.end());
        const quint64 limit = ages[drop - 1];
        m_entries.removeIf([&](const auto &e) {
            if (e.value().used > limit)
                return false;
            m_bytes -= e.value().bytes;
            return true;
        });
    }

    QHash<Key, Entry> m_entries;
    quint64 m_clock = 0;
    int m_capacity;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
};

// What Qt may keep rendered for a face at pixelSize: a line's glyphs as
// images, four bytes a pixel (colour), none above 64 pixels, where it draws
// outlines.
inline qint64 GlyphImageBytes(double pixelSize)
{
    const double side = std::clamp(pixelSize, 1.0, 64.0);
    return qint64(side * side * 4 * 48);
}

// The item fonts used lately, each kept resolved.
class FaceCache : public RecentCache<QFont, QFont>
{
public:
    using RecentCache::RecentCache;

    // The cached font equal to wanted, or wanted itself, now cached.
    QFont get(const QFont &wanted)
    {
        return RecentCache::get(wanted, [&] { return wanted; }, GlyphImageBytes(wanted.pixelSize()));
    }
};

} // namespace glyphora
