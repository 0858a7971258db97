// The reach of three 1,024 × 1,024 levels against one pass that counts the set cells of
// every segment, timed in turns in one run:
//  - rooms: walls with doors, sealed rooms and pockets, rubble, two waypoints a segment
//    (limit 4 ×);
//  - noise: 45 % of the cells set at random, a waypoint a segment (limit 20 ×);
//  - serpentine: a corridor one cell wide winding across the whole level, a waypoint at
//    each end (limit 20 ×);
// and, in a process of its own for each, the memory the reach takes beyond the store while
// it works (limit 40 % of the store) and what it keeps (limit 10 %); and the map window while
// the window works out the reach of the rooms level on its thread: the time from each wheel
// event to the painted view (limit 50 ms). The same with the cells' classes the map's reach
// layer draws, and that layer's frames: a 1,024 × 1,024 view at every scale.
// Run with an exponent as the first argument for a smaller level.
#include "BenchSupport.h"
#include "MapCanvas.h"
#include "MapPicture.h"
#include "PeakMemory.h"
#include "Reach.h"
#include "ReachLevels.h"
#include "ReachWork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace ReachLevels;

using TMaker = std::unique_ptr<TMapStore> (*)(std::uint32_t);
struct TKind {
    const char *Name;
    TMaker Make;
    double Limit;
};
constexpr TKind Kinds[] = {
    {"rooms", Rooms, 4}, {"noise", Noise, 20}, {"serpentine", Serpentine, 20}};

/* The floor: one pass counting the set cells of every segment, as find and info count
 * them, with the processor's own count instruction. */
std::uint64_t CountSet(const TMapStore &store)
{
    std::uint64_t set = 0;
    for (std::uint32_t y = 0; y < store.SegmentCount; ++y)
        for (std::uint32_t x = 0; x < store.SegmentCount; ++x)
            set += SegmentSetCells(store.Segments[y][x]);
    return set;
}

/* In a process of its own: the peak beyond the store and what is kept, in % of the store.
 * which is KIND:EXPONENT, or KIND:EXPONENT:cells for the reach with its cells' classes. */
int Memory(const std::string &which)
{
    const std::size_t colon = which.find(':');
    const std::string kind = which.substr(0, colon);
    const std::uint32_t n = std::uint32_t(1) << std::atoi(which.c_str() + colon + 1);
    const bool cells = which.ends_with(":cells");
    for (const TKind &each : Kinds)
        if (each.Name == kind) {
            const std::unique_ptr<TMapStore> store = each.Make(n);
            const double storeKiB = double(StoreBytes(n)) / 1024;
            const long before = PeakKiB();
            const std::optional<TReach> reach = WorkOutReach(*store, {}, {}, cells);
            const long peak = PeakKiB() - before;
            const double kept = double(reach->Bytes()) / 1024;
            const bool within = peak <= 0.40 * storeKiB && kept <= 0.10 * storeKiB;
            std::printf("%s%s: peak beyond the store %.1f MiB (%.1f %% of the store, limit 40 %%), "
                        "kept %.1f MiB (%.2f %%, limit 10 %%): %s\n",
                        kind.c_str(), cells ? " with its cells" : "", peak / 1024.0,
                        100 * peak / storeKiB, kept / 1024, 100 * kept / storeKiB,
                        within ? "within" : "OVER");
            return within ? 0 : 1;
        }
    return 2;
}

/* The map window, every layer on, answering wheel events at every scale in turn while the
 * reach of store is worked out as the Reach window has it worked out; processing what else
 * the event loop holds (the progress, the work's end) between events. */
bool Responsive(int argc, char **argv, const TMapStore &store)
{
    QApplication app(argc, argv);
    TMapCanvas canvas;
    canvas.resize(1024, 1024);
    canvas.show();
    canvas.SetLevel(store);
    canvas.SetWaypoints(true);
    canvas.SetGrid(true);
    canvas.SetCurrent(store.SegmentCount / 2, store.SegmentCount / 2);
    TReachWork work;
    QElapsedTimer whole;
    whole.start();
    work.Start(store, {});
    std::vector<double> times;
    const QPoint at(400, 600);
    const std::int64_t middle = std::int64_t(store.SegmentCount) * 32;
    for (int round = 0; work.Working(); ++round) {
        const int e = Views::MapLargestExponent
            - round % (Views::MapLargestExponent - Views::MapSmallestExponent + 1);
        canvas.ShowAt(e, middle + 37, middle + 13);
        QElapsedTimer timer;
        timer.start();
        QWheelEvent event(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, round % 2 ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &event);
        canvas.repaint();
        canvas.Shown();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    const double reachMs = double(whole.nsecsElapsed()) / 1e6;
    std::sort(times.begin(), times.end());
    const double worst = times.empty() ? 0 : times.back();
    // A reload stops the work before it writes the store, on the window's thread: in the
    // middle of the level's first and largest region here.
    double stopMs = 0;
    for (const int after : {20, 200, 1000}) {
        work.Start(store, {});
        QThread::msleep(after);
        QElapsedTimer stop;
        stop.start();
        work.Stop();
        stopMs = std::max(stopMs, double(stop.nsecsElapsed()) / 1e6);
    }
    const bool within = worst <= 50 && stopMs <= 50 && !times.empty();
    std::printf("the map while the window works out the reach (%.0f ms): %zu wheel events at "
                "every scale, painted in %.2f ms at the median, %.2f ms at most; the work "
                "stopped, as a reload stops it, in %.2f ms at most (limit 50 ms): %s\n",
                reachMs, times.size(), times.empty() ? 0 : times[times.size() / 2], worst, stopMs,
                within ? "within" : "OVER");
    return within;
}

/* The reach layer alone over the segment map: a 1,024 × 1,024 view of the level's middle at
 * every scale, the best of five, against the same view without it. */
void LayerFrames(const char *kind, const TMapStore &store, const TReach &reach)
{
    Views::TMapCounts counts;
    counts.Build(store);
    TPicture picture(1024, 1024);
    Views::TMapLayers with;
    with.Reach = &reach;
    std::string line;
    double worst = 0;
    const std::int64_t middle = std::int64_t(store.SegmentCount) * 32;
    for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponentFor(store.SegmentCount);
         --e) {
        const Views::TMapView view =
            Views::MapViewAt(store.SegmentCount, e, middle + 37, middle + 13, 1024, 1024);
        double best[2] = {1e9, 1e9};
        for (int round = 0; round < 5; ++round)
            for (int layer = 0; layer < 2; ++layer) {
                const TSample sample = Timed([&] {
                    Views::DrawMap(picture.Pixels(), store, &counts, view,
                                   layer ? with : Views::TMapLayers{});
                });
                best[layer] = std::min(best[layer], sample.Ms);
            }
        worst = std::max(worst, best[1]);
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.2f (%.2f)", line.empty() ? "" : ", ",
                      Views::MapScaleText(e).c_str(), best[1], best[0]);
        line += part;
    }
    std::printf("%s: the reach layer's frames, ms at each scale (without it): %s; at most "
                "%.2f ms\n",
                kind, line.c_str(), worst);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return Memory(argv[2]);
    const int exponent = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::uint32_t n = std::uint32_t(1) << exponent;
    bool within = true;
    for (const TKind &kind : Kinds) {
        const std::unique_ptr<TMapStore> store = kind.Make(n);
        std::optional<TReach> reach, other, withCells;
        std::uint64_t set = 0;
        const std::vector<TSample> sides =
            InTurns(3,
                    {[&] { set = CountSet(*store); }, [&] { reach = WorkOutReach(*store, {}); },
                     [&] {
                         other = WorkOutReach(*store, {false, true});
                     },
                     [&] { withCells = WorkOutReach(*store, {}, {}, true); }});
        const double ratio = sides[1].Ms / sides[0].Ms, diagonal = sides[2].Ms / sides[0].Ms;
        std::printf("%s, %u x %u: the set cells counted %.1f ms; the reach %.1f ms (%.2f x, "
                    "limit %.0f x: %s), with diagonal moves %.1f ms (%.2f x); %s waypoints, "
                    "%s apart, %s blocked, %s unreached cells\n",
                    kind.Name, n, n, sides[0].Ms, sides[1].Ms, ratio, kind.Limit,
                    ratio <= kind.Limit ? "within" : "OVER", sides[2].Ms, diagonal,
                    std::to_string(reach->Waypoints).c_str(), std::to_string(reach->Apart).c_str(),
                    std::to_string(reach->Blocked).c_str(),
                    std::to_string(reach->UnreachedCells).c_str());
        std::printf("%s: with the cells' classes for the map %.1f ms (%.2f x)\n", kind.Name,
                    sides[3].Ms, sides[3].Ms / sides[0].Ms);
        if (withCells)
            LayerFrames(kind.Name, *store, *withCells);
        std::fflush(stdout);
        within = within && ratio <= kind.Limit && set != ~std::uint64_t(0);
    }
    for (const TKind &kind : Kinds)
        for (const char *cells : {"", ":cells"})
            within = SpawnSelf("--memory",
                               std::string(kind.Name) + ":" + std::to_string(exponent) + cells)
                && within;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    within = Responsive(argc, argv, *Rooms(n)) && within;
    return within ? 0 : 1;
}
