#include "ChangeBase.h"

#include <cstring>

namespace {

bool SameSegment(const TMapStore &a, const TMapStore &b, std::uint32_t x, std::uint32_t y)
{
    return std::memcmp(&a.Segments[y][x], &b.Segments[y][x], sizeof(TSegmentBits)) == 0
        && std::memcmp(&a.WaypointSegments[y][x], &b.WaypointSegments[y][x],
                       sizeof(TWaypointRecord))
        == 0
        && std::memcmp(&a.InfoSegments[y][x], &b.InfoSegments[y][x], sizeof(TInfoCells)) == 0;
}

} // namespace

void TChangeBase::Reset(std::uint32_t count)
{
    Count = count;
    Records.clear();
}

void TChangeBase::Absorb(const TMapStore &onView, const TMapStore &fresh)
{
    if (onView.SegmentCount != Count || fresh.SegmentCount != Count) {
        Reset(fresh.SegmentCount);
        return;
    }
    for (std::uint32_t y = 0; y < Count; ++y)
        for (std::uint32_t x = 0; x < Count; ++x)
            if (!Records.count({x, y}) && !SameSegment(onView, fresh, x, y))
                Records.emplace(TSegmentPos{x, y},
                                TRecords{onView.Segments[y][x], onView.WaypointSegments[y][x],
                                         onView.InfoSegments[y][x]});
}

TComparison TChangeBase::Compare(const TMapStore &level) const
{
    TComparison comparison;
    comparison.BaseCount = Count;
    comparison.Count = level.SegmentCount;
    comparison.SameSize = Count == level.SegmentCount;
    if (!comparison.SameSize)
        return comparison;
    for (const auto &[at, base] : Records) {
        TSegmentChange change =
            CompareSegment(base.Bits, base.Record, base.Info, level.Segments[at.Y][at.X],
                           level.WaypointSegments[at.Y][at.X], level.InfoSegments[at.Y][at.X]);
        if (change.Changed()) {
            change.At = at;
            comparison.Changes.push_back(change);
        }
    }
    return comparison;
}

const TChangeBase::TRecords *TChangeBase::Held(std::uint32_t x, std::uint32_t y) const
{
    const auto found = Records.find({x, y});
    return found == Records.end() ? nullptr : &found->second;
}
