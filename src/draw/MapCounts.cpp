#include "MapCounts.h"

#include "InStretches.h"
#include "VectorClones.h"

#include <bit>
#include <cstring>
#include <new>

namespace Views {

namespace {

/* The set bits of each byte of w, in that byte. */
inline std::uint64_t BytePopcounts(std::uint64_t w)
{
    w -= (w >> 1) & 0x5555555555555555u;
    w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
    return (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

constexpr std::uint32_t InfoCellsInSegment = 1024;
constexpr std::uint32_t TenBits = 1023;

/* The info cells of values 1 to 3 of a segment, packed. */
std::uint32_t PackInfo(const TInfoCells &cells)
{
    const std::array<std::uint32_t, 4> counts = InfoValueCounts(cells);
    for (std::uint32_t v = 1; v < 4; ++v)
        if (counts[v] == InfoCellsInSegment)
            return TenBits | TenBits << 10 | TenBits << 20 | v << 30;
    return counts[1] | counts[2] << 10 | counts[3] << 20;
}

/* Where a row of segments' block counts go: the 8 × 8 blocks' and the 32 × 32 blocks'. */
struct TBlockRows {
    std::uint8_t *Finest;
    std::uint64_t FinestSide;
    std::uint16_t *Level1; // null where the level is too small for them
    std::uint64_t Level1Side;
};

/* The block counts of segment row y, n segments. */
CORVANE_VECTOR_CLONES
void CountRow(const TSegmentBits *row, std::uint32_t n, std::uint32_t y, const TBlockRows &to)
{
    for (std::uint32_t x = 0; x < n; ++x) {
        const TSegmentBits &bits = row[x];
        std::uint8_t blocks[8][8]; // [row of blocks from the bottom][column]
        for (unsigned br = 0; br < 8; ++br) {
            std::uint64_t sum = 0; // eight byte-wide sums of at most 64
            for (unsigned r = 8 * br; r < 8 * br + 8; ++r)
                sum += BytePopcounts(SegmentRowWord(bits, r));
            const std::uint64_t rowFromTop = std::uint64_t(n - 1 - y) * 8 + (7 - br);
            std::uint8_t *out = to.Finest + rowFromTop * to.FinestSide + std::uint64_t(x) * 8;
            for (unsigned bc = 0; bc < 8; ++bc)
                out[bc] = blocks[br][bc] = std::uint8_t(sum >> (8 * bc));
        }
        // The segment's four 32 × 32 blocks while its counts are at hand.
        for (unsigned by = 0; to.Level1 && by < 2; ++by)
            for (unsigned bx = 0; bx < 2; ++bx) {
                unsigned sum = 0;
                for (unsigned i = 0; i < 4; ++i)
                    for (unsigned j = 0; j < 4; ++j)
                        sum += blocks[4 * by + i][4 * bx + j];
                const std::uint64_t rowFromTop = std::uint64_t(n - 1 - y) * 2 + (1 - by);
                to.Level1[rowFromTop * to.Level1Side + std::uint64_t(x) * 2 + bx] =
                    std::uint16_t(sum);
            }
    }
}

} // namespace

bool TMapCounts::Allocate(std::uint32_t n)
{
    const std::uint64_t cells = std::uint64_t(n) * 64;
    try {
        const std::uint64_t side0 = cells / FinestBlock;
        Finest.assign(side0 * side0, 0);
        SegmentGreys.assign(std::size_t(n) * n, 0);
        Sets.emplace_back().Side = side0;
        for (std::uint64_t block = FinestBlock * 4; block <= cells && block <= 4096 / 2;
             block *= 4) {
            TLevel level;
            level.Side = cells / block;
            if (block <= 128)
                level.Narrow.assign(level.Side * level.Side, 0);
            else
                level.Wide.assign(level.Side * level.Side, 0);
            Sets.push_back(std::move(level));
        }
    } catch (const std::bad_alloc &) {
        Clear();
        return false;
    }
    return true;
}

bool TMapCounts::Start(std::uint32_t n)
{
    Info = {};
    if (n != 0 && n == Count) {
        // The same size again: every count is written anew, into the memory the last ones
        // had, which costs no fresh pages.
        return true;
    }
    Clear();
    if (n == 0 || !Allocate(n))
        return false;
    Count = n;
    return true;
}

void TMapCounts::CountRow(std::uint32_t y, const TSegmentBits *row)
{
    std::uint16_t *const level1 = Levels() > 1 ? Sets[1].Narrow.data() : nullptr;
    Views::CountRow(row, Count, y,
                    TBlockRows{Finest.data(), Sets[0].Side, level1, level1 ? Sets[1].Side : 0});
}

void TMapCounts::Finish()
{
    const std::uint32_t n = Count;
    const std::uint16_t *const level1 = Levels() > 1 ? Sets[1].Narrow.data() : nullptr;
    // Each segment's grey from its four 32 × 32 blocks: an eighth of their memory, read once.
    if (!level1)
        SegmentGreys = {}; // none to make them from: the view adds 2 × 2 blocks instead
    else
        InStretches(n, [&](std::uint32_t first, std::uint32_t end) {
            const std::uint64_t side = Sets[1].Side;
            for (std::uint32_t row = first; row < end; ++row) {
                const std::uint16_t *upper = level1 + 2 * std::uint64_t(row) * side;
                const std::uint16_t *lower = upper + side;
                std::uint8_t *greys = SegmentGreys.data() + std::uint64_t(row) * n;
                for (std::uint32_t x = 0; x < n; ++x) {
                    const unsigned set =
                        unsigned(upper[2 * x]) + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1];
                    greys[x] = std::uint8_t((255 * set + 2048) >> 12);
                }
            }
            return std::size_t(0);
        });
    // The coarser levels from the one before: a block is 4 × 4 of the finer ones.
    for (int level = 2; level < Levels(); ++level) {
        TLevel &to = Sets[std::size_t(level)];
        for (std::uint64_t row = 0; row < to.Side; ++row) {
            std::uint32_t *wide = to.Wide.empty() ? nullptr : to.Wide.data() + row * to.Side;
            std::uint16_t *narrow = to.Narrow.empty() ? nullptr : to.Narrow.data() + row * to.Side;
            for (int i = 0; i < 4; ++i) {
                const TRow from = Row(level - 1, 4 * row + unsigned(i));
                for (std::uint64_t column = 0; column < to.Side; ++column) {
                    std::uint32_t sum = 0;
                    for (std::uint64_t j = 4 * column; j < 4 * column + 4; ++j)
                        sum += from.Narrow ? from.Narrow[j] : from.Wide[j];
                    if (wide)
                        wide[column] = (i == 0 ? 0 : wide[column]) + sum;
                    else
                        narrow[column] = std::uint16_t((i == 0 ? 0 : narrow[column]) + sum);
                }
            }
        }
    }
}

bool TMapCounts::Build(const TMapStore &store)
{
    const std::uint32_t n = store.SegmentCount;
    if (store.Segments.Rows() != n) {
        Clear();
        return false;
    }
    if (!Start(n))
        return false;
    InStretches(n, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y)
            CountRow(y, store.Segments[y]);
        return std::size_t(0);
    });
    Finish();
    return true;
}

bool TMapCounts::BuildInfo(const TMapStore &store)
{
    const std::uint32_t n = Count;
    if (n == 0 || HasInfo() || store.SegmentCount != n || store.InfoSegments.Rows() != n)
        return HasInfo();
    try {
        Info.assign(std::size_t(n) * n, 0);
    } catch (const std::bad_alloc &) {
        Info = {};
        return false;
    }
    InStretches(n, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y)
            for (std::uint32_t x = 0; x < n; ++x)
                Info[std::size_t(y) * n + x] = PackInfo(store.InfoSegments[y][x]);
        return std::size_t(0);
    });
    return true;
}

void TMapCounts::Clear()
{
    Count = 0;
    Finest = {};
    SegmentGreys = {};
    Sets.clear();
    Info = {};
}

std::uint64_t TMapCounts::Bytes() const
{
    std::uint64_t bytes = Finest.size() + SegmentGreys.size() + Info.size() * sizeof(std::uint32_t);
    for (const TLevel &level : Sets)
        bytes +=
            level.Narrow.size() * sizeof(std::uint16_t) + level.Wide.size() * sizeof(std::uint32_t);
    return bytes;
}

TMapCounts::TRow TMapCounts::Row(int level, std::uint64_t rowFromTop) const
{
    const TLevel &from = Sets[std::size_t(level)];
    const std::uint64_t at = rowFromTop * from.Side;
    TRow row;
    if (level == 0)
        row.Bytes = Finest.data() + at;
    else if (!from.Narrow.empty())
        row.Narrow = from.Narrow.data() + at;
    else
        row.Wide = from.Wide.data() + at;
    return row;
}

void TMapCounts::InfoCounts(std::uint32_t x, std::uint32_t y, std::uint32_t counts[4]) const
{
    const std::uint32_t packed = Info[std::size_t(y) * Count + x];
    if ((packed & TenBits) == TenBits && (packed >> 10 & TenBits) == TenBits) {
        for (std::uint32_t v = 0; v < 4; ++v)
            counts[v] = v == packed >> 30 ? InfoCellsInSegment : 0;
        return;
    }
    counts[1] = packed & TenBits;
    counts[2] = packed >> 10 & TenBits;
    counts[3] = packed >> 20 & TenBits;
    counts[0] = InfoCellsInSegment - counts[1] - counts[2] - counts[3];
}

} // namespace Views
