#pragma once

#include "BenchLevel.h"
#include "LevelWriter.h"
#include "MapStore.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

/*
 * The levels the reach is measured on, drawn into a store: rooms (walls with doors, sealed
 * rooms and pockets, rubble, two waypoints a segment), noise (45 % of the cells set at
 * random, a waypoint a segment) and serpentine (a corridor one cell wide winding across the
 * whole level, a waypoint at each end).
 */
namespace ReachLevels {

/* A level's cells drawn one by one into a store of n × n segments. */
class TDrawn {
public:
    explicit TDrawn(std::uint32_t n) : Store(std::make_unique<TMapStore>())
    {
        Store->SegmentCount = Store->InfoSegmentCount = n;
        Store->Segments.Resize(n);
        Store->WaypointSegments.Resize(n);
        Store->InfoSegments.Resize(n);
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                Store->Segments[y][x].fill(0);
                Store->WaypointSegments[y][x] = {};
                Store->InfoSegments[y][x].fill(0);
            }
    }
    std::int64_t Side() const { return std::int64_t(Store->SegmentCount) * 64; }
    void Set(std::int64_t cx, std::int64_t cy, bool on = true)
    {
        std::uint8_t &byte = Store->Segments[std::uint32_t(cy / 64)][std::uint32_t(cx / 64)]
                                            [std::size_t(8 * (cy % 64) + (cx % 64) / 8)];
        const std::uint8_t bit = std::uint8_t(1u << (cx % 8));
        byte = std::uint8_t(on ? byte | bit : byte & ~bit);
    }
    void Waypoint(std::int64_t cx, std::int64_t cy, unsigned k)
    {
        TWaypointPos &wp =
            Store->WaypointSegments[std::uint32_t(cy / 64)][std::uint32_t(cx / 64)].WP[k - 1];
        wp.Column = std::uint8_t(cx % 64);
        wp.Row = std::uint8_t(cy % 64);
    }

    std::unique_ptr<TMapStore> Store;
};

inline std::unique_ptr<TMapStore> Rooms(std::uint32_t n)
{
    TDrawn level(n);
    TXorShift random;
    const std::int64_t side = level.Side(), room = 48;
    for (std::int64_t top = 0; top < side; top += room)
        for (std::int64_t left = 0; left < side; left += room) {
            const bool sealed = random.Next() % 20 == 0;
            for (std::int64_t i = 0; i < room && left + i < side; ++i)
                level.Set(left + i, top);
            for (std::int64_t i = 0; i < room && top + i < side; ++i)
                level.Set(left, top + i);
            if (!sealed) { // a door in each wall, three cells wide
                const std::int64_t door = 4 + std::int64_t(random.Next() % (room - 10));
                for (std::int64_t d = 0; d < 3; ++d) {
                    if (left + door + d < side)
                        level.Set(left + door + d, top, false);
                    if (top + door + d < side)
                        level.Set(left, top + door + d, false);
                }
            }
            // A pocket: a box of wall with nothing inside it.
            const std::int64_t px = left + 10 + std::int64_t(random.Next() % 20),
                               py = top + 10 + std::int64_t(random.Next() % 20);
            for (std::int64_t i = 0; i < 7; ++i)
                if (px + 6 < side && py + 6 < side) {
                    level.Set(px + i, py);
                    level.Set(px + i, py + 6);
                    level.Set(px, py + i);
                    level.Set(px + 6, py + i);
                }
        }
    for (std::int64_t i = 0; i < side * side / 50; ++i) // rubble
        level.Set(std::int64_t(random.Next() % std::uint64_t(side)),
                  std::int64_t(random.Next() % std::uint64_t(side)));
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x)
            for (unsigned k = 1; k <= 2; ++k)
                level.Waypoint(std::int64_t(x) * 64 + 1 + std::int64_t(random.Next() % 63),
                               std::int64_t(y) * 64 + 1 + std::int64_t(random.Next() % 63), k);
    return std::move(level.Store);
}

inline std::unique_ptr<TMapStore> Noise(std::uint32_t n)
{
    TDrawn level(n);
    TXorShift random;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            TSegmentBits &bits = level.Store->Segments[y][x];
            for (std::size_t i = 0; i < bits.size(); ++i) {
                std::uint8_t byte = 0;
                for (int b = 0; b < 8; ++b)
                    byte = std::uint8_t(byte | (random.Next() % 100 < 45) << b);
                bits[i] = byte;
            }
            level.Waypoint(std::int64_t(x) * 64 + 1 + std::int64_t(random.Next() % 63),
                           std::int64_t(y) * 64 + 1 + std::int64_t(random.Next() % 63), 1);
        }
    return std::move(level.Store);
}

/* Every row set but the odd ones, which are open from column 1 to the last but one, and a
 * cell joining each to the next at the right end and the left end in turn. */
inline std::unique_ptr<TMapStore> Serpentine(std::uint32_t n)
{
    TDrawn level(n);
    const std::int64_t side = level.Side();
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            TSegmentBits &bits = level.Store->Segments[y][x];
            for (unsigned r = 0; r < 64; ++r) {
                const bool corridor = r % 2 == 1;
                std::uint64_t word = corridor ? 0 : ~std::uint64_t(0);
                if (corridor && x == 0)
                    word |= 1;
                if (corridor && x == n - 1)
                    word |= std::uint64_t(1) << 63;
                std::memcpy(bits.data() + 8 * r, &word, 8);
            }
        }
    for (std::int64_t row = 2; row + 1 < side; row += 2)
        level.Set((row / 2) % 2 == 1 ? side - 2 : 1, row, false);
    level.Waypoint(1, 1, 1);
    level.Waypoint(side / 2 + 1, side - 1, 1); // on the last corridor, the top row
    return std::move(level.Store);
}

/* The store's level as its three files in dir, each record under the tag the viewer's own
 * writer gives it. */
inline TLevelPaths WriteStoreLevel(const std::string &dir, const TMapStore &store)
{
    const std::uint32_t n = store.SegmentCount;
    const std::int32_t exponent = CountExponent(n);
    TBytes segments = MapHeader(exponent, 0), waypoints = WaypointHeader(std::int32_t(n)),
           info = MapHeader(exponent, 1);
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            AppendSegmentRecord(segments, SegmentTag(store.Segments[y][x]), store.Segments[y][x]);
            AppendWaypointRecord(waypoints, store.WaypointSegments[y][x]);
            AppendInfoRecord(info, InfoTag(store.InfoSegments[y][x]), store.InfoSegments[y][x]);
        }
    const TLevelPaths paths = LevelPathsInFolder(dir);
    WriteFile(paths.SegmentMap, segments);
    WriteFile(paths.Waypoints, waypoints);
    WriteFile(paths.InfoMap, info);
    return paths;
}

} // namespace ReachLevels
