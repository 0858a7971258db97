#include "Reach.h"

#include "SegUtils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

/*
 * A segment at a time: its open cells as stretches along each row (a row is one 64-bit
 * word), the stretches joined into the segment's own regions, and only the regions that
 * reach its edge or hold a waypoint get a node in a level-wide union of regions, joined with
 * the neighbours' across the edges. A region wholly inside a segment without a waypoint is
 * unreached there and then. A second pass works the segments out again to count each one's
 * unreached cells against the joined regions. The worst case is a segment of stretches one
 * cell long, a chequerboard: 2,048 stretches and 126 regions on its edge, each pass then
 * costing some ten times a segment of walls with doors.
 */
namespace {

constexpr unsigned Side = 64;
constexpr unsigned MostRuns = Side * Side / 2;
constexpr std::uint16_t NoRegion = 0xFFFF;

/* A stretch of open cells along one row, from Start to End inclusive. */
struct TRun {
    std::uint8_t Start, End;
};

/* One segment's open cells in regions of its own. */
class TSegmentRegions {
public:
    void Work(const TSegmentBits &bits, const TWaypointRecord &record, TReachOptions options)
    {
        Options = options;
        FindRuns(bits);
        JoinRows();
        NameRegions();
        PlaceWaypoints(record);
    }

    unsigned Count = 0; // regions
    std::array<std::uint16_t, MostRuns> Cells; // a region's open cells
    std::array<std::uint8_t, MostRuns> Waypoints; // its waypoints
    std::array<bool, MostRuns> OnEdge;
    // The region of each edge's cells, NoRegion where blocked: the bottom and top rows by
    // column, the left and right columns by row.
    std::array<std::uint16_t, Side> Bottom, Top, Left, Right;
    // Each waypoint's region: NoRegion where blocked, Absent where not present.
    static constexpr std::uint16_t Absent = 0xFFFE;
    std::array<std::uint16_t, 4> WaypointRegion;

private:
    void FindRuns(const TSegmentBits &bits)
    {
        unsigned n = 0;
        for (unsigned r = 0; r < Side; ++r) {
            RowFirst[r] = std::uint16_t(n);
            const std::uint64_t word = SegmentRowWord(bits, r);
            std::uint64_t open = Options.OpenSet ? word : ~word;
            while (open != 0) {
                const unsigned start = unsigned(std::countr_zero(open));
                const unsigned length = unsigned(std::countr_one(open >> start));
                Runs[n++] = {std::uint8_t(start), std::uint8_t(start + length - 1)};
                open = start + length >= Side ? 0 : open & (~std::uint64_t(0) << (start + length));
            }
        }
        RowFirst[Side] = std::uint16_t(n);
        RunCount = n;
        for (unsigned i = 0; i < n; ++i)
            Parent[i] = std::uint16_t(i);
    }

    std::uint16_t Find(std::uint16_t i)
    {
        while (Parent[i] != i) {
            Parent[i] = Parent[Parent[i]];
            i = Parent[i];
        }
        return i;
    }

    /* Each row's stretches with those of the row below that touch them. */
    void JoinRows()
    {
        const int reach = Options.Diagonal ? 1 : 0;
        for (unsigned r = 1; r < Side; ++r) {
            unsigned i = RowFirst[r - 1], j = RowFirst[r];
            const unsigned iEnd = RowFirst[r], jEnd = RowFirst[r + 1];
            while (i < iEnd && j < jEnd) {
                const TRun a = Runs[i], b = Runs[j];
                if (int(b.Start) <= int(a.End) + reach && int(a.Start) <= int(b.End) + reach) {
                    const std::uint16_t ra = Find(std::uint16_t(i)), rb = Find(std::uint16_t(j));
                    if (ra != rb)
                        Parent[std::max(ra, rb)] = std::min(ra, rb);
                }
                if (a.End < b.End)
                    ++i;
                else
                    ++j;
            }
        }
    }

    void NameRegions()
    {
        Count = 0;
        for (unsigned i = 0; i < RunCount; ++i) {
            const std::uint16_t root = Find(std::uint16_t(i));
            if (root == i) {
                Name[i] = std::uint16_t(Count);
                Cells[Count] = 0;
                Waypoints[Count] = 0;
                OnEdge[Count] = false;
                ++Count;
            }
            Name[i] = Name[root]; // a root comes before the stretches joined to it
        }
        Bottom.fill(NoRegion);
        Top.fill(NoRegion);
        Left.fill(NoRegion);
        Right.fill(NoRegion);
        for (unsigned r = 0; r < Side; ++r)
            for (unsigned i = RowFirst[r]; i < RowFirst[r + 1]; ++i) {
                const TRun run = Runs[i];
                const std::uint16_t region = Name[i];
                Cells[region] = std::uint16_t(Cells[region] + run.End - run.Start + 1);
                if (r == 0)
                    std::fill(Bottom.begin() + run.Start, Bottom.begin() + run.End + 1, region);
                if (r == Side - 1)
                    std::fill(Top.begin() + run.Start, Top.begin() + run.End + 1, region);
                if (run.Start == 0)
                    Left[r] = region;
                if (run.End == Side - 1)
                    Right[r] = region;
                if (r == 0 || r == Side - 1 || run.Start == 0 || run.End == Side - 1)
                    OnEdge[region] = true;
            }
    }

    void PlaceWaypoints(const TWaypointRecord &record)
    {
        for (unsigned k = 0; k < 4; ++k) {
            const TWaypointPos &wp = record.WP[k];
            WaypointRegion[k] = wp.Present() ? NoRegion : Absent;
            if (!wp.Present())
                continue;
            const unsigned c = unsigned(wp.CellColumn()), r = unsigned(wp.CellRow());
            for (unsigned i = RowFirst[r]; i < RowFirst[r + 1]; ++i)
                if (Runs[i].Start <= c && c <= Runs[i].End) {
                    WaypointRegion[k] = Name[i];
                    ++Waypoints[Name[i]];
                    break;
                }
        }
    }

    TReachOptions Options;
    std::array<TRun, MostRuns> Runs;
    std::array<std::uint16_t, Side + 1> RowFirst;
    std::array<std::uint16_t, MostRuns> Parent, Name;
    unsigned RunCount = 0;
};

/*
 * The level's regions, joined: a node for each segment's region on its edge or with a
 * waypoint. A node is its parent's number, or, at a root, the region's cells and waypoints
 * under the Root bit: eight bytes whatever the level. In blocks, so that growing never
 * holds two copies.
 */
class TRegionUnion {
public:
    static constexpr std::uint64_t Root = std::uint64_t(1) << 63;
    static constexpr int WaypointBits = 27;
    static_assert(MaxStoreBytes / StoreBytesPerSegment * 4 < (std::uint64_t(1) << WaypointBits));
    static_assert(MaxStoreBytes / StoreBytesPerSegment * Side * Side
                  < (std::uint64_t(1) << (63 - WaypointBits)));

    std::uint32_t Add(std::uint64_t cells, std::uint64_t waypoints)
    {
        if (Size % BlockNodes == 0)
            Blocks.push_back(std::make_unique<std::uint64_t[]>(BlockNodes));
        At(Size) = Root | cells << WaypointBits | waypoints;
        return std::uint32_t(Size++);
    }

    std::uint32_t Find(std::uint32_t i)
    {
        while (!(At(i) & Root)) {
            const std::uint32_t parent = std::uint32_t(At(i));
            if (!(At(parent) & Root))
                At(i) = At(parent);
            i = parent;
        }
        return i;
    }

    void Join(std::uint32_t a, std::uint32_t b)
    {
        a = Find(a);
        b = Find(b);
        if (a == b)
            return;
        if (Of(a).Cells < Of(b).Cells)
            std::swap(a, b);
        const TRegionSize sa = Of(a), sb = Of(b);
        At(a) = Root | (sa.Cells + sb.Cells) << WaypointBits | (sa.Waypoints + sb.Waypoints);
        At(b) = a;
    }

    /** A root's region. */
    TRegionSize Of(std::uint32_t root) const
    {
        const std::uint64_t node = At(root);
        return {(node & ~Root) >> WaypointBits, node & ((std::uint64_t(1) << WaypointBits) - 1)};
    }

    std::uint64_t Count() const { return Size; }
    bool IsRoot(std::uint32_t i) const { return At(i) & Root; }

private:
    static constexpr std::uint64_t BlockNodes = std::uint64_t(1) << 20;
    std::uint64_t &At(std::uint64_t i) { return Blocks[i / BlockNodes][i % BlockNodes]; }
    const std::uint64_t &At(std::uint64_t i) const
    {
        return Blocks[i / BlockNodes][i % BlockNodes];
    }

    std::vector<std::unique_ptr<std::uint64_t[]>> Blocks;
    std::uint64_t Size = 0;
};

constexpr std::uint32_t NoNode = 0xFFFFFFFF, BlockedNode = 0xFFFFFFFE;

/* The level's nodes of one segment's regions, in the order the segment names them; the
 * same in both passes. Returns the first node's number. */
std::uint32_t NodesOf(const TSegmentRegions &segment, TRegionUnion *regions, std::uint32_t next,
                      std::array<std::uint32_t, MostRuns> &node)
{
    for (unsigned i = 0; i < segment.Count; ++i) {
        node[i] = NoNode;
        if (!segment.OnEdge[i] && segment.Waypoints[i] == 0)
            continue;
        node[i] = regions ? regions->Add(segment.Cells[i], segment.Waypoints[i]) : next;
        ++next;
    }
    return next;
}

} // namespace

std::optional<TReach> WorkOutReach(const TMapStore &store, TReachOptions options,
                                   const TReachProgress &progress)
{
    const std::uint32_t n = store.SegmentCount;
    TReach reach;
    reach.SegmentCount = n;
    reach.Options = options;
    const std::size_t segments = std::size_t(n) * n;
    auto segmentRegions = std::make_unique<TSegmentRegions>();
    TSegmentRegions &here = *segmentRegions;
    std::array<std::uint32_t, MostRuns> node;
    TRegionUnion regions;
    // The waypoints' nodes, for the main region and the problems in reading order.
    std::vector<std::uint32_t> waypointNode(segments * 4, NoNode);
    // The top row's nodes of the row of segments below, by column; the right column's of
    // the segment to the left, by row.
    std::vector<std::uint32_t> below(std::size_t(n) * Side, NoNode), above(below.size(), NoNode);
    std::array<std::uint32_t, Side> left;

    const auto nodeAt = [&](std::uint16_t region) {
        return region == NoRegion ? NoNode : node[region];
    };
    const auto join = [&](std::uint32_t a, std::uint32_t b) {
        if (a != NoNode && b != NoNode)
            regions.Join(a, b);
    };
    const int reachAcross = options.Diagonal ? 1 : 0;
    for (std::uint32_t y = 0; y < n; ++y) {
        if (progress && !progress(0.5 * y / n))
            return std::nullopt;
        left.fill(NoNode);
        for (std::uint32_t x = 0; x < n; ++x) {
            here.Work(store.Segments[y][x], store.WaypointSegments[y][x], options);
            NodesOf(here, &regions, 0, node);
            std::uint32_t *under = below.data() + std::size_t(x) * Side;
            for (unsigned i = 0; i < Side; ++i) {
                const std::uint32_t bottom = nodeAt(here.Bottom[i]), side = nodeAt(here.Left[i]);
                for (int d = -reachAcross; d <= reachAcross; ++d) {
                    const int j = int(i) + d;
                    if (j >= 0 && j < int(Side)) {
                        if (y > 0)
                            join(bottom, under[j]);
                        if (x > 0)
                            join(side, left[std::size_t(j)]);
                    }
                }
            }
            if (options.Diagonal && y > 0) { // the corners across to the segments below
                if (x > 0)
                    join(nodeAt(here.Bottom[0]), below[std::size_t(x - 1) * Side + Side - 1]);
                if (x + 1 < n)
                    join(nodeAt(here.Bottom[Side - 1]), below[std::size_t(x + 1) * Side]);
            }
            std::uint32_t *over = above.data() + std::size_t(x) * Side;
            for (unsigned i = 0; i < Side; ++i) {
                over[i] = nodeAt(here.Top[i]);
                left[i] = nodeAt(here.Right[i]);
            }
            for (unsigned k = 0; k < 4; ++k) {
                const std::uint16_t region = here.WaypointRegion[k];
                waypointNode[(std::size_t(y) * n + x) * 4 + k] = region == TSegmentRegions::Absent
                    ? NoNode
                    : region == NoRegion ? BlockedNode
                                         : node[region];
            }
        }
        std::swap(below, above);
    }
    std::vector<std::uint32_t>().swap(below);
    std::vector<std::uint32_t>().swap(above);

    // The main region: the most waypoints, the first in reading order among equals.
    std::uint64_t most = 0, holding = 0;
    for (std::uint64_t i = 0; i < regions.Count(); ++i)
        if (regions.IsRoot(std::uint32_t(i)) && regions.Of(std::uint32_t(i)).Waypoints > 0) {
            most = std::max(most, regions.Of(std::uint32_t(i)).Waypoints);
            ++holding;
        }
    std::uint32_t main = NoNode;
    reach.ProblemCounts.assign(segments, 0);
    for (std::uint32_t y = n; y-- > 0;)
        for (std::uint32_t x = 0; x < n; ++x)
            for (unsigned k = 0; k < 4; ++k) {
                const std::uint32_t at = waypointNode[(std::size_t(y) * n + x) * 4 + k];
                if (at == NoNode)
                    continue;
                ++reach.Waypoints;
                if (at == BlockedNode)
                    continue;
                const std::uint32_t root = regions.Find(at);
                if (main == NoNode && regions.Of(root).Waypoints == most)
                    main = root;
            }
    if (main != NoNode) {
        reach.Main = regions.Of(main);
        reach.RegionsApart = holding - 1;
    }
    for (std::uint32_t y = n; y-- > 0;)
        for (std::uint32_t x = 0; x < n; ++x)
            for (unsigned k = 0; k < 4; ++k) {
                const std::uint32_t at = waypointNode[(std::size_t(y) * n + x) * 4 + k];
                if (at == NoNode || (at != BlockedNode && regions.Find(at) == main))
                    continue;
                const TWaypointPos &wp = store.WaypointSegments[y][x].WP[k];
                TReachProblem problem{{x, y},
                                      k + 1,
                                      std::int64_t(x) * Side + wp.CellColumn(),
                                      std::int64_t(y) * Side + wp.CellRow(),
                                      at == BlockedNode,
                                      {}};
                std::uint8_t &counts = reach.ProblemCounts[std::size_t(y) * n + x];
                if (problem.Blocked) {
                    ++reach.Blocked;
                    counts = std::uint8_t(counts + 1);
                } else {
                    problem.Region = regions.Of(regions.Find(at));
                    ++reach.Apart;
                    counts = std::uint8_t(counts + 16);
                }
                reach.Problems.push_back(problem);
            }
    std::vector<std::uint32_t>().swap(waypointNode);

    // Each segment's unreached cells: its regions in no region with a waypoint.
    reach.Unreached.assign(segments, 0);
    std::uint32_t next = 0;
    for (std::uint32_t y = 0; y < n; ++y) {
        if (progress && !progress(0.5 + 0.5 * y / n))
            return std::nullopt;
        for (std::uint32_t x = 0; x < n; ++x) {
            here.Work(store.Segments[y][x], store.WaypointSegments[y][x], options);
            next = NodesOf(here, nullptr, next, node);
            unsigned unreached = 0;
            for (unsigned i = 0; i < here.Count; ++i)
                if (node[i] == NoNode || regions.Of(regions.Find(node[i])).Waypoints == 0)
                    unreached += here.Cells[i];
            reach.Unreached[std::size_t(y) * n + x] = std::uint16_t(unreached);
            reach.UnreachedCells += unreached;
            reach.UnreachedSegments += unreached > 0;
        }
    }
    if (progress)
        progress(1);
    return reach;
}
