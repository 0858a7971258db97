// The map on the 1,024 × 1,024 level, against its floor measured in the same run:
//  - a frame: a 1,024 × 1,024 view at each scale from 16 pixels a cell to 1/4096, with the
//    segment map and with the info map as the base, every layer on (waypoints, grid, changes,
//    a find's matches, the current segment), drawn by each family of kernels, against a
//    memset of the view's pixels: within 4 × for the family dispatched to and for AVX2, the
//    others reported, a family this processor lacks said to be skipped;
//  - the counts for both bases: made in a pass after a load and as a load reads, against the
//    load alone, and their memory against the store's (limit 8 %);
//  - the window: the time from a wheel event, or a drag's move, to the painted view, at
//    every scale with either base, against a frame at 60 Hz.
// Run with --benchmark_filter=NONE to skip the frames.
#include "BenchLevel.h"
#include "BenchSupport.h"
#include "ChangeBase.h"
#include "Compare.h"
#include "Level.h"
#include "LoadCounter.h"
#include "MapCanvas.h"
#include "MapKernels.h"
#include "MapPicture.h"
#include "MapStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

namespace Kernels = Views::MapKernels;

constexpr std::int32_t Exponent = 10;
constexpr std::uint32_t Count = 1u << Exponent;
constexpr int Side = 1024;
constexpr double FrameLimit = 4; // × the memset

TLevelPaths Paths;
TMapStore Store;
Views::TMapCounts Counts;
TChangeBase Base;
std::vector<TSegmentChange> Changed;
std::vector<TSegmentPos> Found;

/* An uneven centre, so that no view starts on a byte or a segment. */
Views::TMapView ViewAt(int exponent)
{
    return Views::MapViewAt(Count, exponent, std::int64_t(Count) * 32 + 37,
                            std::int64_t(Count) * 32 + 13, Side, Side);
}

std::vector<TPixel> &Pixels()
{
    static std::vector<TPixel> pixels(std::size_t(Side) * Side);
    return pixels;
}

/* Every layer on: a segment in 997 changed since the base (cells both set and cleared, and
 * info cells), one in 101 matched by a find, the current segment at the centre. */
Views::TMapLayers AllLayers(bool info)
{
    Views::TMapLayers layers;
    layers.Info = info;
    layers.Waypoints = layers.Grid = true;
    layers.Current = TSegmentPos{Count / 2, Count / 2};
    layers.Base = &Base;
    layers.Changed = &Changed;
    layers.Found = &Found;
    return layers;
}

void MakeLayers()
{
    Base.Reset(Count);
    for (std::uint32_t y = Count; y-- > 0;)
        for (std::uint32_t x = 0; x < Count; ++x) {
            const std::uint64_t i = std::uint64_t(y) * Count + x;
            if (i % 997 == 0) {
                Base.Keep(
                    {x, y},
                    {Store.Segments[y][x], Store.WaypointSegments[y][x], Store.InfoSegments[y][x]});
                Store.Segments[y][x][i % 512] ^= 0x5A;
                Store.InfoSegments[y][x][i % 1024] ^= 1;
                Changed.push_back({{x, y}});
            }
            if (i % 101 == 0)
                Found.push_back({x, y});
        }
}

void Frame(benchmark::State &state, const Kernels::TVariant *variant, bool info, int exponent)
{
    TPixels out{Pixels().data(), Side, Side, Side};
    const Views::TMapLayers layers = AllLayers(info);
    const Views::TMapView view = ViewAt(exponent);
    for (auto _ : state) {
        Views::DrawMap(out, Store, &Counts, view, layers, *variant);
        benchmark::DoNotOptimize(out.Data[0]);
        benchmark::ClobberMemory();
    }
}

void Memset(benchmark::State &state)
{
    int value = 0;
    for (auto _ : state) {
        std::memset(Pixels().data(), ++value, Pixels().size() * sizeof(TPixel));
        benchmark::DoNotOptimize(Pixels()[0]);
        benchmark::ClobberMemory();
    }
}

std::string MemsetName(const Kernels::TVariant &variant)
{
    return std::string("BM_Memset/") + variant.Name;
}

std::string FrameName(const Kernels::TVariant &variant, bool info, int exponent)
{
    return std::string("BM_Frame/") + variant.Name + (info ? "/info/" : "/segments/")
        + Views::MapScaleText(exponent);
}

/*
 * The medians of the runs' processor time: the machine is shared, and a frame's wall time
 * would count the time others' work held the core, which neither the frame nor the memset
 * beside it spends.
 */
class TCpuReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Times[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }

    /** The median in microseconds, 0 where the benchmark did not run. */
    double Median(const std::string &name) const
    {
        const auto at = Times.find(name);
        return at == Times.end() ? 0 : at->second;
    }

private:
    std::map<std::string, double> Times;
};

/* Each family's frames beside a memset of its own, so that each ratio is of one stretch of
 * the run. */
void RegisterFrames()
{
    for (const Kernels::TVariant &variant : Kernels::Variants()) {
        if (!variant.Runs)
            continue;
        benchmark::RegisterBenchmark(MemsetName(variant).c_str(), Memset)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.05)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
        for (const bool info : {false, true})
            for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponent; --e)
                benchmark::RegisterBenchmark(FrameName(variant, info, e).c_str(), Frame, &variant,
                                             info, e)
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(0.05)
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true);
    }
}

/* The frame table: every scale, both bases, each family, in ms and × its memset. */
bool PrintFrames(const TCpuReporter &reporter)
{
    bool within = true;
    std::printf("\nFrames of a %d x %d view of the %u x %u level, every layer on: ms of "
                "processor time, and x the memset of the view's pixels (limit %.0f x for %s, "
                "the family dispatched to, and avx2)\n",
                Side, Side, Count, Count, FrameLimit, Kernels::Dispatched().Name);
    std::printf("%-8s", "scale");
    for (const Kernels::TVariant &variant : Kernels::Variants())
        if (variant.Runs)
            std::printf(" | %-12s %-6s %-12s %-6s", variant.Name, "", "", "");
    std::printf("\n%-8s", "");
    for (const Kernels::TVariant &variant : Kernels::Variants())
        if (variant.Runs)
            std::printf(" | %-19s %-19s", "segments", "info");
    std::printf("\n%-8s", "memset");
    for (const Kernels::TVariant &variant : Kernels::Variants())
        if (variant.Runs)
            std::printf(" | %7.3f ms %-28s", reporter.Median(MemsetName(variant)) / 1000, "");
    std::printf("\n");
    for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponent; --e) {
        std::printf("%-8s", Views::MapScaleText(e).c_str());
        for (const Kernels::TVariant &variant : Kernels::Variants()) {
            if (!variant.Runs)
                continue;
            const double floor = reporter.Median(MemsetName(variant));
            std::printf(" |");
            for (const bool info : {false, true}) {
                const double ms = reporter.Median(FrameName(variant, info, e));
                const double ratio = floor > 0 ? ms / floor : 0;
                const bool limited =
                    &variant == &Kernels::Dispatched() || std::string_view(variant.Name) == "avx2";
                const bool over = limited && ratio > FrameLimit;
                within = within && !over;
                std::printf(" %7.3f %5.2fx%-4s", ms / 1000, ratio, over ? " OVER" : "");
            }
        }
        std::printf("\n");
    }
    for (const Kernels::TVariant &variant : Kernels::Variants())
        if (!variant.Runs)
            std::printf("%s: skipped, this processor lacks it\n", variant.Name);
    std::printf("frames: %s\n", within ? "within" : "OVER");
    return within;
}

/* The time from an event to the view painted in answer, the median of rounds. */
template <class FEvent>
double EventToPaint(TMapCanvas &canvas, FEvent &&event)
{
    std::vector<double> times;
    for (int round = 0; round < 21; ++round) {
        QElapsedTimer timer;
        timer.start();
        event(round);
        canvas.repaint(); // what the event loop does next: the view is painted now
        canvas.Shown(); // and drawn here where the platform painted nothing
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool WindowWithinAFrame(int argc, char **argv)
{
    QApplication app(argc, argv);
    TMapCanvas canvas;
    canvas.resize(Side, Side);
    canvas.show();
    canvas.SetLevel(Store);
    // Every layer on, as in the frames above.
    canvas.SetWaypoints(true);
    canvas.SetGrid(true);
    canvas.SetChanged(&Base, Changed);
    canvas.SetFound(Found);
    canvas.SetCurrent(Count / 2, Count / 2);
    const double frame = 1000.0 / 60;
    bool within = true;
    for (const bool info : {false, true}) {
        canvas.SetInfo(info);
        double worstWheel = 0, worstDrag = 0;
        std::string wheelAt, dragAt;
        for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponent; --e) {
            canvas.ShowAt(e, std::int64_t(Count) * 32 + 37, std::int64_t(Count) * 32 + 13);
            const QPoint at(400, 600);
            // In and out again about one point: the scale goes from e to the next and back.
            const double wheel = EventToPaint(canvas, [&](int round) {
                QWheelEvent event(at, canvas.mapToGlobal(at), QPoint(),
                                  QPoint(0, round % 2 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(&canvas, &event);
            });
            canvas.ShowAt(e, std::int64_t(Count) * 32 + 37, std::int64_t(Count) * 32 + 13);
            QMouseEvent press(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&canvas, &press);
            const double drag = EventToPaint(canvas, [&](int round) {
                const QPoint to = at + QPoint(20 + round * 7, 10 + round * 3);
                QMouseEvent move(QEvent::MouseMove, to, canvas.mapToGlobal(to), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&canvas, &move);
            });
            QMouseEvent release(QEvent::MouseButtonRelease, at, canvas.mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&canvas, &release);
            if (wheel > worstWheel) {
                worstWheel = wheel;
                wheelAt = Views::MapScaleText(e);
            }
            if (drag > worstDrag) {
                worstDrag = drag;
                dragAt = Views::MapScaleText(e);
            }
        }
        const bool in = worstWheel <= frame && worstDrag <= frame;
        std::printf("%s, every scale: wheel to painted view at most %.2f ms (at %s), a drag's "
                    "move to painted view at most %.2f ms (at %s) (limit one frame, %.2f ms): "
                    "%s\n",
                    info ? "info map" : "segment map", worstWheel, wheelAt.c_str(), worstDrag,
                    dragAt.c_str(), frame, in ? "within" : "OVER");
        within = within && in;
    }
    return within;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    Paths = WriteBenchLevel(QFile::encodeName(dir.path()).toStdString(), Exponent);
    LoadLevel(Store, Paths);
    MakeLayers();
    Counts.Build(Store);
    RegisterFrames();
    TCpuReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool within = PrintFrames(reporter);

    // The counts against the load, in turns (BenchSupport.h says why): a load alone, a load
    // with a pass after it, and a load counted as it reads, on a thread of its own.
    Views::TLoadCounter counter;
    const std::vector<TSample> sides = InTurns(5,
                                               {[] {
                                                    auto store = std::make_unique<TMapStore>();
                                                    LoadLevel(*store, Paths);
                                                },
                                                [] {
                                                    auto store = std::make_unique<TMapStore>();
                                                    LoadLevel(*store, Paths);
                                                    Views::TMapCounts counts;
                                                    counts.Build(*store);
                                                },
                                                [&] {
                                                    auto store = std::make_unique<TMapStore>();
                                                    LoadLevel(*store, Paths, {&counter});
                                                    Views::TMapCounts counts;
                                                    if (!counter.Take(*store, counts))
                                                        counts.Build(*store);
                                                }});
    std::printf("load %.1f ms; counted in a pass after it %.1f ms (%.3f of the load), as it "
                "reads %.1f ms (%.3f)\n",
                sides[0].Ms, sides[1].Ms, (sides[1].Ms - sides[0].Ms) / sides[0].Ms, sides[2].Ms,
                (sides[2].Ms - sides[0].Ms) / sides[0].Ms);
    Counts.Build(Store);
    const double share = double(Counts.Bytes()) / double(StoreBytes(Count));
    std::printf("counts for both bases: %.1f MiB, %.2f %% of the store's %.1f MiB (limit 8 %%): "
                "%s\n",
                double(Counts.Bytes()) / (1 << 20), 100 * share,
                double(StoreBytes(Count)) / (1 << 20), share <= 0.08 ? "within" : "OVER");
    within = share <= 0.08 && within;
    within = WindowWithinAFrame(argc, argv) && within;
    return within ? 0 : 1;
}
