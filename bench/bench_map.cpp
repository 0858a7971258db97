// The map on the 1,024 × 1,024 level, side by side with its floors:
//  - a 1,024 × 1,024 view at each scale from 16 pixels a cell to 1/4096 against the same view
//    at one pixel a cell (limit 2), and that against a memset of the view's pixels (limit 2);
//  - the counts made for the zoomed-out scales, as the window makes them while a load or a
//    reload in place reads, against that load without them (limit 10 % of its time), and
//    their memory against the store's (limit 5 %);
//  - the window: the time from a wheel event, or a drag's move, to the painted view, against
//    a frame at 60 Hz.
//  - the views with the waypoints on against a frame at 60 Hz (from 1/64 out the whole level
//    is in view, its million segments' waypoints with it), and for comparison against the
//    same views without them and, at 1/64, against a pass that reads every waypoint record.
// The info map's views are timed too, for comparison only.
#include "BenchLevel.h"
#include "BenchSupport.h"
#include "Level.h"
#include "LoadCounter.h"
#include "MapCanvas.h"
#include "MapPicture.h"
#include "MapStore.h"
#include "Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

constexpr std::int32_t Exponent = 10;
constexpr std::uint32_t Count = 1u << Exponent;
constexpr int Side = 1024;

TLevelPaths Paths;
TMapStore Store;
Views::TMapCounts Counts;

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

void Draw(benchmark::State &state, bool info, bool waypoints = false)
{
    const int exponent = int(state.range(0)) + Views::MapSmallestExponent;
    TPixels out{Pixels().data(), Side, Side, Side};
    Views::TMapLayers layers;
    layers.Info = info;
    layers.Waypoints = waypoints;
    for (auto _ : state) {
        Views::DrawMap(out, Store, &Counts, ViewAt(exponent), layers);
        benchmark::DoNotOptimize(out.Data[0]);
        benchmark::ClobberMemory();
    }
}

void BM_MapView(benchmark::State &state)
{
    Draw(state, false);
}

void BM_InfoMapView(benchmark::State &state)
{
    Draw(state, true);
}

void BM_WaypointMapView(benchmark::State &state)
{
    Draw(state, false, true);
}

void BM_MemsetFloor(benchmark::State &state)
{
    int value = 0;
    for (auto _ : state) {
        std::memset(Pixels().data(), ++value, Pixels().size() * sizeof(TPixel));
        benchmark::DoNotOptimize(Pixels()[0]);
        benchmark::ClobberMemory();
    }
}

/* The floor of a view that shows every segment's waypoints: one pass that reads every
 * waypoint record of the level. */
void BM_WaypointRecordsFloor(benchmark::State &state)
{
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::uint32_t y = 0; y < Count; ++y) {
            const TWaypointRecord *row = Store.WaypointSegments[y];
            for (std::uint32_t x = 0; x < Count; ++x) {
                std::uint64_t bytes;
                std::memcpy(&bytes, row[x].WP, sizeof bytes);
                sum += bytes;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

/* Made only once the info map is drawn from a segment a pixel out. */
void BM_InfoCountsWhenWanted(benchmark::State &state)
{
    for (auto _ : state) {
        Views::TMapCounts counts;
        counts.Build(Store);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(counts.BuildInfo(Store));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

constexpr int Scales = Views::MapLargestExponent - Views::MapSmallestExponent + 1;

BENCHMARK(BM_MemsetFloor)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MapView)
    ->DenseRange(0, Scales - 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_InfoMapView)
    ->DenseRange(0, Scales - 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WaypointMapView)
    ->DenseRange(0, Scales - 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WaypointRecordsFloor)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_InfoCountsWhenWanted)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

std::string MapViewName(int exponent)
{
    return "BM_MapView/" + std::to_string(exponent - Views::MapSmallestExponent);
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
    canvas.ShowAt(-3, std::int64_t(Count) * 32, std::int64_t(Count) * 32);
    const QPoint at(400, 600);
    const double wheel = EventToPaint(canvas, [&](int round) {
        QWheelEvent event(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, round % 2 ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &event);
    });
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &press);
    const double drag = EventToPaint(canvas, [&](int round) {
        const QPoint to = at + QPoint(20 + round * 7, 10 + round * 3);
        QMouseEvent move(QEvent::MouseMove, to, canvas.mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &move);
    });
    const double frame = 1000.0 / 60;
    std::printf("wheel to painted view: %.2f ms, a drag's move to painted view: %.2f ms "
                "(limit one frame, %.2f ms): %s\n",
                wheel, drag, frame, wheel <= frame && drag <= frame ? "within" : "OVER");
    return wheel <= frame && drag <= frame;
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
    Counts.Build(Store);
    Counts.BuildInfo(Store); // as the info map from a segment a pixel out has them
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool within = reporter.Verdict(MapViewName(0), "BM_MemsetFloor", 2.0);
    for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponent; --e)
        if (e != 0)
            within = reporter.Verdict(MapViewName(e), MapViewName(0), 2.0) && within;
    for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponent; --e)
        reporter.Compare("BM_InfoMapView/" + std::to_string(e - Views::MapSmallestExponent),
                         MapViewName(0));
    for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponent; --e)
        reporter.Compare("BM_WaypointMapView/" + std::to_string(e - Views::MapSmallestExponent),
                         MapViewName(e));
    reporter.Compare("BM_WaypointMapView/" + std::to_string(-6 - Views::MapSmallestExponent),
                     "BM_WaypointRecordsFloor");
    // The slowest of the views with the waypoints on against a frame.
    const double frame = 1000.0 / 60;
    double slowest = 0;
    int slowestAt = 0;
    for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponent; --e) {
        const double time =
            reporter.Median("BM_WaypointMapView/" + std::to_string(e - Views::MapSmallestExponent));
        if (time > slowest) {
            slowest = time;
            slowestAt = e;
        }
    }
    std::printf("the slowest view with the waypoints on, at %s: %.0f us (limit a frame, %.0f us): "
                "%s\n",
                Views::MapScaleText(slowestAt).c_str(), slowest, 1000 * frame,
                slowest <= 1000 * frame ? "within" : "OVER");
    within = slowest <= 1000 * frame && within;
    // The counts against the load that makes them, in turns (BenchSupport.h says why): a
    // load, and a reload in place of the same size, each with and without counting.
    TSession session(Store);
    session.Open(Paths);
    Views::TLoadCounter counter;
    const std::vector<TSample> sides = InTurns(9,
                                               {
                                                   [] {
                                                       auto store = std::make_unique<TMapStore>();
                                                       LoadLevel(*store, Paths);
                                                   },
                                                   [&] {
                                                       auto store = std::make_unique<TMapStore>();
                                                       LoadLevel(*store, Paths, {&counter});
                                                       Views::TMapCounts counts;
                                                       if (!counter.Take(*store, counts))
                                                           counts.Build(*store);
                                                   },
                                                   [&] {
                                                       session.LoadWatcher = nullptr;
                                                       session.Reload();
                                                   },
                                                   [&] {
                                                       session.LoadWatcher = &counter;
                                                       session.Reload();
                                                       if (!counter.Take(Store, Counts))
                                                           Counts.Build(Store);
                                                   },
                                               });
    session.LoadWatcher = nullptr;
    const double loadShare = (sides[1].Ms - sides[0].Ms) / sides[0].Ms;
    const double reloadShare = (sides[3].Ms - sides[2].Ms) / sides[2].Ms;
    std::printf("load %.1f ms, counted as it reads %.1f ms: the counts take %.3f of the load "
                "(limit 0.10): %s\n",
                sides[0].Ms, sides[1].Ms, loadShare, loadShare <= 0.10 ? "within" : "OVER");
    std::printf("reload in place %.1f ms, counted as it reads %.1f ms: %.3f of the reload "
                "(limit 0.10): %s\n",
                sides[2].Ms, sides[3].Ms, reloadShare, reloadShare <= 0.10 ? "within" : "OVER");
    within = loadShare <= 0.10 && reloadShare <= 0.10 && within;
    Counts.BuildInfo(Store);
    std::printf("the info counts, once the info map is drawn a segment a pixel out: %.1f ms, %.3f "
                "of the load\n",
                reporter.Median("BM_InfoCountsWhenWanted"),
                reporter.Median("BM_InfoCountsWhenWanted") / sides[0].Ms);
    const double share = double(Counts.Bytes()) / double(StoreBytes(Count));
    std::printf("counts: %.1f MiB, %.2f %% of the store's %.1f MiB (limit 5 %%): %s\n",
                double(Counts.Bytes()) / (1 << 20), 100 * share,
                double(StoreBytes(Count)) / (1 << 20), share <= 0.05 ? "within" : "OVER");
    within = share <= 0.05 && within;
    within = WindowWithinAFrame(argc, argv) && within;
    return within ? 0 : 1;
}
