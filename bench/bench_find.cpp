// A find over the 1,024 × 1,024 level on view, as the window and the page evaluate it,
// against one pass that reads the whole store on the same cores, in turns (limit 1.5): a
// query that reads every segment's cells, one that reads every info cell, one that names
// every kind of quantity. The command line's find, which takes the figures as the files are
// read, is measured against check in bench_cli.
#include "BenchLevel.h"
#include "BenchSupport.h"
#include "InStretches.h"
#include "Level.h"
#include "Query.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace {

TMapStore Store;

/* Every byte of the store read once, a word at a time, a stretch of rows a core. */
std::uint64_t ReadStore()
{
    const std::uint32_t n = Store.SegmentCount;
    std::vector<std::uint64_t> sums(n);
    auto add = [](const void *from, std::size_t bytes) {
        std::uint64_t sum = 0;
        const auto *p = static_cast<const unsigned char *>(from);
        for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            sum += word;
        }
        return sum;
    };
    InStretches(n, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y)
            sums[y] = add(Store.Segments[y], n * sizeof(TSegmentBits))
                + add(Store.WaypointSegments[y], n * sizeof(TWaypointRecord))
                + add(Store.InfoSegments[y], n * sizeof(TInfoCells));
        return std::size_t(0);
    });
    std::uint64_t sum = 0;
    for (const std::uint64_t s : sums)
        sum += s;
    return sum;
}

} // namespace

int main()
{
    char dir[] = "/tmp/corvane-bench-XXXXXX";
    if (!::mkdtemp(dir))
        return 1;
    LoadLevel(Store, WriteBenchLevel(dir, 10));
    std::filesystem::remove_all(dir); // the store holds the level now
    const char *const queries[] = {"set > 2048", "info2 > 300",
                                   "set > 2048 and info2 > 0 or wp2 = 0 and used & 0x80 != 0"};
    bool within = true;
    for (const char *text : queries) {
        const TQuery query(text);
        std::size_t found = 0;
        const std::vector<TSample> sides =
            InTurns(7,
                    {[] { benchmark::DoNotOptimize(ReadStore()); },
                     [&] { found = FindSegments(Store, query, nullptr).size(); }});
        const double ratio = sides[1].Ms / sides[0].Ms;
        std::printf("find \"%s\" over 1,024 x 1,024 segments: %.1f ms, %zu matches; one pass "
                    "that reads the store: %.1f ms\nfind / store pass = %.2f (limit 1.50): %s\n",
                    text, sides[1].Ms, found, sides[0].Ms, ratio, ratio <= 1.5 ? "within" : "OVER");
        within = ratio <= 1.5 && within;
    }
    return within ? 0 : 1;
}
