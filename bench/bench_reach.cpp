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
#include "ReachLevels.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace ReachLevels;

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
