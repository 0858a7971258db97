// Writes a sample level of 8 × 8 segments into the folder given as the only argument,
// under the names the viewer's three prompts ask for. The level has shapes that are easy
// to recognise when stepping through it: a frame around the whole level, a ring, a
// diagonal, a checkerboard segment, one empty and one full segment; waypoints of all four
// colours; and every info value, with segments of each kind of record: all clear, all set
// and with a payload. It is written by the viewer's own writer. A folder that is not there
// yet is made, with the folders above it, as mkdir -p makes them.
#include "Files.h"
#include "LevelWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

namespace {

bool CellSet(std::uint32_t gx, std::uint32_t gy, std::uint32_t side)
{
    const double dx = double(gx) - side / 2.0, dy = double(gy) - side / 2.0;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const bool frame = gx < 3 || gy < 3 || gx >= side - 3 || gy >= side - 3;
    const bool ring = distance > 150 && distance < 162;
    const bool diagonal = gx > gy ? gx - gy < 4 : gy - gx < 4;
    return frame || ring || diagonal;
}

TMapStore SampleLevel()
{
    const std::uint32_t n = 8, side = 64 * n;
    TMapStore store;
    store.SegmentCount = store.InfoSegmentCount = n;
    store.Segments.Resize(n);
    store.WaypointSegments.Resize(n);
    store.InfoSegments.Resize(n);
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::uint32_t i = y * n + x;
            TSegmentBits &bits = store.Segments[y][x];
            for (unsigned r = 0; r < 64; ++r)
                for (unsigned c = 0; c < 64; ++c) {
                    bool set = CellSet(64 * x + c, 64 * y + r, side);
                    if (x == 5 && y == 2)
                        set = ((r / 8) + (c / 8)) % 2 == 0;
                    if (set)
                        bits[8 * r + c / 8] |= std::uint8_t(1u << (c % 8));
                }
            TInfoCells &info = store.InfoSegments[y][x];
            for (unsigned r = 0; r < 32; ++r)
                for (unsigned c = 0; c < 32; ++c)
                    info[32 * r + c] = std::uint8_t((r / 8 + c / 8 + x + y) % 4);
            TWaypointRecord &rec = store.WaypointSegments[y][x];
            rec.U1 = std::uint8_t(0xA5 ^ i);
            rec.U2 = std::uint8_t(i);
            rec.R1 = std::uint8_t(x << 4 | y);
            rec.R2 = std::uint8_t(~i);
            rec.WP[0] = {std::uint8_t(8 + 4 * x), std::uint8_t(8 + 4 * y)};
            rec.WP[1] = {std::uint8_t(50 - 2 * y), std::uint8_t(12 + 3 * x)};
            rec.WP[2] = {std::uint8_t(0xC0 | (20 + x)), std::uint8_t(44)};
            rec.WP[3] = {std::uint8_t(60), std::uint8_t(60 - 5 * y)};
            rec.Used = std::uint8_t(0x0F | (i << 4));
            rec.Extra[0] = std::uint8_t(i * 3);
            rec.Extra[1] = std::uint8_t(0x40 + x);
            rec.Extra[2] = std::uint8_t(0x80 + y);
        }
    // One segment of each uniform kind: empty and full bits, all-0 and all-3 info cells.
    store.Segments[1][6].fill(0);
    store.Segments[6][1].fill(0xFF);
    store.InfoSegments[0][0].fill(0);
    store.InfoSegments[0][1].fill(3);
    // A segment whose second waypoint is absent although its bytes have high bits set.
    store.WaypointSegments[3][3].WP[1] = {0x40, 0x80};
    return store;
}
/* Makes folder and the folders above it that are missing; the system's reason where one
 * cannot be made. */
bool MakeFolders(const std::string &folder)
{
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (!part.empty() && Inspect(part).Kind != TFileInfo::Folder) {
            if (const int error = MakeFolder(part); error != 0) {
                std::fprintf(stderr, "cannot make the folder %s: %s\n", part.c_str(),
                             ErrorText(error).c_str());
                return false;
            }
        }
        if (end == std::string::npos)
            return true;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (!MakeFolders(argv[1]))
        return 1;
    try {
        const TLevelPaths paths = LevelPathsInFolder(argv[1]);
        WriteLevelFiles(SampleLevel(), paths);
        std::printf("%s\n%s\n%s\n", paths.SegmentMap.c_str(), paths.Waypoints.c_str(),
                    paths.InfoMap.c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
