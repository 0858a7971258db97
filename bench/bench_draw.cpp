// Drawing all thirteen views of one position, against the floor: writing the same number
// of pixel bytes with memset.
#include "BenchSupport.h"
#include "FixtureWriter.h"
#include "Views.h"

#include <QImage>

#include <cstring>
#include <vector>

namespace {

struct TViews {
    std::vector<QImage> Tiles; // eight neighbours, then the current segment
    QImage Zoom, ZoomUp, ZoomRight, Info;

    TViews()
        : Tiles(9, QImage(64, 64, QImage::Format_RGB32)),
          Zoom(255, 255, QImage::Format_RGB32), ZoomUp(255, 255, QImage::Format_RGB32),
          ZoomRight(255, 255, QImage::Format_RGB32), Info(127, 127, QImage::Format_RGB32)
    {
        for (QImage &tile : Tiles)
            tile.detach(); // one buffer each, as the window's images have
    }

    std::vector<QImage *> All()
    {
        std::vector<QImage *> all;
        for (QImage &tile : Tiles)
            all.push_back(&tile);
        for (QImage *image : {&Zoom, &ZoomUp, &ZoomRight, &Info})
            all.push_back(image);
        return all;
    }
};

/* A 3 × 3 level seen from its middle: every view has a segment to draw. */
TMapStore MiddleOfALevel()
{
    TMapStore store;
    store.SegmentCount = 3;
    store.Segments.Resize(3);
    store.WaypointSegments.Resize(3);
    store.InfoSegments.Resize(3);
    const TLevel big = MixedLevel(2, 6); // 16 segments; nine of them are used
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            store.Segments[y][x] = big.Segments[y * 4 + x];
            store.WaypointSegments[y][x] = big.Waypoints[y * 4 + x];
            store.InfoSegments[y][x] = big.Info[y * 4 + x];
        }
    return store;
}

void BM_DrawPosition(benchmark::State &state)
{
    const TMapStore store = MiddleOfALevel();
    TViews views;
    const int dx[] = {-1, -1, -1, 0, 1, 1, 1, 0, 0}, dy[] = {-1, 0, 1, 1, 1, 0, -1, -1, 0};
    for (auto _ : state) {
        for (int i = 0; i < 9; ++i)
            Views::DrawTile(views.Tiles[i], store, 1 + dx[i], 1 + dy[i]);
        Views::DrawZoom(views.Zoom, store, 1, 1);
        Views::DrawZoom(views.ZoomUp, store, 1, 2);
        Views::DrawZoom(views.ZoomRight, store, 2, 1);
        Views::DrawInfo(views.Info, store, 1, 1);
        benchmark::ClobberMemory();
    }
}

void BM_MemsetFloor(benchmark::State &state)
{
    TViews views;
    const std::vector<QImage *> all = views.All();
    std::size_t bytes = 0;
    for (QImage *image : all)
        bytes += image->sizeInBytes();
    state.counters["bytes"] = double(bytes);
    int value = 0;
    for (auto _ : state) {
        for (QImage *image : all)
            std::memset(image->bits(), ++value & 0xFF, image->sizeInBytes());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MemsetFloor)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawPosition)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.Verdict("BM_DrawPosition", "BM_MemsetFloor", 3.0) ? 0 : 1;
}
