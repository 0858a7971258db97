// Comparing two 1,024 × 1,024 levels against the floor: one memcmp over both stores' bytes,
// grid by grid, made on a twin of the base so that it reads every byte (memcmp stops at the
// first difference). One segment in a hundred differs, in its bits, its info cells or its
// record.
// The sides are timed in turns (BenchSupport.h).
#include "BenchSupport.h"
#include "ChangeBase.h"
#include "Compare.h"

#include <cstring>

namespace {

constexpr std::uint32_t Count = 1024;

/* Every byte of a grid from a cheap generator; info cells kept to their two bits. */
template <class T>
void Fill(TGrid<T> &grid, std::uint64_t seed, std::uint8_t mask)
{
    grid.Resize(Count);
    auto *bytes = reinterpret_cast<std::uint8_t *>(grid[0]);
    const std::size_t size = std::size_t(Count) * Count * sizeof(T);
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < size; i += 8) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        std::uint64_t word = state;
        for (std::size_t b = 0; b < 8 && i + b < size; ++b, word >>= 8)
            bytes[i + b] = std::uint8_t(word) & mask;
    }
}

template <class T>
void Copy(TGrid<T> &to, const TGrid<T> &from)
{
    to.Resize(Count);
    std::memcpy(to[0], from[0], std::size_t(Count) * Count * sizeof(T));
}

/* One pass over a grid's bytes, word by word: the least any digest of it can cost. */
template <class T>
std::uint64_t FoldGrid(const TGrid<T> &grid)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(grid[0]);
    const std::size_t size = std::size_t(Count) * Count * sizeof(T);
    std::uint64_t fold = 0;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        fold += word;
    }
    return fold;
}

template <class T>
int CompareGrid(const TGrid<T> &a, const TGrid<T> &b)
{
    return std::memcmp(a[0], b[0], std::size_t(Count) * Count * sizeof(T));
}

} // namespace

int main()
{
    TMapStore base, level, twin;
    base.SegmentCount = level.SegmentCount = twin.SegmentCount = Count;
    Fill(base.Segments, 1, 0xFF);
    Fill(base.WaypointSegments, 2, 0xFF);
    Fill(base.InfoSegments, 3, 0x03);
    Copy(level.Segments, base.Segments);
    Copy(level.WaypointSegments, base.WaypointSegments);
    Copy(level.InfoSegments, base.InfoSegments);
    Copy(twin.Segments, base.Segments);
    Copy(twin.WaypointSegments, base.WaypointSegments);
    Copy(twin.InfoSegments, base.InfoSegments);
    std::uint64_t changed = 0;
    for (std::uint32_t i = 0; i < Count * Count; i += 100, ++changed) {
        const std::uint32_t x = i % Count, y = i / Count;
        switch (changed % 3) {
        case 0:
            level.Segments[y][x][i % 512] ^= 0x10;
            break;
        case 1:
            level.InfoSegments[y][x][i % 1024] ^= 0x01;
            break;
        default:
            level.WaypointSegments[y][x].Used ^= 0x01;
            break;
        }
    }

    int sink = 0;
    auto floor = [&] {
        sink += CompareGrid(base.Segments, twin.Segments) != 0;
        sink += CompareGrid(base.WaypointSegments, twin.WaypointSegments) != 0;
        sink += CompareGrid(base.InfoSegments, twin.InfoSegments) != 0;
        benchmark::DoNotOptimize(sink);
    };
    std::size_t found = 0;
    auto compare = [&] {
        found = CompareLevels(base, level).Changes.size();
        benchmark::DoNotOptimize(found);
    };
    const std::vector<TSample> medians = InTurns(7, {floor, compare});
    const TSample f = medians[0], c = medians[1];
    const double ratio = c.Ms / f.Ms;
    std::printf("compare two 1024 x 1024 levels (%zu of %u segments changed), median of 7 "
                "rounds in turns:\n  compare %8.1f ms\n  memcmp  %8.1f ms (floor: every byte "
                "of both stores)\n  compare / memcmp = %.2f (limit 1.50): %s\n",
                found, Count * Count, c.Ms, f.Ms, ratio, ratio <= 1.5 ? "within" : "OVER");

    // Load maps keeps the base beside an empty store: a digest of each segment of the level
    // on view, and each compared again when F5 brings the level back.
    std::uint64_t fold = 0;
    auto pass = [&] {
        fold += FoldGrid(level.Segments) + FoldGrid(level.WaypointSegments)
            + FoldGrid(level.InfoSegments);
        benchmark::DoNotOptimize(fold);
    };
    TChangeBase held;
    auto detach = [&] {
        held.Reset(Count);
        held.Detach(level);
    };
    std::size_t lost = 0;
    auto reattach = [&] {
        lost = held.Reattach(level);
        held.Detach(level); // for the next round
    };
    const std::vector<TSample> kept = InTurns(7, {pass, detach, reattach});
    const double detachRatio = kept[1].Ms / kept[0].Ms;
    const double reattachRatio = (kept[2].Ms - kept[1].Ms) / kept[0].Ms;
    std::printf("keep the base through Load maps (1024 x 1024), median of 7 rounds in turns:\n"
                "  detach   %8.1f ms\n  reattach %8.1f ms (less a detach)\n  one pass %8.1f ms "
                "(floor: every byte of one store)\n  detach / pass = %.2f, reattach / pass = "
                "%.2f (limit 2.00): %s\n",
                kept[1].Ms, kept[2].Ms - kept[1].Ms, kept[0].Ms, detachRatio, reattachRatio,
                detachRatio <= 2.0 && reattachRatio <= 2.0 ? "within" : "OVER");
    return found == changed && sink == 0 && ratio <= 1.5 && lost == 0 && detachRatio <= 2.0
            && reattachRatio <= 2.0
        ? 0
        : 1;
}
