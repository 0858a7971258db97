// Headers that declare any size exponent from −40 to 70 in a 36-byte file, fed to each
// loader: every load must end within 100 ms, and the process's peak memory may not grow
// by 64 MiB over all of them. Prints the slowest load and the growth of the peak.
#include "FixtureWriter.h"
#include "MapStore.h"
#include "PeakMemory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

TBytes Padded(TBytes bytes)
{
    bytes.resize(36, 0);
    return bytes;
}

} // namespace

int main()
{
    char dirTemplate[] = "/tmp/corvane-hostile-XXXXXX";
    if (!::mkdtemp(dirTemplate))
        return 1;
    const std::string path = std::string(dirTemplate) + "/hostile.raw";
    const long before = PeakKiB();
    double slowestMs = 0;
    std::string slowest;
    int loads = 0, failures = 0;
    for (int e = -40; e <= 70; ++e) {
        const std::uint32_t count = CountFromExponent(e);
        for (int loader = 0; loader < 3; ++loader) {
            WriteFile(path,
                      Padded(loader == 0       ? MapHeader(e, 0)
                                 : loader == 1 ? WaypointHeader(std::int32_t(count))
                                               : MapHeader(e, 1)));
            TMapStore store;
            store.SegmentCount = count; // what the level's segment map would have set
            const auto start = std::chrono::steady_clock::now();
            try {
                if (loader == 0)
                    LoadSegmentMap(store, path);
                else if (loader == 1)
                    LoadWaypoints(store, path);
                else
                    LoadInfoMap(store, path);
            } catch (const EMapError &) {
                ++failures;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            ++loads;
            if (ms > slowestMs) {
                slowestMs = ms;
                slowest = "e = " + std::to_string(e) + ", loader " + std::to_string(loader);
            }
        }
    }
    const double grownMiB = double(PeakKiB() - before) / 1024;
    std::remove(path.c_str());
    ::rmdir(dirTemplate);
    std::printf(
        "%d loads (%d failed, the rest declared 0 or 1 segment and loaded): slowest %.3f ms "
        "(%s, limit 100 ms); peak memory grew by %.2f MiB (limit 64 MiB)\n",
        loads, failures, slowestMs, slowest.c_str(), grownMiB);
    return slowestMs <= 100 && grownMiB < 64 ? 0 : 1;
}
