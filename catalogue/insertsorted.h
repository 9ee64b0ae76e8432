#pragma once
// Places one text into a list kept in ascending key order and reports where it
// went. Works on any list with ListCount, List, AddItem and InsertItem.

#include "catalogue/itemtext.h"

#include <concepts>
#include <optional>

namespace glyphora {

template <class L>
concept SortableList = requires(L &l, const L &cl, int i, const QString &t) {
    { cl.ListCount() } -> std::convertible_to<int>;
    { cl.List(i) } -> std::convertible_to<std::optional<QString>>;
    l.AddItem(t);
    l.InsertItem(i, t);
};

inline constexpr int NotPlaced = -10;

// The place is the first index whose key is >= the new key, so equal keys put
// the newcomer first. Found by halving instead of scanning every item: the list
// is in key order, so the position is the same and a fill of n fonts costs
// n log n reads instead of n²/2. An unreadable item counts as ">= new key".
template <SortableList L>
void InsertSorted(L &list, const QString &text, int &position)
{
    position = NotPlaced;
    const int n = list.ListCount();
    if (n <= 0) {
        list.AddItem(text);
        position = 0;
        return;
    }
    const QString key = SortKey(text);
    int lo = 0, hi = n; // answer in [lo, hi]; hi == n means "append"
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::optional<QString> existing = list.List(mid);
        if (!existing || KeyAtMostKeyOf(key, *existing))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo < n) {
        list.InsertItem(lo, text);
        position = lo;
        return;
    }
    list.AddItem(text);
    position = list.ListCount() - 1;
}

} // namespace glyphora
