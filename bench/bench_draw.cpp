// Drawing all thirteen views of one position, against the floor: writing the same number
// of pixel bytes with memset. Measured in the middle of a level, where every view shows a
// segment, and in its top-right corner, where five tiles are red and two zoom views empty.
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
        : Tiles(9, QImage(64, 64, QImage::Format_RGB32)), Zoom(255, 255, QImage::Format_RGB32),
          ZoomUp(255, 255, QImage::Format_RGB32), ZoomRight(255, 255, QImage::Format_RGB32),
          Info(127, 127, QImage::Format_RGB32)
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

/* The thirteen views of (x, y), as the window draws them. */
void DrawPosition(TViews &views, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t n = store.SegmentCount;
    const int dx[] = {-1, -1, -1, 0, 1, 1, 1, 0, 0}, dy[] = {-1, 0, 1, 1, 1, 0, -1, -1, 0};
    for (int i = 0; i < 9; ++i) {
        const std::uint32_t tx = x + std::uint32_t(dx[i]), ty = y + std::uint32_t(dy[i]);
        if (tx < n && ty < n)
            Views::DrawTile(views.Tiles[i], store, tx, ty);
        else
            Views::DrawRedTile(views.Tiles[i]);
    }
    Views::DrawZoom(views.Zoom, store, x, y);
    Views::DrawZoom(views.ZoomUp, store, x, y + 1);
    Views::DrawZoom(views.ZoomRight, store, x + 1, y);
    Views::DrawInfo(views.Info, store, x, y);
}

/* A 4 × 4 level, drawn at (x, y): at (1, 1) every view has a segment to show. */
void BM_Draw(benchmark::State &state, std::uint32_t x, std::uint32_t y)
{
    const TMapStore store = StoreOf(MixedLevel(2, 6));
    TViews views;
    for (auto _ : state) {
        DrawPosition(views, store, x, y);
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

BENCHMARK(BM_MemsetFloor)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Draw, middle, 1, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Draw, corner, 3, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool middle = reporter.Verdict("BM_Draw/middle", "BM_MemsetFloor", 2.0);
    const bool edge = reporter.Verdict("BM_Draw/corner", "BM_MemsetFloor", 2.0);
    return middle && edge ? 0 : 1;
}
