// Writes the seed corpus of the three fuzz targets into FOLDER/segment_map, FOLDER/waypoints
// and FOLDER/info_map: small valid levels with every kind of tag, and their near misses.
// With --regressions it writes instead the hand-made regression inputs kept under
// tests/regressions (see the README there).
#include "FixtureWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char *argv[])
{
    const bool regressions = argc == 3 && std::string(argv[1]) == "--regressions";
    if (argc != 2 && !regressions) {
        std::fprintf(stderr, "usage: %s [--regressions] FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path root(argv[argc - 1]);
        for (const char *target : {"segment_map", "waypoints", "info_map"})
            std::filesystem::create_directories(root / target);
        auto put = [&](const char *target, const std::string &name, const TBytes &bytes) {
            WriteFile((root / target / name).string(), bytes);
        };
        if (regressions) {
            // 36-byte files whose headers declare 2^14 segments per side.
            put("segment_map", "declares-2e14-in-36-bytes.raw",
                Concat(MapHeader(14, 0), TBytes(4, 0)));
            put("info_map", "declares-2e14-in-36-bytes.raw",
                Concat(MapHeader(14, 1), TBytes(4, 0)));
            put("waypoints", "declares-2e14-in-36-bytes.raw",
                Concat(WaypointHeader(1 << 14), TBytes(28, 0)));
            // e = 25: the largest count, 2^25, whose grid would need 2^50 elements.
            put("segment_map", "declares-2e25-in-36-bytes.raw",
                Concat(MapHeader(25, 0), TBytes(4, 0)));
            // Negative and INT32_MIN tags must be read as tags with a payload.
            TBytes negative = MapHeader(0, 0);
            AppendSegmentRecord(negative, INT32_MIN, TSegmentBits{});
            put("segment_map", "int32-min-tag.raw", negative);
            return 0;
        }
        for (std::int32_t e : {0, 1, 2}) {
            const TLevel level = MixedLevel(e, std::uint32_t(100 + e));
            const std::string name = "level-e" + std::to_string(e);
            put("segment_map", name, SegmentMapFile(level));
            put("waypoints", name, WaypointFile(level));
            put("info_map", name, InfoMapFile(level));
        }
        TLevel empty = EmptyLevel(1);
        put("segment_map", "tags-only", SegmentMapFile(empty));
        put("info_map", "tags-only", InfoMapFile(empty));
        put("segment_map", "header-only-e26", MapHeader(26, 0));
        put("info_map", "header-only-e-6", MapHeader(-6, 9));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
