#pragma once
// Bounded caches of what painting the list loads. A QFont that has been used
// holds its face engine, so while it sits in a FaceCache Qt's own font cache
// cannot drop that face; loading a face again costs a fontconfig match (about
// 4 ms on a machine with 2,000 fonts, more with more), far more than painting a
// row. Scrolling through thousands of families keeps only the recent ones.

#include <QFont>
#include <QHash>

#include <algorithm>
#include <vector>

namespace glyphora {

template <typename Key, typename Value>
class RecentCache
{
public:
    explicit RecentCache(int capacity) : m_capacity(std::max(1, capacity)) {}

    // The cached value for key, made by make() and cached when missing.
    template <typename Make>
    Value get(const Key &key, Make &&make)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            Value made = make();
            if (m_entries.size() >= m_capacity)
                evictOldest();
            it = m_entries.insert(key, Entry{std::move(made), 0});
        }
        it->used = ++m_clock;
        return it->value;
    }

    bool contains(const Key &key) const { return m_entries.contains(key); }
    int size() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        Value value;
        quint64 used;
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
        m_entries.removeIf([limit](const auto &e) { return e.value().used <= limit; });
    }

    QHash<Key, Entry> m_entries;
    quint64 m_clock = 0;
    int m_capacity;
};

// The item fonts used lately, each kept resolved.
class FaceCache : public RecentCache<QFont, QFont>
{
public:
    using RecentCache::RecentCache;

    // The cached font equal to wanted, or wanted itself, now cached.
    QFont get(const QFont &wanted)
    {
        return RecentCache::get(wanted, [&] { return wanted; });
    }
};

} // namespace glyphora
