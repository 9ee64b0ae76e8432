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
    // Whether key is at most the key of item i; nothing for an unreadable
    // item. A list that keeps its texts in parts is read without joining them.
    const auto keyAtMost = [&](int i) -> std::optional<bool> {
        if constexpr (requires { list.ListStored(i); }) {
            const std::optional<StoredText> t = list.ListStored(i);
            return t ? std::optional<bool>(KeyAtMostKeyOf(key, *t)) : std::nullopt;
        } else {
            const std::optional<QString> t = list.List(i);
            return t ? std::optional<bool>(KeyAtMostKeyOf(key, *t)) : std::nullopt;
        }
    };
    // Tables mostly come in key order already: then the new text goes last,
    // and the last item alone says so.
    if (const std::optional<bool> last = keyAtMost(n - 1); last && !*last) {
        list.AddItem(text);
        position = n;
        return;
    }
    int lo = 0, hi = n - 1; // answer in [lo, hi]; the last item's key is >= key
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::optional<bool> atMost = keyAtMost(mid);
        if (!atMost || *atMost)
            hi = mid;
        else
            lo = mid + 1;
    }
    list.InsertItem(lo, text);
    position = lo;
}

} // namespace glyphora
