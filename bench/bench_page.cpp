// The native side of the page's benchmark (tests/web/bench.mjs): writes the 256 × 256
// benchmark level into DIR, then times loading it and drawing one position as the page
// does, and prints the medians as one JSON line for the page's figures to be set against.
#include "BenchLevel.h"
#include "BenchSupport.h"
#include "Level.h"
#include "Texts.h"
#include "Views.h"

#include <array>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_page DIR\n");
        return 2;
    }
    const TLevelPaths paths = WriteBenchLevel(argv[1], 8);

    auto load = [&] {
        TMapStore store;
        LoadLevel(store, paths);
        benchmark::DoNotOptimize(store.InfoSegments[0][0][1023]);
    };
    const TSample loaded = InTurns(9, {load})[0];

    // One position's thirteen pictures and twelve texts, in the sizes of the views.
    TMapStore store;
    LoadLevel(store, paths);
    std::array<TPicture, 13> pictures;
    Views::TPositionImages images{};
    for (std::size_t i = 0; i < 9; ++i)
        images.Tiles[i] = (pictures[i] = TPicture(Views::TileSide, Views::TileSide)).Pixels();
    images.Zoom = (pictures[9] = TPicture(Views::ZoomSide, Views::ZoomSide)).Pixels();
    images.ZoomUp = (pictures[10] = TPicture(Views::ZoomSide, Views::ZoomSide)).Pixels();
    images.ZoomRight = (pictures[11] = TPicture(Views::ZoomSide, Views::ZoomSide)).Pixels();
    images.Info = (pictures[12] = TPicture(Views::InfoSide, Views::InfoSide)).Pixels();
    constexpr int draws = 200;
    auto draw = [&] {
        for (int i = 0; i < draws; ++i) {
            Views::DrawPosition(images, store, 128, 128);
            benchmark::DoNotOptimize(Texts::PanelTexts(store.WaypointSegments[128][128]));
            benchmark::ClobberMemory();
        }
    };
    const TSample drawn = InTurns(9, {draw})[0];
    std::printf("{\"load_ms\":%.3f,\"draw_ms\":%.5f}\n", loaded.Ms, drawn.Ms / draws);
    return 0;
}
