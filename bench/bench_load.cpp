// Loading a level from the page cache against its floor, for 256 × 256 segments and for
// 1,024 × 1,024 (the largest the memory ceiling admits). The floor is what any load must do:
// read the files' bytes from the page cache into a buffer that already exists, and write
// the store's bytes once into fresh memory advised for huge pages. The old floor, the same
// with a fresh buffer for the bytes and the store in 4 KiB pages, is printed beside it.
// A reload, which reads the level again beside the one on view, is timed too. Run with
// --peak DIR (or --peak-reload DIR) to measure the peak memory of one load (or a load and
// a reload) of the level in DIR in a fresh process.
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
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr std::int32_t Small = 8; // 256 segments per side
constexpr std::int32_t Large = 10; // 1,024 segments per side
std::string Dirs[Large + 1];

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

struct TLevelFiles {
    std::string Files[3];
    std::size_t Bytes = 0;
    std::size_t StoreBytes = 0;

    explicit TLevelFiles(std::int32_t exponent)
    {
        const TLevelPaths paths = LevelPathsInFolder(Dirs[exponent]);
        Files[0] = paths.SegmentMap;
        Files[1] = paths.Waypoints;
        Files[2] = paths.InfoMap;
        for (const auto &f : Files)
            Bytes += FileSize(f);
        StoreBytes = ::StoreBytes(1u << exponent);
    }

    void ReadAll(char *into) const
    {
        std::size_t at = 0;
        for (const auto &f : Files) {
            const std::size_t size = FileSize(f);
            ReadInto(f, into + at, size);
            at += size;
        }
    }
};

/* The store's bytes written once into fresh memory, in huge pages where they are offered. */
void WriteFreshStore(std::size_t bytes, bool hugePages)
{
    void *block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        std::abort();
    if (hugePages)
        ::madvise(block, bytes, MADV_HUGEPAGE);
    std::memset(block, 1, bytes);
    benchmark::DoNotOptimize(block);
    ::munmap(block, bytes);
}

void BM_Floor(benchmark::State &state)
{
    const TLevelFiles level(std::int32_t(state.range(0)));
    std::unique_ptr<char[]> bytes(new char[level.Bytes]);
    std::memset(bytes.get(), 0, level.Bytes); // mapped before the timing, as a floor's buffer is
    for (auto _ : state) {
        level.ReadAll(bytes.get());
        WriteFreshStore(level.StoreBytes, true);
        benchmark::DoNotOptimize(bytes.get());
    }
}

void BM_OldFloor(benchmark::State &state)
{
    const TLevelFiles level(std::int32_t(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<char[]> bytes(new char[level.Bytes]);
        level.ReadAll(bytes.get());
        WriteFreshStore(level.StoreBytes, false);
        benchmark::DoNotOptimize(bytes.get());
    }
}

void BM_Load(benchmark::State &state)
{
    const TLevelPaths paths = LevelPathsInFolder(Dirs[state.range(0)]);
    for (auto _ : state) {
        TMapStore store;
        LoadSegmentMap(store, paths.SegmentMap);
        LoadWaypoints(store, paths.Waypoints);
        LoadInfoMap(store, paths.InfoMap);
        benchmark::DoNotOptimize(store.InfoSegments[0][0][1023]);
    }
}

/* What the viewer's reload does: the level on view stays while the new one is read whole,
 * then the old one is freed. */
void BM_Reload(benchmark::State &state)
{
    const TLevelPaths paths = LevelPathsInFolder(Dirs[state.range(0)]);
    TMapStore onView;
    LoadLevel(onView, paths);
    for (auto _ : state) {
        TMapStore fresh;
        fresh.ReservedBytes = StoreBytes(onView.SegmentCount);
        LoadLevel(fresh, paths);
        std::swap(onView, fresh);
        fresh.Clear();
        benchmark::DoNotOptimize(onView.InfoSegments[0][0][1023]);
    }
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(Small)
        ->Arg(Large)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Floor)->Apply(Sizes);
BENCHMARK(BM_OldFloor)->Apply(Sizes);
BENCHMARK(BM_Load)->Apply(Sizes);
BENCHMARK(BM_Reload)
    ->Arg(Small)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

/* One load in this fresh process: its peak memory against the process before the load. */
int MeasurePeak(const std::string &dir)
{
    const long before = PeakKiB();
    TMapStore store;
    LoadLevel(store, LevelPathsInFolder(dir));
    const long after = PeakKiB();
    const double storeMiB = double(StoreBytes(store.SegmentCount)) / (1 << 20);
    const double grownMiB = double(after - before) / 1024;
    std::printf("%u x %u: empty process %.1f MiB, peak %.1f MiB: the load added %.1f MiB for a "
                "store of %.1f MiB (%.1f %%, limit 105 %%)\n",
                store.SegmentCount, store.SegmentCount, before / 1024.0, after / 1024.0, grownMiB,
                storeMiB, 100 * grownMiB / storeMiB);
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

bool SpawnSelf(const char *mode, std::int32_t exponent)
{
    pid_t child;
    char *childArgv[] = {const_cast<char *>("/proc/self/exe"), const_cast<char *>(mode),
                         Dirs[exponent].data(), nullptr};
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

    for (const std::int32_t exponent : {Small, Large}) {
        char dirTemplate[] = "/tmp/corvane-bench-XXXXXX";
        if (!::mkdtemp(dirTemplate))
            return 1;
        Dirs[exponent] = dirTemplate;
        const TLevelPaths paths = WriteBenchLevel(Dirs[exponent], exponent);
        std::printf("level %u x %u: %s, %llu + %llu + %llu bytes\n", 1u << exponent, 1u << exponent,
                    Dirs[exponent].c_str(), (unsigned long long)FileSize(paths.SegmentMap),
                    (unsigned long long)FileSize(paths.Waypoints),
                    (unsigned long long)FileSize(paths.InfoMap));
    }

    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = true;
    for (const char *size : {"8", "10"}) {
        const std::string load = std::string("BM_Load/") + size;
        ok = reporter.Verdict(load, std::string("BM_Floor/") + size, 1.5) && ok;
        reporter.Compare(load, std::string("BM_OldFloor/") + size);
    }

    // The peaks are measured in processes of their own, which hold nothing but the load.
    ok = SpawnSelf("--peak", Small) && ok;
    ok = SpawnSelf("--peak", Large) && ok;
    ok = SpawnSelf("--peak-reload", Small) && ok;

    for (const std::int32_t exponent : {Small, Large}) {
        const TLevelPaths paths = LevelPathsInFolder(Dirs[exponent]);
        for (const std::string &f : {paths.SegmentMap, paths.Waypoints, paths.InfoMap})
            std::remove(f.c_str());
        ::rmdir(Dirs[exponent].c_str());
    }
    return ok ? 0 : 1;
}
