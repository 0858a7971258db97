/*
 * Holds the latest comparison of the level with the state kept in Held, and steps through its
 * changes. After Absorb, Comparison stays as it was until Update runs.
 */
#include "Changes.h"

#include <algorithm>

void TChanges::Reset(std::uint32_t count)
{
    Held.Reset(count);
    Comparison = {};
}

void TChanges::Absorb(const TMapStore &onView, const TMapStore &fresh)
{
    Held.Absorb(onView, fresh);
}

void TChanges::Update(const TMapStore &level)
{
    Comparison = Held.Compare(level);
}

std::optional<TSegmentPos> TChanges::Next(TSegmentPos from, bool forward) const
{
    const std::vector<TSegmentChange> &list = Comparison.Changes;
    if (list.empty())
        return std::nullopt;
    auto before = [](const TSegmentChange &change, TSegmentPos at) {
        return ReadingOrder(change.At, at);
    };
    if (forward) {
        // The first change that comes after from; past the last, the first.
        const auto after = std::find_if(list.begin(), list.end(), [&](const TSegmentChange &c) {
            return ReadingOrder(from, c.At);
        });
        return after != list.end() ? after->At : list.front().At;
    }
    // The binary search needs the list in reading order. It finds the first change not before
    // from, so the one preceding it is the answer, or the last change when none precedes.
    const auto first = std::lower_bound(list.begin(), list.end(), from, before);
    return first != list.begin() ? std::prev(first)->At : list.back().At;
}
