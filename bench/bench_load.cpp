// Loading a level of 256 × 256 segments from the page cache, against the floor: reading
// the same files' bytes into memory and writing the store's bytes once into a fresh
// buffer; and a reload, which reads the level again beside the one on view. Run with --peak
// (or --peak-reload) to measure the peak memory of one load (or reload) in a fresh process.
#include "BenchLevel.h"
#include "BenchSupport.h"
#include "FixtureWriter.h"
#include "Level.h"
#include "MapStore.h"
#include "PeakMemory.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr std::int32_t Exponent = 8; // 256 segments per side
std::string LevelDir;
TLevelPaths Paths;

std::uint64_t FileSize(const std::string &path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return std::uint64_t(file.tellg());
}

void ReadInto(const std::string &path, char *out, std::size_t size)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                           &std::fclose);
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    if (std::fread(out, 1, size, file.get()) != size)
        std::abort();
}

void BM_Floor(benchmark::State &state)
{
    const std::string files[] = {Paths.SegmentMap, Paths.Waypoints, Paths.InfoMap};
    std::uint64_t fileBytes = 0;
    for (const auto &f : files)
        fileBytes += FileSize(f);
    const std::size_t storeBytes = StoreBytes(1u << Exponent);
    for (auto _ : state) {
        std::unique_ptr<char[]> bytes(new char[fileBytes]);
        std::size_t at = 0;
        for (const auto &f : files) {
            const std::size_t size = FileSize(f);
            ReadInto(f, bytes.get() + at, size);
            at += size;
        }
        std::unique_ptr<char[]> store(new char[storeBytes]);
        std::memset(store.get(), 1, storeBytes);
        benchmark::DoNotOptimize(store.get());
        benchmark::DoNotOptimize(bytes.get());
    }
}

void BM_Load(benchmark::State &state)
{
    for (auto _ : state) {
        TMapStore store;
        LoadSegmentMap(store, Paths.SegmentMap);
        LoadWaypoints(store, Paths.Waypoints);
        LoadInfoMap(store, Paths.InfoMap);
        benchmark::DoNotOptimize(store.InfoSegments[255][255][1023]);
    }
}

/* What the viewer's reload does: the level on view stays while the new one is read whole,
 * then the old one is freed. */
void BM_Reload(benchmark::State &state)
{
    TMapStore onView;
    LoadLevel(onView, Paths);
    for (auto _ : state) {
        TMapStore fresh;
        fresh.ReservedBytes = StoreBytes(onView.SegmentCount);
        LoadLevel(fresh, Paths);
        std::swap(onView, fresh);
        fresh.Clear();
        benchmark::DoNotOptimize(onView.InfoSegments[255][255][1023]);
    }
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

/* One load in this fresh process: its peak memory against the process before the load. */
int MeasurePeak(const std::string &dir)
{
    const long before = PeakKiB();
    TMapStore store;
    LoadSegmentMap(store, dir + "/Infantry1Level0Map.raw");
    LoadWaypoints(store, dir + "/Infantry.raw");
    LoadInfoMap(store, dir + "/InfantryInfo.raw");
    const long after = PeakKiB();
    const double storeMiB = double(StoreBytes(store.SegmentCount)) / (1 << 20);
    const double grownMiB = double(after - before) / 1024;
    std::printf("empty process %.1f MiB, peak %.1f MiB: the load added %.1f MiB for a store of "
                "%.1f MiB (%.1f %%, limit 105 %%)\n",
                before / 1024.0, after / 1024.0, grownMiB, storeMiB, 100 * grownMiB / storeMiB);
    return grownMiB <= storeMiB * 1.05 ? 0 : 1;
}

/* One reload in this fresh process: while it reads, it holds two stores, no more. */
int MeasureReloadPeak(const std::string &dir)
{
    const TLevelPaths paths = LevelPathsInFolder(dir);
    const long empty = PeakKiB();
    TMapStore onView;
    LoadLevel(onView, paths);
    TMapStore fresh;
    fresh.ReservedBytes = StoreBytes(onView.SegmentCount);
    LoadLevel(fresh, paths);
    std::swap(onView, fresh);
    fresh.Clear();
    const long after = PeakKiB();
    const double storeMiB = double(StoreBytes(onView.SegmentCount)) / (1 << 20);
    const double grownMiB = double(after - empty) / 1024;
    std::printf("reload: empty process %.1f MiB, peak %.1f MiB: a load and a reload added %.1f "
                "MiB, %.2f stores of %.1f MiB (limit 2.10)\n",
                empty / 1024.0, after / 1024.0, grownMiB, grownMiB / storeMiB, storeMiB);
    return grownMiB <= storeMiB * 2.10 ? 0 : 1;
}

int SpawnSelf(const char *mode)
{
    pid_t child;
    char *childArgv[] = {const_cast<char *>("/proc/self/exe"), const_cast<char *>(mode),
                         LevelDir.data(), nullptr};
    int status = 1;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, childArgv, environ) == 0)
        ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0)
        return MeasurePeak(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--peak-reload") == 0)
        return MeasureReloadPeak(argv[2]);

    char dirTemplate[] = "/tmp/corvane-bench-XXXXXX";
    if (!::mkdtemp(dirTemplate))
        return 1;
    LevelDir = dirTemplate;
    Paths = WriteBenchLevel(LevelDir, Exponent);
    std::printf("level: %s, %llu + %llu + %llu bytes\n", LevelDir.c_str(),
                (unsigned long long)FileSize(Paths.SegmentMap),
                (unsigned long long)FileSize(Paths.Waypoints),
                (unsigned long long)FileSize(Paths.InfoMap));

    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = reporter.Verdict("BM_Load", "BM_Floor", 1.5);

    // The peaks are measured in processes of their own, which hold nothing but the load.
    ok = SpawnSelf("--peak") && ok;
    ok = SpawnSelf("--peak-reload") && ok;

    for (const std::string &f : {Paths.SegmentMap, Paths.Waypoints, Paths.InfoMap})
        std::remove(f.c_str());
    ::rmdir(LevelDir.c_str());
    return ok ? 0 : 1;
}
