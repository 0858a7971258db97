// Writes the seed corpus of the three fuzz targets into FOLDER/segment_map, FOLDER/waypoints
// and FOLDER/info_map: small valid levels with every kind of tag, and their near misses.
// With --regressions it writes instead the hand-made regression inputs kept under
// tests/regressions (see the README there).
#include "Exchange.h"
#include "FixtureWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <zlib.h>

namespace {
TBytes ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

int main(int argc, char *argv[])
{
    const bool regressions = argc == 3 && std::string(argv[1]) == "--regressions";
    if (argc != 2 && !regressions) {
        std::fprintf(stderr, "usage: %s [--regressions] FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path root(argv[argc - 1]);
        for (const char *target : {"segment_map", "waypoints", "info_map", "import"})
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
            // A segment map picture whose header declares 65,536 pixels a side, the largest
            // level, and nothing after it: refused when its rows do not come.
            TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
            const TBytes header = {'I', 'H', 'D', 'R', 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0};
            png.insert(png.end(), header.begin(), header.end());
            const uLong crc = crc32(crc32(0, nullptr, 0), header.data(), uInt(header.size()));
            for (int shift = 24; shift >= 0; shift -= 8)
                png.push_back(std::uint8_t(crc >> shift));
            TBytes framed;
            AppendInt32(framed, std::int32_t(png.size()));
            framed.insert(framed.end(), png.begin(), png.end());
            AppendInt32(framed, 0);
            put("import", "declares-65536-square-in-33-bytes.framed", framed);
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
        // Real exports, each framed as fuzz_import splits its input.
        const std::filesystem::path scratch = root / "import" / "scratch";
        std::filesystem::create_directories(scratch);
        for (std::int32_t e : {0, 1, 2}) {
            const TExchangePaths paths = ExchangePathsIn(scratch.string());
            ExportLevel(StoreOf(MixedLevel(e, std::uint32_t(200 + e))), paths);
            TBytes framed;
            for (const std::string *file :
                 {&paths.SegmentPicture, &paths.InfoPicture, &paths.Table}) {
                const TBytes bytes = ReadFileBytes(*file);
                if (file != &paths.Table)
                    AppendInt32(framed, std::int32_t(bytes.size()));
                framed.insert(framed.end(), bytes.begin(), bytes.end());
            }
            put("import", "export-e" + std::to_string(e), framed);
        }
        std::filesystem::remove_all(scratch);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
