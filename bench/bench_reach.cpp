// The reach of three 1,024 × 1,024 levels against one pass that counts the set cells of
// every segment, timed in turns in one run:
//  - rooms: walls with doors, sealed rooms and pockets, rubble, two waypoints a segment
//    (limit 4 ×);
//  - noise: 45 % of the cells set at random, a waypoint a segment (limit 20 ×);
//  - serpentine: a corridor one cell wide winding across the whole level, a waypoint at
//    each end (limit 20 ×);
// and, in a process of its own for each, the memory the reach takes beyond the store while
// it works (limit 40 % of the store) and what it keeps (limit 10 %).
// Run with an exponent as the first argument for a smaller level.
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "Reach.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct TXorShift {
    std::uint64_t State = 0x9E3779B97F4A7C15u;
    std::uint64_t Next()
    {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return State;
    }
};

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

std::unique_ptr<TMapStore> Rooms(std::uint32_t n)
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

std::unique_ptr<TMapStore> Noise(std::uint32_t n)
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
std::unique_ptr<TMapStore> Serpentine(std::uint32_t n)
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

using TMaker = std::unique_ptr<TMapStore> (*)(std::uint32_t);
struct TKind {
    const char *Name;
    TMaker Make;
    double Limit;
};
constexpr TKind Kinds[] = {
    {"rooms", Rooms, 4}, {"noise", Noise, 20}, {"serpentine", Serpentine, 20}};

/* The floor: one pass counting the set cells of every segment, as find and info count
 * them, with the processor's own count instruction. */
std::uint64_t CountSet(const TMapStore &store)
{
    std::uint64_t set = 0;
    for (std::uint32_t y = 0; y < store.SegmentCount; ++y)
        for (std::uint32_t x = 0; x < store.SegmentCount; ++x)
            set += SegmentSetCells(store.Segments[y][x]);
    return set;
}

/* In a process of its own: the peak beyond the store and what is kept, in % of the store.
 * which is KIND:EXPONENT. */
int Memory(const std::string &which)
{
    const std::size_t colon = which.find(':');
    const std::string kind = which.substr(0, colon);
    const std::uint32_t n = std::uint32_t(1) << std::atoi(which.c_str() + colon + 1);
    for (const TKind &each : Kinds)
        if (each.Name == kind) {
            const std::unique_ptr<TMapStore> store = each.Make(n);
            const double storeKiB = double(StoreBytes(n)) / 1024;
            const long before = PeakKiB();
            const std::optional<TReach> reach = WorkOutReach(*store, {});
            const long peak = PeakKiB() - before;
            const double kept = double(reach->Bytes()) / 1024;
            const bool within = peak <= 0.40 * storeKiB && kept <= 0.10 * storeKiB;
            std::printf("%s: peak beyond the store %.1f MiB (%.1f %% of the store, limit 40 %%), "
                        "kept %.1f MiB (%.2f %%, limit 10 %%): %s\n",
                        kind.c_str(), peak / 1024.0, 100 * peak / storeKiB, kept / 1024,
                        100 * kept / storeKiB, within ? "within" : "OVER");
            return within ? 0 : 1;
        }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return Memory(argv[2]);
    const int exponent = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::uint32_t n = std::uint32_t(1) << exponent;
    bool within = true;
    for (const TKind &kind : Kinds) {
        const std::unique_ptr<TMapStore> store = kind.Make(n);
        std::optional<TReach> reach;
        std::uint64_t set = 0;
        const std::vector<TSample> sides =
            InTurns(3,
                    {[&] { set = CountSet(*store); }, [&] { reach = WorkOutReach(*store, {}); },
                     [&] {
                         reach = WorkOutReach(*store, {false, true});
                     }});
        const double ratio = sides[1].Ms / sides[0].Ms, diagonal = sides[2].Ms / sides[0].Ms;
        std::printf("%s, %u x %u: the set cells counted %.1f ms; the reach %.1f ms (%.2f x, "
                    "limit %.0f x: %s), with diagonal moves %.1f ms (%.2f x); %s waypoints, "
                    "%s apart, %s blocked, %s unreached cells\n",
                    kind.Name, n, n, sides[0].Ms, sides[1].Ms, ratio, kind.Limit,
                    ratio <= kind.Limit ? "within" : "OVER", sides[2].Ms, diagonal,
                    std::to_string(reach->Waypoints).c_str(), std::to_string(reach->Apart).c_str(),
                    std::to_string(reach->Blocked).c_str(),
                    std::to_string(reach->UnreachedCells).c_str());
        std::fflush(stdout);
        within = within && ratio <= kind.Limit && set != ~std::uint64_t(0);
    }
    for (const TKind &kind : Kinds)
        within = SpawnSelf("--memory", std::string(kind.Name) + ":" + std::to_string(exponent))
            && within;
    return within ? 0 : 1;
}
