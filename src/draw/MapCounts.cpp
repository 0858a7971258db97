#include "MapCounts.h"

#include "InStretches.h"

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

std::uint32_t PackInfo(const TInfoCells &cells)
{
    std::uint32_t counts[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < cells.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, cells.data() + i, 8); // only which bytes hold what is counted
        const std::uint64_t low = w & 0x0101010101010101u;
        const std::uint64_t high = (w >> 1) & 0x0101010101010101u;
        counts[1] += unsigned(std::popcount(low & ~high));
        counts[2] += unsigned(std::popcount(high & ~low));
        counts[3] += unsigned(std::popcount(low & high));
    }
    for (std::uint32_t v = 1; v < 4; ++v)
        if (counts[v] == InfoCellsInSegment)
            return TenBits | TenBits << 10 | TenBits << 20 | v << 30;
    return counts[1] | counts[2] << 10 | counts[3] << 20;
}

} // namespace

bool TMapCounts::Build(const TMapStore &store)
{
    Clear();
    const std::uint32_t n = store.SegmentCount;
    if (n == 0 || store.Segments.Rows() != n || store.InfoSegments.Rows() != n)
        return false;
    const std::uint64_t cells = std::uint64_t(n) * 64;
    try {
        const std::uint64_t side0 = cells / FinestBlock;
        Finest.assign(side0 * side0, 0);
        Info.assign(std::size_t(n) * n, 0);
        Sets.push_back({{}, {}, side0});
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
    Count = n;
    const std::uint64_t side0 = Sets[0].Side;
    InStretches(n, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                const TSegmentBits &bits = store.Segments[y][x];
                for (int br = 0; br < 8; ++br) {
                    std::uint64_t sum = 0; // eight byte-wide sums of at most 64
                    for (int r = 8 * br; r < 8 * br + 8; ++r)
                        sum += BytePopcounts(SegmentRowWord(bits, unsigned(r)));
                    const std::uint64_t rowFromTop = std::uint64_t(n - 1 - y) * 8 + (7 - br);
                    std::uint8_t *out = Finest.data() + rowFromTop * side0 + std::uint64_t(x) * 8;
                    for (int bc = 0; bc < 8; ++bc)
                        out[bc] = std::uint8_t(sum >> (8 * bc));
                }
                Info[std::size_t(y) * n + x] = PackInfo(store.InfoSegments[y][x]);
            }
        return std::size_t(0);
    });
    // Each coarser level from the one before: a block is 4 × 4 of the finer ones.
    for (int level = 1; level < Levels(); ++level) {
        TLevel &to = Sets[std::size_t(level)];
        for (std::uint64_t row = 0; row < to.Side; ++row)
            for (std::uint64_t column = 0; column < to.Side; ++column) {
                std::uint32_t sum = 0;
                for (std::uint64_t i = 0; i < 4; ++i)
                    for (std::uint64_t j = 0; j < 4; ++j)
                        sum += Set(level - 1, 4 * column + j, 4 * row + i);
                const std::uint64_t at = row * to.Side + column;
                if (to.Narrow.empty())
                    to.Wide[at] = sum;
                else
                    to.Narrow[at] = std::uint16_t(sum);
            }
    }
    return true;
}

void TMapCounts::Clear()
{
    Count = 0;
    Finest = {};
    Sets = {};
    Info = {};
}

std::uint64_t TMapCounts::Bytes() const
{
    std::uint64_t bytes = Finest.size() + Info.size() * sizeof(std::uint32_t);
    for (const TLevel &level : Sets)
        bytes +=
            level.Narrow.size() * sizeof(std::uint16_t) + level.Wide.size() * sizeof(std::uint32_t);
    return bytes;
}

std::uint64_t TMapCounts::BlocksASide(int level) const
{
    return Sets[std::size_t(level)].Side;
}

std::uint32_t TMapCounts::Set(int level, std::uint64_t column, std::uint64_t rowFromTop) const
{
    const TLevel &from = Sets[std::size_t(level)];
    const std::uint64_t at = rowFromTop * from.Side + column;
    if (level == 0)
        return Finest[at];
    return from.Narrow.empty() ? from.Wide[at] : from.Narrow[at];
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
