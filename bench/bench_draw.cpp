// Drawing all thirteen views of one position, against the floor: writing the same number
// of pixel bytes with memset. Measured in the middle of a level, where every view shows a
// segment, and in its top-right corner, where five tiles are red and two zoom views empty.
#include "BenchSupport.h"
#include "FixtureWriter.h"
#include "Image.h"
#include "Views.h"

#include <QImage>

#include <cstring>
#include <vector>

namespace {

struct TViews {
    std::vector<QImage> Tiles; // in the order of Views::TileOffsets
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

/* A 4 × 4 level, drawn at (x, y): at (1, 1) every view has a segment to show. */
void BM_Draw(benchmark::State &state, std::uint32_t x, std::uint32_t y)
{
    const TMapStore store = StoreOf(MixedLevel(2, 6));
    TViews views;
    Views::TPositionImages images{{},
                                  PixelsOf(views.Zoom),
                                  PixelsOf(views.ZoomUp),
                                  PixelsOf(views.ZoomRight),
                                  PixelsOf(views.Info)};
    for (std::size_t i = 0; i < images.Tiles.size(); ++i)
        images.Tiles[i] = PixelsOf(views.Tiles[i]);
    for (auto _ : state) {
        Views::DrawPosition(images, store, x, y);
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
