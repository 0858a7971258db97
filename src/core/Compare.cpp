/*
 * Finds what differs between two versions of a level, segment by segment, as counts of cells and
 * flags. The three record comparisons add to one TSegmentChange and return early on identical
 * bytes; CompareLevels runs them over two whole stores. TLevelComparer does it while a level is
 * being read: one row brings the records of one file only, so it merges each file's findings into
 * the row's list, and Result joins the lists. Both ways give the changes from the highest y down,
 * left to right.
 */
#include "Compare.h"

#include "VectorClones.h"

#include <bit>
#include <cstring>

namespace {

// Copied rather than cast, so alignment does not matter; nor does byte order, as the words are
// only used for counting bits.
std::uint64_t Word(const std::uint8_t *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

template <class F>
std::uint64_t Sum(const std::vector<TSegmentChange> &changes, F &&of)
{
    // 64 bits wide, as the 32-bit counts of many segments may add up to more than 32 bits hold.
    std::uint64_t sum = 0;
    for (const TSegmentChange &change : changes)
        sum += of(change);
    return sum;
}

} // namespace

CORVANE_VECTOR_CLONES
void CompareBits(const TSegmentBits &base, const TSegmentBits &bits, TSegmentChange &change)
{
    if (std::memcmp(base.data(), bits.data(), bits.size()) == 0)
        return;
    // Counted apart from change: a byte's store could be change's, for all the compiler knows.
    unsigned added = 0, removed = 0;
    // With was 0110 and now 0011, now & ~was is 0001, one cell added, and was & ~now is 0100, one
    // removed. The step needs a size that is a multiple of 8, or Word would read past the end.
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        const std::uint64_t was = Word(base.data() + i), now = Word(bits.data() + i);
        added += unsigned(std::popcount(now & ~was));
        removed += unsigned(std::popcount(was & ~now));
    }
    change.Added += added;
    change.Removed += removed;
}

void CompareRecord(const TWaypointRecord &base, const TWaypointRecord &record,
                   TSegmentChange &change)
{
    if (std::memcmp(&base, &record, sizeof record) == 0)
        return;
    change.Record = true;
    // A difference that leaves column and row alone sets Record only. Index k counts from 0, so
    // waypoint 3 sets bit 2, the value 4.
    for (int k = 0; k < 4; ++k)
        if (base.WP[k].CellColumn() != record.WP[k].CellColumn()
            || base.WP[k].CellRow() != record.WP[k].CellRow())
            change.Waypoints |= std::uint8_t(1u << k);
}

CORVANE_VECTOR_CLONES
void CompareInfo(const TInfoCells &base, const TInfoCells &info, TSegmentChange &change)
{
    if (std::memcmp(base.data(), info.data(), info.size()) == 0)
        return;
    unsigned differ = 0;
    // Only the low two bits of a byte count: 1 and 5 are different bytes, but 1 ^ 5 = 4 and 4 & 3
    // = 0, so nothing is added.
    for (std::size_t i = 0; i < info.size(); ++i)
        differ += ((base[i] ^ info[i]) & 3u) != 0;
    change.Info += differ;
}

TSegmentChange CompareSegment(const TSegmentBits &baseBits, const TWaypointRecord &baseRecord,
                              const TInfoCells &baseInfo, const TSegmentBits &bits,
                              const TWaypointRecord &record, const TInfoCells &info)
{
    // At keeps its default here; the callers fill it in once they see that the segment has
    // changed.
    TSegmentChange change;
    CompareBits(baseBits, bits, change);
    CompareInfo(baseInfo, info, change);
    CompareRecord(baseRecord, record, change);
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

std::string MovedWaypointsText(std::uint8_t waypoints)
{
    std::string text;
    // Bits count from 0 and waypoints from 1: the value 10, binary 1010, gives "2, 4".
    for (int k = 0; k < 4; ++k)
        if (waypoints & (1u << k))
            text += (text.empty() ? "" : ", ") + std::to_string(k + 1);
    return text;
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
    // The test comes before the decrement, so y runs from n - 1 to 0, and an empty level gives no
    // pass at all.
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

TLevelComparer::TLevelComparer(const TMapStore &base, const TMapStore &level)
    : Base(base), Level(level)
{
}

// Asked anew for each row, since Level is still being loaded while the rows come.
bool TLevelComparer::Comparable() const
{
    return Level.SegmentCount == Base.SegmentCount;
}

template <class T, class F>
void TLevelComparer::CompareRow(std::uint32_t y, const T *row, const TGrid<T> &base, F compare)
{
    if (!Comparable())
        return;
    if (Rows.size() != Base.SegmentCount)
        Rows.resize(Base.SegmentCount); // the base may have been read after this was made
    const T *was = base[y];
    std::vector<TSegmentChange> &changes = Rows[y];
    std::vector<TSegmentChange> merged;
    std::size_t earlier = 0; // changes found in the row by the files read before this one
    for (std::uint32_t x = 0; x < Base.SegmentCount; ++x) {
        TSegmentChange found;
        compare(was[x], row[x], found);
        // The row's list is sorted by x and each column is visited, so a look at the next entry is
        // enough. With entries at 2 and 5 and new finds at 3 and 5, merged becomes 2, 3, 5, the
        // last with both findings added up.
        const bool seen = earlier < changes.size() && changes[earlier].At.X == x;
        if (!seen && !found.Changed())
            continue;
        TSegmentChange change = seen ? changes[earlier++] : TSegmentChange{{x, y}};
        change.Added += found.Added;
        change.Removed += found.Removed;
        change.Info += found.Info;
        change.Waypoints |= found.Waypoints;
        change.Record = change.Record || found.Record;
        merged.push_back(change);
    }
    // The merged list is again sorted by x, which the next file's pass over this row relies on.
    changes = std::move(merged);
}

void TLevelComparer::Row(std::uint32_t y, const TSegmentBits *row)
{
    CompareRow(y, row, Base.Segments, [](const auto &was, const auto &now, TSegmentChange &change) {
        CompareBits(was, now, change);
    });
}

void TLevelComparer::Row(std::uint32_t y, const TWaypointRecord *row)
{
    CompareRow(y, row, Base.WaypointSegments,
               [](const auto &was, const auto &now, TSegmentChange &change) {
                   CompareRecord(was, now, change);
               });
}

void TLevelComparer::Row(std::uint32_t y, const TInfoCells *row)
{
    CompareRow(y, row, Base.InfoSegments,
               [](const auto &was, const auto &now, TSegmentChange &change) {
                   CompareInfo(was, now, change);
               });
}

TComparison TLevelComparer::Result() const
{
    TComparison comparison;
    comparison.BaseCount = Base.SegmentCount;
    comparison.Count = Level.SegmentCount;
    comparison.SameSize = Comparable();
    // Rows is still empty if no row was ever compared; the size test then keeps Rows[y] from
    // reaching outside it.
    if (comparison.SameSize && Rows.size() == Base.SegmentCount)
        for (std::uint32_t y = Base.SegmentCount; y-- > 0;)
            comparison.Changes.insert(comparison.Changes.end(), Rows[y].begin(), Rows[y].end());
    return comparison;
}
