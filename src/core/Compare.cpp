#include "Compare.h"

#include <bit>
#include <cstring>

namespace {

std::uint64_t Word(const std::uint8_t *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

template <class F>
std::uint64_t Sum(const std::vector<TSegmentChange> &changes, F &&of)
{
    std::uint64_t sum = 0;
    for (const TSegmentChange &change : changes)
        sum += of(change);
    return sum;
}

} // namespace

TSegmentChange CompareSegment(const TSegmentBits &baseBits, const TWaypointRecord &baseRecord,
                              const TInfoCells &baseInfo, const TSegmentBits &bits,
                              const TWaypointRecord &record, const TInfoCells &info)
{
    TSegmentChange change;
    if (std::memcmp(baseBits.data(), bits.data(), bits.size()) != 0)
        for (std::size_t i = 0; i < bits.size(); i += 8) {
            const std::uint64_t was = Word(baseBits.data() + i), now = Word(bits.data() + i);
            change.Added += unsigned(std::popcount(now & ~was));
            change.Removed += unsigned(std::popcount(was & ~now));
        }
    if (std::memcmp(baseInfo.data(), info.data(), info.size()) != 0)
        for (std::size_t i = 0; i < info.size(); ++i)
            change.Info += ((baseInfo[i] ^ info[i]) & 3u) != 0;
    if (std::memcmp(&baseRecord, &record, sizeof record) != 0) {
        change.Record = true;
        for (int k = 0; k < 4; ++k)
            if (baseRecord.WP[k].CellColumn() != record.WP[k].CellColumn()
                || baseRecord.WP[k].CellRow() != record.WP[k].CellRow())
                change.Waypoints |= std::uint8_t(1u << k);
    }
    return change;
}

std::uint64_t TComparison::Added() const
{
    return Sum(Changes, [](const TSegmentChange &c) { return c.Added; });
}

std::uint64_t TComparison::Removed() const
{
    return Sum(Changes, [](const TSegmentChange &c) { return c.Removed; });
}

std::uint64_t TComparison::Info() const
{
    return Sum(Changes, [](const TSegmentChange &c) { return c.Info; });
}

std::uint64_t TComparison::Records() const
{
    return Sum(Changes, [](const TSegmentChange &c) { return c.Record ? 1 : 0; });
}

std::string SummaryText(const TComparison &comparison)
{
    if (!comparison.SameSize)
        return "Different in size: the base is " + LevelSizeText(comparison.BaseCount)
            + ", the level " + LevelSizeText(comparison.Count);
    if (comparison.Changes.empty())
        return "No changes";
    auto count = [](std::uint64_t n, const char *what) {
        return std::to_string(n) + ' ' + what + (n == 1 ? "" : "s");
    };
    return count(comparison.Changes.size(), "segment")
        + " changed: " + count(comparison.Added(), "cell") + " set, "
        + count(comparison.Removed(), "cell") + " cleared, " + count(comparison.Info(), "info cell")
        + ", " + count(comparison.Records(), "waypoint record");
}

TComparison CompareLevels(const TMapStore &base, const TMapStore &level)
{
    TComparison comparison;
    comparison.BaseCount = base.SegmentCount;
    comparison.Count = level.SegmentCount;
    comparison.SameSize = base.SegmentCount == level.SegmentCount;
    if (!comparison.SameSize)
        return comparison;
    const std::uint32_t n = level.SegmentCount;
    for (std::uint32_t y = n; y-- > 0;)
        for (std::uint32_t x = 0; x < n; ++x) {
            TSegmentChange change = CompareSegment(
                base.Segments[y][x], base.WaypointSegments[y][x], base.InfoSegments[y][x],
                level.Segments[y][x], level.WaypointSegments[y][x], level.InfoSegments[y][x]);
            if (change.Changed()) {
                change.At = {x, y};
                comparison.Changes.push_back(change);
            }
        }
    return comparison;
}
