#pragma once
// The item fonts used lately, each kept resolved. A QFont that has been used
// holds its face engine, so while it sits here Qt's own font cache cannot drop
// that face; loading a face again costs a fontconfig match (about 5 ms on a
// machine with 2,000 fonts), far more than painting a row. The cache is
// bounded: scrolling through thousands of families keeps only the recent ones.

#include <QFont>
#include <QHash>

#include <algorithm>
#include <vector>

namespace glyphora {

class FaceCache
{
public:
    explicit FaceCache(int capacity) : m_capacity(std::max(1, capacity)) {}

    // The cached font equal to wanted, or wanted itself, now cached.
    QFont get(const QFont &wanted)
    {
        auto it = m_fonts.find(wanted);
        if (it == m_fonts.end()) {
            if (m_fonts.size() >= m_capacity)
                evictOldest();
            it = m_fonts.insert(wanted, Entry{wanted, 0});
        }
        it->used = ++m_clock;
        return it->font;
    }

    bool contains(const QFont &font) const { return m_fonts.contains(font); }
    int size() const { return int(m_fonts.size()); }
    int capacity() const { return m_capacity; }
    void clear() { m_fonts.clear(); }

private:
    struct Entry {
        QFont font;
        quint64 used;
    };

    // Drops the least recently used quarter at once, so the sort is paid
    // once per many insertions.
    void evictOldest()
    {
        std::vector<quint64> ages;
        ages.reserve(m_fonts.size());
        for (const Entry &e : m_fonts)
            ages.push_back(e.used);
        const size_t drop = std::max<size_t>(1, ages.size() / 4);
        std::nth_element(ages.begin(), ages.begin() + (drop - 1), ages.end());
        const quint64 limit = ages[drop - 1];
        m_fonts.removeIf([limit](const auto &e) { return e.value().used <= limit; });
    }

    QHash<QFont, Entry> m_fonts;
    quint64 m_clock = 0;
    int m_capacity;
};

} // namespace glyphora
