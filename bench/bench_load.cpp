// Loading a level from the page cache against its floor, for 256 × 256 segments and for
// 1,024 × 1,024 (the largest the memory ceiling admits). The floor is what any load must do:
// copy the files' bytes out of the page cache, through a 1 MiB window that stays in the
// processor's cache as the loader's buffer does, and write the store's bytes once into fresh
// memory advised for huge pages. (A floor that read the files whole into one large buffer
// wrote every byte to memory twice, and the load beat it.) The old floor, the files read
// whole into a fresh buffer and the store in 4 KiB pages, is printed beside it.
//
// The sides are timed in turns (BenchSupport.h says why), and before each timed run the
// same side runs once untimed, so that every timed run meets memory as the one before it
// left it; each side's minor page faults are printed beside its time, to show they met it
// alike.
//
// A reload, which reads the level again beside the one on view, is timed too. Run with
// --peak DIR (or --peak-reload DIR) to measure the peak memory of one load (or a load and
// a reload) of the level in DIR in a fresh process.
#include "BenchLevel.h"
#include "BenchSupport.h"
#include "ChangeBase.h"
#include "FixtureWriter.h"
#include "Level.h"
#include "MapStore.h"
#include "PeakMemory.h"
#include "ReloadInPlace.h"
#include "Session.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

    /* Every byte of the files through one window of memory that stays in the cache, as
     * the loader reads them: a byte from the page cache costs one copy, and no more. */
    void ReadThrough(char *window, std::size_t windowBytes) const
    {
        for (const auto &f : Files) {
            std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(f.c_str(), "rb"),
                                                                  &std::fclose);
            std::setvbuf(file.get(), nullptr, _IONBF, 0);
            while (std::fread(window, 1, windowBytes, file.get()) == windowBytes) {}
            benchmark::DoNotOptimize(window);
        }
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
    if (hugePages) {
        // Three blocks, placed and advised as the store's three grids are.
        const std::size_t segments = bytes / StoreBytesPerSegment;
        for (const std::size_t element :
             {sizeof(TSegmentBits), sizeof(TWaypointRecord), sizeof(TInfoCells)}) {
            const std::size_t grid = segments * element;
            void *block = AllocateZeroed(grid);
            if (!block)
                std::abort();
            std::memset(block, 1, grid);
            benchmark::DoNotOptimize(block);
            FreeZeroed(block, grid);
        }
        return;
    }
    void *block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        std::abort();
    std::memset(block, 1, bytes);
    benchmark::DoNotOptimize(block);
    ::munmap(block, bytes);
}

/* Load, floor and old floor of one size, in turns. */
bool CompareLoad(std::int32_t exponent, int rounds)
{
    const TLevelFiles level(exponent);
    const TLevelPaths paths = LevelPathsInFolder(Dirs[exponent]);
    // The loader's own read size: 1 MiB.
    constexpr std::size_t windowBytes = std::size_t(1) << 20;
    std::unique_ptr<char[]> window(new char[windowBytes]);
    std::memset(window.get(), 0, windowBytes); // mapped before the timing, as the floor's own

    auto floor = [&] {
        level.ReadThrough(window.get(), windowBytes);
        WriteFreshStore(level.StoreBytes, true);
    };
    auto oldFloor = [&] {
        std::unique_ptr<char[]> fresh(new char[level.Bytes]);
        level.ReadAll(fresh.get());
        WriteFreshStore(level.StoreBytes, false);
        benchmark::DoNotOptimize(fresh.get());
    };
    auto load = [&] {
        TMapStore store;
        LoadLevel(store, paths);
        benchmark::DoNotOptimize(store.InfoSegments[0][0][1023]);
    };

    const std::vector<TSample> medians = InTurns(rounds, {floor, load, oldFloor});
    const TSample f = medians[0], l = medians[1], o = medians[2];
    const unsigned n = 1u << exponent;
    const double ratio = l.Ms / f.Ms;
    std::printf("%u x %u, median of %d interleaved rounds:\n"
                "  load        %9.1f ms  %8ld minor faults\n"
                "  floor       %9.1f ms  %8ld minor faults\n"
                "  old floor   %9.1f ms  %8ld minor faults\n"
                "  load / floor = %.2f (limit 1.50): %s; load / old floor = %.2f (for "
                "comparison)\n",
                n, n, rounds, l.Ms, l.Faults, f.Ms, f.Faults, o.Ms, o.Faults, ratio,
                ratio <= 1.5 ? "within" : "OVER", l.Ms / o.Ms);
    return ratio <= 1.5;
}

/* What the viewer's reload does: the level on view stays while the new one is read whole,
 * then the old one is freed. */
bool CompareReload(std::int32_t exponent, int rounds)
{
    const TLevelPaths paths = LevelPathsInFolder(Dirs[exponent]);
    TMapStore onView;
    LoadLevel(onView, paths);
    auto reload = [&] {
        TMapStore fresh;
        fresh.ReservedBytes = StoreBytes(onView.SegmentCount);
        LoadLevel(fresh, paths);
        std::swap(onView, fresh);
        fresh.Clear();
        benchmark::DoNotOptimize(onView.InfoSegments[0][0][1023]);
    };
    // What the viewer's reload does besides: keep the base, list the changes.
    TChangeBase base;
    base.Reset(onView.SegmentCount);
    auto reloadKeepingBase = [&] {
        TMapStore fresh;
        fresh.ReservedBytes = StoreBytes(onView.SegmentCount);
        TChangeBase::TAbsorber absorber(base, onView, fresh);
        LoadLevel(fresh, paths, {&absorber});
        absorber.Finish();
        std::swap(onView, fresh);
        fresh.Clear();
        benchmark::DoNotOptimize(base.Compare(onView).Changes.size());
    };
    auto load = [&] {
        TMapStore store;
        LoadLevel(store, paths);
        benchmark::DoNotOptimize(store.InfoSegments[0][0][1023]);
    };
    // What the viewer's reload of a level of the same size does now: into the store on
    // view, writing only what differs, keeping the base and listing the changes.
    auto reloadInPlace = [&] {
        TMapStore counts;
        TReloadInPlace inPlace(onView, counts, base);
        LoadLevel(counts, paths, {&inPlace, false});
        inPlace.Commit();
        benchmark::DoNotOptimize(base.Compare(onView).Changes.size());
    };
    const std::vector<TSample> medians =
        InTurns(rounds, {reload, load, reloadKeepingBase, reloadInPlace});
    const TSample r = medians[0], l = medians[1], k = medians[2], p = medians[3];
    std::printf("reload of %u x %u beside the level on view: %.1f ms, %ld minor faults (a load "
                "in the same rounds: %.1f ms, %ld)\n"
                "  keeping the base and listing the changes: %.1f ms, %ld minor faults, %.2f x "
                "the reload (for comparison)\n"
                "  in place, keeping the base and listing the changes: %.1f ms, %ld minor faults, "
                "%.2f x the reload (limit 1.00): %s\n",
                onView.SegmentCount, onView.SegmentCount, r.Ms, r.Faults, l.Ms, l.Faults, k.Ms,
                k.Faults, k.Ms / r.Ms, p.Ms, p.Faults, p.Ms / r.Ms,
                p.Ms <= r.Ms ? "within" : "OVER");
    return p.Ms <= r.Ms;
}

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

/* One reload in place in this fresh process, after a save that changed a segment in a
 * hundred: it holds the store on view and the old records of what changed, no more. */
int MeasureInPlacePeak(const std::string &dir)
{
    const TLevelPaths paths = LevelPathsInFolder(dir);
    const long empty = PeakKiB();
    TMapStore onView;
    LoadLevel(onView, paths);
    const long loaded = PeakKiB();
    // The files as a save left them: one segment in a hundred differs from the store.
    const std::uint32_t n = onView.SegmentCount;
    for (std::uint64_t i = 0; i < std::uint64_t(n) * n; i += 100)
        onView.Segments[std::uint32_t(i / n)][std::uint32_t(i % n)][7] ^= 0x10;
    TChangeBase base;
    base.Reset(n);
    TMapStore counts;
    TReloadInPlace inPlace(onView, counts, base);
    LoadLevel(counts, paths, {&inPlace, false});
    if (inPlace.Changed() != (std::uint64_t(n) * n + 99) / 100)
        return 1;
    inPlace.Commit();
    const long after = PeakKiB();
    const double storeMiB = double(StoreBytes(onView.SegmentCount)) / (1 << 20);
    const double grownMiB = double(after - loaded) / 1024;
    std::printf("reload in place: empty process %.1f MiB, after the load %.1f MiB, peak %.1f MiB: "
                "the reload added %.1f MiB, %.1f %% of the store of %.1f MiB (limit 10 %%)\n",
                empty / 1024.0, loaded / 1024.0, after / 1024.0, grownMiB,
                100 * grownMiB / storeMiB, storeMiB);
    return grownMiB <= storeMiB * 0.10 ? 0 : 1;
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

/* The processor time this process has had so far, in ms: the figure that holds while other
 * programs share the machine. */
double ProcessorMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

/* A followed save that rewrote every segment, reloaded by the session as the window does, in
 * this fresh process: it takes at most twice a load, peaks at most 1.15 stores above the
 * level on view, and keeps what the base needs (one store of old records), giving back the
 * rest. */
int MeasureRewrite(const std::string &dir)
{
    using TClock = std::chrono::steady_clock;
    const TLevelPaths paths = LevelPathsInFolder(dir);
    TMapStore store;
    TSession session(store);
    TClock::time_point started = TClock::now();
    double processor = ProcessorMs();
    session.Open(paths);
    const double loadMs =
        std::chrono::duration<double, std::milli>(TClock::now() - started).count();
    const double loadCpu = ProcessorMs() - processor;
    // The files as a save left them: every segment differs from the store, in every file.
    const std::uint32_t n = store.SegmentCount;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            store.Segments[y][x][0] ^= 1;
            store.WaypointSegments[y][x].U1 ^= 1;
            store.InfoSegments[y][x][0] ^= 1;
        }
    const long loaded = PeakKiB();
    started = TClock::now();
    processor = ProcessorMs();
    session.Reload();
    const double reloadMs =
        std::chrono::duration<double, std::milli>(TClock::now() - started).count();
    const double reloadCpu = ProcessorMs() - processor;
    const long peak = PeakKiB(), kept = ResidentKiB();
    const double storeKiB = double(StoreBytes(n)) / 1024;
    const bool changedAll = session.Changes().List().size() == std::size_t(n) * n;
    const double peakStores = (peak - loaded) / storeKiB, keptStores = (kept - loaded) / storeKiB;
    const bool within =
        changedAll && reloadCpu <= 2 * loadCpu && peakStores <= 1.15 && keptStores <= 1.10;
    std::printf("%u x %u, every segment rewritten: reload %.0f ms (%.0f ms of processor), the load "
                "%.0f ms (%.0f ms): %.2f x (limit 2); peak %.2f stores above the level on view "
                "(limit 1.15), %.2f kept (the base and its index; limit 1.10); %zu changes listed: "
                "%s\n",
                n, n, reloadMs, reloadCpu, loadMs, loadCpu, reloadCpu / loadCpu, peakStores,
                keptStores, session.Changes().List().size(), within ? "within" : "OVER");
    return within ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0)
        return MeasurePeak(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--peak-reload") == 0)
        return MeasureReloadPeak(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--peak-reload-in-place") == 0)
        return MeasureInPlacePeak(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--rewrite") == 0)
        return MeasureRewrite(argv[2]);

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

    bool ok = CompareLoad(Small, 9);
    ok = CompareLoad(Large, 5) && ok;
    ok = CompareReload(Small, 9) && ok;
    ok = CompareReload(Large, 3) && ok;

    // The peaks are measured in processes of their own, which hold nothing but the load.
    ok = SpawnSelf("--peak", Dirs[Small]) && ok;
    ok = SpawnSelf("--peak", Dirs[Large]) && ok;
    ok = SpawnSelf("--peak-reload", Dirs[Small]) && ok;
    ok = SpawnSelf("--peak-reload-in-place", Dirs[Small]) && ok;
    ok = SpawnSelf("--peak-reload-in-place", Dirs[Large]) && ok;
    ok = SpawnSelf("--rewrite", Dirs[Small]) && ok;
    ok = SpawnSelf("--rewrite", Dirs[Large]) && ok;

    for (const std::int32_t exponent : {Small, Large}) {
        const TLevelPaths paths = LevelPathsInFolder(Dirs[exponent]);
        for (const std::string &f : {paths.SegmentMap, paths.Waypoints, paths.InfoMap})
            std::remove(f.c_str());
        ::rmdir(Dirs[exponent].c_str());
    }
    return ok ? 0 : 1;
}
