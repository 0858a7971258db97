#include "Reach.h"

#include "Memory.h"
#include "SegUtils.h"
#include "VectorClones.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>

/*
 * A flood from each waypoint not yet reached, in reading order, a segment's row (one 64-bit
 * word) at a time: a stretch of open cells fills at once, rows pass what they reached to
 * the rows above and below until nothing changes, and what reaches a segment's edge seeds
 * the neighbour. Only the regions that hold a waypoint are flooded; the open cells left
 * unreached are the rest, counted in one pass at the end. A segment is visited again only
 * where a region comes back into it from another side: the worst case is a corridor that
 * winds through every segment on each of its rows, 32 visits a segment, each a few rows.
 */
namespace {

constexpr unsigned Side = 64;

/* Row r of a segment's open cells: its clear cells, or with openSet its set ones. */
std::uint64_t OpenRow(const TSegmentBits &bits, unsigned r, bool openSet)
{
    const std::uint64_t word = SegmentRowWord(bits, r);
    return openSet ? word : ~word;
}

/* The open cells of a row: seeds (open cells) grown both ways along their stretches of
 * open. Up by a sum: a seed's carry runs through the open cells above it and stops at the
 * first blocked one. Down in six doubling steps. */
std::uint64_t Stretches(std::uint64_t seeds, std::uint64_t open)
{
    const std::uint64_t up = (((open + seeds) ^ open) | seeds) & open;
    std::uint64_t down = seeds, pass = open;
    for (int shift = 1; shift < int(Side); shift *= 2) {
        down |= pass & (down >> shift);
        pass &= pass >> shift;
    }
    return up | down;
}

/* What a row passes to the next: the same columns, and with diagonal moves the ones beside. */
std::uint64_t Passed(std::uint64_t row, bool diagonal)
{
    return diagonal ? row | row << 1 | row >> 1 : row;
}

/* The edge a flood enters a segment by. */
enum class TEdge : std::uint8_t { Cell, Bottom, Top, Left, Right };

/* A segment to flood into from an edge: Mask is the edge's cells by column (bottom, top)
 * or by row (left, right), or for a cell its row · 64 + column. */
struct TEntry {
    std::uint32_t X, Y;
    TEdge Edge;
    std::uint64_t Mask;
};

/* Frees what AllocateZeroed gave. */
struct TFreeZeroed {
    std::size_t Bytes = 0;
    void operator()(std::uint64_t *p) const { FreeZeroed(p, Bytes); }
};

class TFlood {
public:
    TFlood(const TMapStore &store, TReachOptions options)
        : Store(store), Options(options), N(store.SegmentCount)
    {
        // Zeroed by the system as pages are first touched: a level whose regions are small
        // never holds the whole of it.
        const std::size_t words = std::size_t(N) * N * Side;
        Reached.reset(static_cast<std::uint64_t *>(AllocateZeroed(words * sizeof(std::uint64_t))));
        Reached.get_deleter().Bytes = words * sizeof(std::uint64_t);
        if (words > 0 && !Reached)
            throw std::bad_alloc();
        Touched.assign(std::size_t(N) * N, 0);
        WhollyOpen.assign(std::size_t(N) * N, Unknown);
    }

    std::uint64_t Open(std::uint32_t x, std::uint32_t y, unsigned r) const
    {
        return OpenRow(Store.Segments[y][x], r, Options.OpenSet);
    }
    std::uint64_t *ReachedOf(std::uint32_t x, std::uint32_t y)
    {
        return Reached.get() + (std::size_t(y) * N + x) * Side;
    }
    bool IsReached(std::int64_t cx, std::int64_t cy)
    {
        return ReachedOf(std::uint32_t(cx / Side), std::uint32_t(cy / Side))[cy % Side]
            >> (cx % Side)
            & 1;
    }

    /* Starts the flood of the region of open cell (cx, cy) as region number region (from
     * 1): Continue takes it on. Unflooding, the flood instead takes back the cells of a
     * region reached before, leaving those of the other regions. */
    void Start(std::int64_t cx, std::int64_t cy, std::uint32_t region, bool unflooding = false)
    {
        Unflooding = unflooding;
        Visited.clear();
        RegionCells = 0;
        Flooding = region;
        Queue.push_back({std::uint32_t(cx / Side), std::uint32_t(cy / Side), TEdge::Cell,
                         std::uint64_t(cy % Side) * Side + std::uint64_t(cx % Side)});
    }
    /* Floods on for at most budget segments' visits, counting them off; true once the
     * region is whole: its cells in RegionCells, the segments it touched in Visited. */
    bool Continue(std::uint64_t &budget)
    {
        for (; !Queue.empty() && budget > 0; --budget) {
            const TEntry entry = Queue.front();
            Queue.pop_front();
            RegionCells += Enter(entry, Flooding);
        }
        if (!Queue.empty())
            return false;
        ReachedCells += RegionCells;
        return true;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> Visited;
    std::uint64_t RegionCells = 0; // of the region flooded last, or being flooded
    std::uint64_t ReachedCells = 0; // of the regions flooded whole

    /* Row y of segments is read no more. */
    void LetGoOfRow(std::uint32_t y)
    {
        const std::size_t row = std::size_t(N) * Side * sizeof(std::uint64_t);
        ReleaseZeroed(Reached.get(), row * N, row * y, row * (y + 1));
    }

    /* Once every region is flooded: what only finding them needed, let go before the
     * memory the cells' classes take is asked for. */
    void RegionsFound()
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(Visited);
        std::vector<std::uint32_t>().swap(Touched);
    }

private:
    /* Floods one segment from an edge; returns the cells newly reached, and queues the
     * neighbours that the region reached the edge towards. */
    CORVANE_VECTOR_CLONES
    std::uint64_t Enter(const TEntry &entry, std::uint32_t region)
    {
        const std::uint32_t x = entry.X, y = entry.Y;
        std::uint64_t *reached = ReachedOf(x, y);
        const TSegmentBits &bits = Store.Segments[y][x];
        // A segment open throughout is one stretch of open: reached whole from any edge.
        std::uint8_t &whole = WhollyOpen[std::size_t(y) * N + x];
        if (whole == Unknown)
            whole = IsWhollyOpen(bits) ? AllOpen : NotAllOpen;
        if (whole == AllOpen)
            return EnterOpen(x, y, reached, region);
        // What the flood adds here: its cells, and the edges' cells it reached, which seed
        // the neighbours. Rows are read as the flood comes to them: most visits see a few.
        std::uint64_t cells = 0, left = 0, right = 0, bottom = 0, top = 0;
        int lo = int(Side), hi = -1; // the rows seeded
        auto grow = [&](unsigned r, std::uint64_t seeds) {
            const std::uint64_t open =
                Unflooding ? reached[r] : OpenRow(bits, r, Options.OpenSet) & ~reached[r];
            seeds &= open;
            if (!seeds)
                return false;
            const std::uint64_t added = Stretches(seeds, open);
            reached[r] = Unflooding ? reached[r] & ~added : reached[r] | added;
            cells += std::uint64_t(std::popcount(added));
            left |= (added & 1) << r;
            right |= (added >> (Side - 1)) << r;
            if (r == 0)
                bottom |= added;
            if (r == Side - 1)
                top |= added;
            lo = std::min(lo, int(r));
            hi = std::max(hi, int(r));
            return true;
        };
        const bool diagonal = Options.Diagonal;
        // What a row passes on: the cells reached, or unflooding the ones taken back (with
        // the open cells never reached, which touch none that are left).
        const auto passing = [&](unsigned r) {
            return Unflooding ? OpenRow(bits, r, Options.OpenSet) & ~reached[r] : reached[r];
        };
        switch (entry.Edge) {
        case TEdge::Cell:
            grow(unsigned(entry.Mask / Side), std::uint64_t(1) << (entry.Mask % Side));
            break;
        case TEdge::Bottom:
            grow(0, entry.Mask);
            break;
        case TEdge::Top:
            grow(Side - 1, entry.Mask);
            break;
        case TEdge::Left:
        case TEdge::Right:
            for (std::uint64_t rows = entry.Mask; rows; rows &= rows - 1)
                grow(unsigned(std::countr_zero(rows)),
                     entry.Edge == TEdge::Left ? 1 : std::uint64_t(1) << (Side - 1));
            break;
        }
        if (hi < 0)
            return 0;
        Touch(x, y, region);
        // Up and down until a sweep down changes nothing: each sweep starts where the last
        // one changed rows, and stops past them at the first row it leaves as it was.
        for (;;) {
            const int from = lo;
            int upTo = hi;
            for (int r = from + 1; r < int(Side); ++r) {
                if (grow(unsigned(r), Passed(passing(unsigned(r - 1)), diagonal)))
                    upTo = std::max(upTo, r);
                else if (r > upTo)
                    break;
            }
            int lowest = int(Side), highest = -1;
            for (int r = upTo - 1; r >= 0; --r) {
                if (grow(unsigned(r), Passed(passing(unsigned(r + 1)), diagonal))) {
                    lowest = std::min(lowest, r);
                    highest = std::max(highest, r);
                } else if (r < lowest && r < from) {
                    break;
                }
            }
            if (highest < 0)
                break;
            lo = lowest;
            hi = highest;
        }
        QueueAround(x, y, left, right, bottom, top);
        return cells;
    }

    enum : std::uint8_t { Unknown, AllOpen, NotAllOpen };

    static bool IsWhollyOpen(const TSegmentBits &bits, bool openSet)
    {
        const std::uint8_t open = openSet ? 0xFF : 0x00;
        return std::all_of(bits.begin(), bits.end(),
                           [open](std::uint8_t byte) { return byte == open; });
    }
    bool IsWhollyOpen(const TSegmentBits &bits) const
    {
        return IsWhollyOpen(bits, Options.OpenSet);
    }

    /* A segment open throughout: every cell at once, and every edge seeds its neighbour. */
    std::uint64_t EnterOpen(std::uint32_t x, std::uint32_t y, std::uint64_t *reached,
                            std::uint32_t region)
    {
        if ((reached[0] != 0) != Unflooding) // reached once, reached whole
            return 0;
        std::fill(reached, reached + Side, Unflooding ? 0 : ~std::uint64_t(0));
        Touch(x, y, region);
        const std::uint64_t all = ~std::uint64_t(0);
        QueueAround(x, y, all, all, all, all);
        return std::uint64_t(Side) * Side;
    }

    void Touch(std::uint32_t x, std::uint32_t y, std::uint32_t region)
    {
        if (Unflooding) // what a region touched matters only to the floods that find it
            return;
        if (Touched[std::size_t(y) * N + x] != region) {
            Touched[std::size_t(y) * N + x] = region;
            Visited.push_back({x, y});
        }
    }

    /* Queues the neighbours that what the flood reached on each edge passes to. */
    void QueueAround(std::uint32_t x, std::uint32_t y, std::uint64_t left, std::uint64_t right,
                     std::uint64_t bottom, std::uint64_t top)
    {
        const bool diagonal = Options.Diagonal;
        auto queue = [&](std::int64_t qx, std::int64_t qy, TEdge edge, std::uint64_t mask) {
            if (mask && qx >= 0 && qy >= 0 && qx < std::int64_t(N) && qy < std::int64_t(N))
                Queue.push_back({std::uint32_t(qx), std::uint32_t(qy), edge, mask});
        };
        queue(x, std::int64_t(y) - 1, TEdge::Top, Passed(bottom, diagonal));
        queue(x, std::int64_t(y) + 1, TEdge::Bottom, Passed(top, diagonal));
        queue(std::int64_t(x) - 1, y, TEdge::Right, Passed(left, diagonal));
        queue(std::int64_t(x) + 1, y, TEdge::Left, Passed(right, diagonal));
        if (diagonal) { // the corners, across to the segments diagonally beside
            const std::uint64_t high = std::uint64_t(1) << (Side - 1);
            queue(std::int64_t(x) - 1, std::int64_t(y) - 1, TEdge::Top, bottom & 1 ? high : 0);
            queue(std::int64_t(x) + 1, std::int64_t(y) - 1, TEdge::Top, bottom & high ? 1 : 0);
            queue(std::int64_t(x) - 1, std::int64_t(y) + 1, TEdge::Bottom, top & 1 ? high : 0);
            queue(std::int64_t(x) + 1, std::int64_t(y) + 1, TEdge::Bottom, top & high ? 1 : 0);
        }
    }

    const TMapStore &Store;
    const TReachOptions Options;
    const std::uint32_t N;
    std::unique_ptr<std::uint64_t[], TFreeZeroed> Reached; // a segment's rows, bottom first
    std::vector<std::uint32_t> Touched; // the last region to touch each segment
    std::vector<std::uint8_t> WhollyOpen; // Unknown until a flood first comes to a segment
    std::deque<TEntry> Queue;
    std::uint32_t Flooding = 0; // the region Continue floods
    bool Unflooding = false;
};

/* The open cells in the local components of seeds: a segment's own flood, as if nothing lay
 * beyond its edges. Rows a word each, from the bottom. */
void FillLocal(const std::uint64_t *open, const std::uint64_t *seeds, std::uint64_t *filled,
               bool diagonal)
{
    std::uint64_t any = 0;
    for (unsigned r = 0; r < Side; ++r) {
        filled[r] = seeds[r] & open[r] ? Stretches(seeds[r] & open[r], open[r]) : 0;
        any |= filled[r];
    }
    for (bool changed = any != 0; changed;) {
        changed = false;
        const auto pass = [&](unsigned r, std::uint64_t from) {
            const std::uint64_t left = open[r] & ~filled[r];
            if (const std::uint64_t seeded = Passed(from, diagonal) & left) {
                filled[r] |= Stretches(seeded, left);
                changed = true;
            }
        };
        for (unsigned r = 1; r < Side; ++r)
            pass(r, filled[r - 1]);
        for (unsigned r = Side - 1; r-- > 0;)
            pass(r, filled[r + 1]);
    }
}

/* A segment's edge cells of rows: bottom and top by column, left and right by row. */
void EdgesOf(const std::uint64_t *rows, std::uint64_t edges[4])
{
    edges[0] = rows[0];
    edges[1] = rows[Side - 1];
    edges[2] = edges[3] = 0;
    for (unsigned r = 0; r < Side; ++r) {
        edges[2] |= (rows[r] & 1) << r;
        edges[3] |= (rows[r] >> (Side - 1)) << r;
    }
}

/* The cells of edges as rows. */
void RowsOfEdges(const std::uint64_t edges[4], std::uint64_t *rows)
{
    for (unsigned r = 0; r < Side; ++r)
        rows[r] = (edges[2] >> r & 1) | (edges[3] >> r & 1) << (Side - 1);
    rows[0] |= edges[0];
    rows[Side - 1] |= edges[1];
}

/* The cells of rows in each block of 8 cells a side, block 8 · by + bx: a row's eight
 * bytes counted at once. */
void CountsOf8(const std::uint64_t *rows, unsigned counts[64])
{
    for (unsigned by = 0; by < 8; ++by) {
        std::uint64_t sum = 0; // a block's count a byte, at most 64
        for (unsigned i = 0; i < 8; ++i) {
            std::uint64_t v = rows[by * 8 + i];
            v -= v >> 1 & 0x5555555555555555u;
            v = (v & 0x3333333333333333u) + (v >> 2 & 0x3333333333333333u);
            sum += (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        }
        for (unsigned bx = 0; bx < 8; ++bx)
            counts[by * 8 + bx] = unsigned(sum >> (8 * bx) & 0xFF);
    }
}

/* A segment's cells among rows. */
CORVANE_VECTOR_CLONES
unsigned CellsOf(const std::uint64_t *rows)
{
    unsigned cells = 0;
    for (unsigned r = 0; r < Side; ++r)
        cells += unsigned(std::popcount(rows[r]));
    return cells;
}

/* What a segment keeps of a class: its cells on each edge, and for blocks of 8, 16 and 32
 * cells a side whether more than half their open cells are of it; from rows of the class's
 * cells and of the open ones. */
CORVANE_VECTOR_CLONES
void KeepPart(TReachCells::TPart &part, const std::uint64_t *classRows,
              const std::uint64_t *openRows, unsigned cells)
{
    part = {};
    part.Cells = std::uint16_t(cells);
    if (cells == 0)
        return;
    EdgesOf(classRows, part.Edge);
    unsigned of[64], open[64];
    CountsOf8(classRows, of);
    CountsOf8(openRows, open);
    unsigned of16[16] = {}, open16[16] = {}, of32[4] = {}, open32[4] = {};
    for (unsigned i = 0; i < 64; ++i) {
        part.Of8 |= std::uint64_t(2 * of[i] > open[i]) << i;
        const unsigned by = i / 8, bx = i % 8;
        of16[by / 2 * 4 + bx / 2] += of[i];
        open16[by / 2 * 4 + bx / 2] += open[i];
        of32[by / 4 * 2 + bx / 4] += of[i];
        open32[by / 4 * 2 + bx / 4] += open[i];
    }
    for (unsigned i = 0; i < 16; ++i)
        part.Of16 = std::uint16_t(part.Of16 | unsigned(2 * of16[i] > open16[i]) << i);
    for (unsigned i = 0; i < 4; ++i)
        part.Of32 = std::uint8_t(part.Of32 | unsigned(2 * of32[i] > open32[i]) << i);
}

} // namespace

void TReachCells::ClassesOf(const TMapStore &store, TSegmentPos at, std::uint64_t unreached[64],
                            std::uint64_t apart[64]) const
{
    const std::size_t i = Index(at);
    const TSegmentBits &bits = store.Segments[at.Y][at.X];
    std::uint64_t open[Side], seeds[Side], main[Side];
    for (unsigned r = 0; r < Side; ++r)
        open[r] = OpenRow(bits, r, Options.OpenSet);
    const bool diagonal = Options.Diagonal;
    // The edge cells of each class take their local components with them.
    RowsOfEdges(Unreached[i].Edge, seeds);
    FillLocal(open, seeds, unreached, diagonal);
    RowsOfEdges(Apart[i].Edge, seeds);
    FillLocal(open, seeds, apart, diagonal);
    // Most often that is all of both: then no region lies inside the segment but the main
    // region's and none is left to tell apart.
    if (CellsOf(unreached) + CellsOf(apart) == unsigned(Unreached[i].Cells) + Apart[i].Cells)
        return;
    std::uint64_t edges[4];
    EdgesOf(open, edges);
    RowsOfEdges(edges, seeds);
    for (unsigned r = 0; r < Side; ++r)
        seeds[r] &= ~(unreached[r] | apart[r]);
    FillLocal(open, seeds, main, diagonal);
    // What is left are regions inside the segment: apart where they hold a waypoint, unless
    // they are the main region, else unreached.
    std::uint64_t inside[Side];
    for (unsigned r = 0; r < Side; ++r)
        inside[r] = open[r] & ~(unreached[r] | apart[r] | main[r]);
    const TWaypointRecord &record = store.WaypointSegments[at.Y][at.X];
    for (unsigned k = 0; k < 4; ++k) {
        const TWaypointPos &wp = record.WP[k];
        const unsigned row = unsigned(wp.CellRow()), column = unsigned(wp.CellColumn());
        if (!wp.Present() || !(inside[row] >> column & 1))
            continue;
        std::fill(seeds, seeds + Side, 0);
        seeds[row] = std::uint64_t(1) << column;
        std::uint64_t region[Side];
        FillLocal(inside, seeds, region, diagonal);
        const bool isMain =
            MainSegment && *MainSegment == at && (region[MainRow] >> MainColumn & 1);
        for (unsigned r = 0; r < Side; ++r) {
            inside[r] &= ~region[r];
            if (!isMain)
                apart[r] |= region[r];
        }
    }
    for (unsigned r = 0; r < Side; ++r)
        unreached[r] |= inside[r];
}

namespace {

/* A class's blocks of g cells a side among a segment's. */
std::uint64_t BlocksOf(const TReachCells::TPart &part, unsigned g)
{
    return g == 8 ? part.Of8 : g == 16 ? part.Of16 : part.Of32;
}

} // namespace

std::uint64_t TReachCells::UnreachedBlocks(TSegmentPos at, unsigned g) const
{
    return BlocksOf(Unreached[Index(at)], g);
}

std::uint64_t TReachCells::ApartBlocks(TSegmentPos at, unsigned g) const
{
    return BlocksOf(Apart[Index(at)], g);
}

namespace {

/* A segment's open cells that were not reached. */
CORVANE_VECTOR_CLONES
unsigned Unreached(const TSegmentBits &bits, const std::uint64_t *reached, bool openSet)
{
    unsigned unreached = 0;
    for (unsigned r = 0; r < Side; ++r)
        unreached += unsigned(std::popcount(OpenRow(bits, r, openSet) & ~reached[r]));
    return unreached;
}

} // namespace

struct TReachSteps::TState {
    TState(const TMapStore &store, TReachOptions options, bool cells)
        : Store(store), Options(options), N(store.SegmentCount), Segments(std::size_t(N) * N),
          Flood(store, options), RegionOf(Segments * 4, 0), WithCells(cells)
    {
        Reach.SegmentCount = N;
        Reach.Options = options;
    }

    std::pair<std::int64_t, std::int64_t> WaypointAt(std::uint32_t x, std::uint32_t y,
                                                     unsigned k) const
    {
        const TWaypointPos &wp = Store.WaypointSegments[y][x].WP[k];
        return {std::int64_t(x) * Side + wp.CellColumn(), std::int64_t(y) * Side + wp.CellRow()};
    }
    bool IsOpen(std::uint32_t x, std::uint32_t y, unsigned k) const
    {
        const TWaypointPos &wp = Store.WaypointSegments[y][x].WP[k];
        return (Flood.Open(x, y, unsigned(wp.CellRow())) >> wp.CellColumn() & 1) != 0;
    }
    /* Waypoint slot i in reading order: the top row of segments first, x ascending, then k. */
    void SlotAt(std::uint64_t i, std::uint32_t &x, std::uint32_t &y, unsigned &k) const
    {
        y = N - 1 - std::uint32_t(i / (std::uint64_t(N) * 4));
        x = std::uint32_t(i / 4 % N);
        k = unsigned(i % 4);
    }

    bool Step(std::uint64_t budget);
    /* The region just flooded takes the waypoints it reached: those of the regions before
     * were taken by them. */
    void RegionDone();
    /* The main region, the problems and the per-segment counts, once every region is. */
    void Findings();
    /* A row of segments' unreached cells counted; with cells, their edges and blocks kept. */
    void CountRow(std::uint32_t y);
    /* With cells, once the main region's cells are taken back from those reached: a row of
     * segments' cells apart. */
    void ApartRow(std::uint32_t y);
    /* With cells, once both parts are made: the counts of the blocks of segments. */
    void CountBlocks();

    const TMapStore &Store;
    const TReachOptions Options;
    const std::uint32_t N;
    const std::size_t Segments;
    TFlood Flood;
    TReach Reach;
    // Each waypoint's region, from 1; 0 where absent or blocked. Regions are numbered as
    // their first waypoint comes in reading order.
    std::vector<std::uint32_t> RegionOf;
    std::vector<TRegionSize> Regions;
    std::vector<std::pair<std::int64_t, std::int64_t>> Firsts; // each region's first waypoint
    // The main region's first waypoint, kept once the others are let go: the flood taking
    // the main region back starts there.
    std::optional<std::pair<std::int64_t, std::int64_t>> MainFirst;
    const bool WithCells;
    std::shared_ptr<TReachCells> Cells;
    enum { Waypoints, Flooding, Counting, Unflooding, Apart, Done } Phase = Waypoints;
    std::uint64_t Slot = 0; // the next waypoint slot to look at
    std::uint32_t Row = 0; // the next row of segments whose unreached cells to count
};

void TReachSteps::TState::RegionDone()
{
    const std::uint32_t region = std::uint32_t(Regions.size() + 1);
    Regions.push_back({Flood.RegionCells, 0});
    for (const auto &[vx, vy] : Flood.Visited)
        for (unsigned j = 0; j < 4; ++j) {
            std::uint32_t &of = RegionOf[(std::size_t(vy) * N + vx) * 4 + j];
            const auto [wx, wy] = WaypointAt(vx, vy, j);
            if (of == 0 && Store.WaypointSegments[vy][vx].WP[j].Present() && IsOpen(vx, vy, j)
                && Flood.IsReached(wx, wy)) {
                of = region;
                ++Regions.back().Waypoints;
            }
        }
}

void TReachSteps::TState::Findings()
{
    std::uint32_t main = 0;
    for (std::uint32_t i = 0; i < Regions.size(); ++i)
        if (main == 0 || Regions[i].Waypoints > Regions[main - 1].Waypoints)
            main = i + 1;
    if (main != 0) {
        Reach.Main = Regions[main - 1];
        Reach.RegionsApart = Regions.size() - 1;
    }
    Reach.ProblemCounts.assign(Segments, 0);
    // Every waypoint outside the main region is a problem: a level of noise has millions,
    // which a growing list would hold twice over while it moves.
    Reach.Problems.reserve(Reach.Waypoints - (Reach.Main ? Reach.Main->Waypoints : 0));
    for (std::uint32_t y = N; y-- > 0;)
        for (std::uint32_t x = 0; x < N; ++x)
            for (unsigned k = 0; k < 4; ++k) {
                const std::uint32_t region = RegionOf[(std::size_t(y) * N + x) * 4 + k];
                if (!Store.WaypointSegments[y][x].WP[k].Present()
                    || (region != 0 && region == main))
                    continue;
                const auto [cx, cy] = WaypointAt(x, y, k);
                TReachProblem problem{{x, y}, k + 1, cx, cy, region == 0, {}};
                std::uint8_t &counts = Reach.ProblemCounts[std::size_t(y) * N + x];
                if (problem.Blocked) {
                    ++Reach.Blocked;
                    counts = std::uint8_t(counts + 1);
                } else {
                    problem.Region = Regions[region - 1];
                    ++Reach.Apart;
                    counts = std::uint8_t(counts + 16);
                }
                Reach.Problems.push_back(problem);
            }
    std::vector<std::uint32_t>().swap(RegionOf);
    Flood.RegionsFound();
    if (main != 0)
        MainFirst = Firsts[main - 1];
    std::vector<TRegionSize>().swap(Regions);
    std::vector<std::pair<std::int64_t, std::int64_t>>().swap(Firsts);
    Reach.Unreached.assign(Segments, 0);
    if (!WithCells)
        return;
    Cells = std::make_shared<TReachCells>();
    Cells->SegmentCount = N;
    Cells->Options = Options;
    // Not zeroed: each part is written whole as its row of segments is made.
    Cells->Unreached.reset(new TReachCells::TPart[Segments]);
    Cells->Apart.reset(new TReachCells::TPart[Segments]);
    if (MainFirst) {
        const auto [cx, cy] = *MainFirst;
        Cells->MainSegment = TSegmentPos{std::uint32_t(cx / Side), std::uint32_t(cy / Side)};
        Cells->MainColumn = unsigned(cx % Side);
        Cells->MainRow = unsigned(cy % Side);
    }
}

void TReachSteps::TState::CountRow(std::uint32_t y)
{
    for (std::uint32_t x = 0; x < N; ++x) {
        const TSegmentBits &bits = Store.Segments[y][x];
        const std::uint64_t *reached = Flood.ReachedOf(x, y);
        const unsigned unreached = ::Unreached(bits, reached, Options.OpenSet);
        Reach.Unreached[std::size_t(y) * N + x] = std::uint16_t(unreached);
        Reach.UnreachedCells += unreached;
        Reach.UnreachedSegments += unreached > 0;
        if (!Cells)
            continue;
        std::uint64_t open[Side], left[Side];
        for (unsigned r = 0; r < Side; ++r) {
            open[r] = OpenRow(bits, r, Options.OpenSet);
            left[r] = open[r] & ~reached[r];
        }
        KeepPart(Cells->Unreached[std::size_t(y) * N + x], left, open, unreached);
        Cells->Unreached[std::size_t(y) * N + x].Open = std::uint16_t(CellsOf(open));
    }
}

void TReachSteps::TState::ApartRow(std::uint32_t y)
{
    for (std::uint32_t x = 0; x < N; ++x) {
        // What the floods reached and the main region's did not take back.
        const std::uint64_t *apart = Flood.ReachedOf(x, y);
        const unsigned count = CellsOf(apart);
        std::uint64_t open[Side];
        for (unsigned r = 0; r < Side; ++r)
            open[r] = OpenRow(Store.Segments[y][x], r, Options.OpenSet);
        KeepPart(Cells->Apart[std::size_t(y) * N + x], apart, open, count);
    }
    // Read for the last time: its memory goes back to the system as the apart part takes
    // its own, so that the two are never held whole at once.
    Flood.LetGoOfRow(y);
}

void TReachSteps::TState::CountBlocks()
{
    using TCounts = TReachCells::TCounts;
    std::vector<TCounts> segments(Segments);
    for (std::uint32_t y = 0; y < N; ++y)
        for (std::uint32_t x = 0; x < N; ++x) {
            const std::size_t i = std::size_t(y) * N + x;
            segments[std::size_t(N - 1 - y) * N + x] = {
                Cells->Unreached[i].Open, Cells->Unreached[i].Cells, Cells->Apart[i].Cells};
        }
    Cells->Blocks.push_back(std::move(segments));
    for (std::uint32_t side = N / 2, below = N; side > 0; below = side, side /= 2) {
        const std::vector<TCounts> &from = Cells->Blocks.back();
        std::vector<TCounts> blocks(std::size_t(side) * side);
        for (std::uint32_t t = 0; t < side; ++t)
            for (std::uint32_t x = 0; x < side; ++x) {
                TCounts &sum = blocks[std::size_t(t) * side + x];
                for (const std::size_t i :
                     {std::size_t(2 * t) * below + 2 * x, std::size_t(2 * t) * below + 2 * x + 1,
                      std::size_t(2 * t + 1) * below + 2 * x,
                      std::size_t(2 * t + 1) * below + 2 * x + 1}) {
                    sum.Open += from[i].Open;
                    sum.Unreached += from[i].Unreached;
                    sum.Apart += from[i].Apart;
                }
            }
        Cells->Blocks.push_back(std::move(blocks));
    }
}

bool TReachSteps::TState::Step(std::uint64_t budget)
{
    const std::uint64_t slots = std::uint64_t(Segments) * 4;
    while (budget > 0 && Phase != Done) {
        switch (Phase) {
        case Waypoints: {
            if (Slot == slots) {
                Findings();
                Phase = Counting;
                break;
            }
            std::uint32_t x, y;
            unsigned k;
            SlotAt(Slot++, x, y, k);
            if (k == 3) // a segment's four looked at; a row's end ends the step, so that
                budget = x + 1 == N ? 0 : budget - 1; // progress is told at least every row
            if (!Store.WaypointSegments[y][x].WP[k].Present())
                break;
            ++Reach.Waypoints;
            const auto [cx, cy] = WaypointAt(x, y, k);
            if (IsOpen(x, y, k) && !Flood.IsReached(cx, cy)) {
                Flood.Start(cx, cy, std::uint32_t(Regions.size() + 1));
                Firsts.push_back({cx, cy});
                Phase = Flooding;
            }
            break;
        }
        case Flooding:
            if (Flood.Continue(budget)) {
                RegionDone();
                Phase = Waypoints;
            }
            break;
        case Counting:
            // The open cells no flood reached, a row of segments at a time.
            CountRow(Row++);
            budget = 0; // a row's end ends the step, so that progress is told every row
            if (Row < N)
                break;
            Row = 0;
            if (!Cells) {
                Phase = Done;
            } else if (MainFirst) {
                // The main region's cells taken back leave those of the regions apart.
                const auto [cx, cy] = *MainFirst;
                Flood.Start(cx, cy, 0, true);
                Phase = Unflooding;
            } else {
                Phase = Apart;
            }
            break;
        case Unflooding:
            if (Flood.Continue(budget))
                Phase = Apart;
            break;
        case Apart:
            ApartRow(Row++);
            budget = 0;
            if (Row == N) {
                CountBlocks();
                Reach.Cells = std::move(Cells);
                Phase = Done;
            }
            break;
        case Done:
            break;
        }
    }
    return Phase == Done;
}

TReachSteps::TReachSteps(const TMapStore &store, TReachOptions options, bool cells)
    : State(std::make_unique<TState>(store, options, cells))
{
}

TReachSteps::~TReachSteps() = default;

bool TReachSteps::Step(std::uint64_t segments)
{
    return State->Step(std::max<std::uint64_t>(segments, 1));
}

double TReachSteps::Progress() const
{
    const TState &s = *State;
    // The floods take most of the time; with cells, the flood taking back the main region
    // about as long again.
    const double floods = s.WithCells ? 0.6 : 0.9, counting = s.WithCells ? 0.05 : 0.1;
    const double rows = double(s.Row) / s.N;
    const double cells = double(s.Segments) * Side * Side;
    switch (s.Phase) {
    case TState::Done:
        return 1;
    case TState::Apart:
        return 0.95 + 0.05 * rows;
    case TState::Unflooding:
        return floods + counting
            + (0.95 - floods - counting)
            * std::min(1.0, double(s.Flood.RegionCells) / double(s.Reach.Main->Cells));
    case TState::Counting:
        return floods + counting * rows;
    default:
        break;
    }
    // As waypoint slots looked at or as cells reached, whichever is further: a level's first
    // region may cover nearly all of it.
    const double slots = double(s.Segments) * 4;
    const double reached =
        double(s.Flood.ReachedCells + (s.Phase == TState::Flooding ? s.Flood.RegionCells : 0));
    return floods * std::min(1.0, std::max(double(s.Slot) / slots, reached / cells));
}

TReach TReachSteps::Take()
{
    return std::move(State->Reach);
}

std::optional<TReach> WorkOutReach(const TMapStore &store, TReachOptions options,
                                   const TReachProgress &progress, bool cells)
{
    TReachSteps steps(store, options, cells);
    // A stop is heard every few segments' visits, however large a region.
    while (!steps.Step(64))
        if (progress && !progress(steps.Progress()))
            return std::nullopt;
    if (progress)
        progress(1);
    return steps.Take();
}
