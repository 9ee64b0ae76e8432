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
    // Tables mostly come in key order already: then the new text goes last,
    // and the last item alone says so.
    if (const std::optional<QString> last = list.List(n - 1); last && !KeyAtMostKeyOf(key, *last)) {
        list.AddItem(text);
        position = n;
        return;
    }
    int lo = 0, hi = n - 1; // answer in [lo, hi]; the last item's key is >= key
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::optional<QString> existing = list.List(mid);
        if (!existing || KeyAtMostKeyOf(key, *existing))
            hi = mid;
        else
            lo = mid + 1;
    }
    list.InsertItem(lo, text);
    position = lo;
}

} // namespace glyphora
