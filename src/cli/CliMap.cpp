/*
 * Draws a view of a level's map into a PNG and returns the command's exit status. What only a
 * loaded level can settle, the smallest scale and whether the outlined segment exists, is checked
 * first; then the layers asked for are worked out, and last the picture is drawn from inside the
 * PNG writer's request for a row. The layers hold pointers to locals of RenderMap, so those must
 * live until the writing is over.
 */
#include "Cli.h"

#include "ChangeBase.h"
#include "Compare.h"
#include "Console.h"
#include "MapPicture.h"
#include "OutputFile.h"
#include "PngPicture.h"
#include "Query.h"
#include "Reach.h"

#include <algorithm>
#include <new>

namespace {

/* Pixels drawn at a time: the view goes to the file a strip at a time, so that a view of
 * 16,384 pixels a side takes megabytes, not a gigabyte. */
constexpr std::int64_t StripPixels = std::int64_t(1) << 20;

} // namespace

int RenderMap(const TCliRequest &request, const TMapStore &store, const TMapStore *base,
              std::FILE *err)
{
    const std::uint32_t n = store.SegmentCount;
    const int smallest = Views::MapSmallestExponentFor(n);
    const int e =
        request.Exponent.value_or(Views::FittingExponent(n, request.Width, request.Height));
    if (e < smallest) {
        Print(err,
              QStringLiteral("corvane-cli: the whole level of %1 is one pixel at scale %2; "
                             "--scale takes nothing smaller.\n")
                  .arg(QString::fromStdString(LevelSizeText(n)),
                       QString::fromStdString(Views::MapScaleText(smallest))));
        return CliUsage;
    }
    Views::TMapLayers layers;
    layers.Info = request.InfoLayer;
    layers.Waypoints = request.WaypointLayer;
    layers.Grid = request.Grid;
    if (request.X && !request.Plain) {
        const TSegmentPos at{*request.X, *request.Y};
        if (!InsideLevel(at, n)) {
            Print(err,
                  QStringLiteral("corvane-cli: %1.\n")
                      .arg(QString::fromStdString(OutsideLevelText(at, n))));
            return CliUsage;
        }
        layers.Current = at;
    }
    TChangeBase changeBase;
    TComparison comparison;
    // Only the segments that differ have their base data kept, read by row first, then column.
    // With Plain the comparison is not made at all.
    if (base && !request.Plain) {
        changeBase.Reset(n);
        comparison = CompareLevels(*base, store);
        for (const TSegmentChange &change : comparison.Changes) {
            const TSegmentPos at = change.At;
            changeBase.Keep(at,
                            {base->Segments[at.Y][at.X], base->WaypointSegments[at.Y][at.X],
                             base->InfoSegments[at.Y][at.X]});
        }
        layers.Base = &changeBase;
        layers.Changed = &comparison.Changes;
    }
    std::vector<TSegmentPos> found;
    if (!request.Query.empty() && !request.Plain) {
        const std::vector<std::uint8_t> changed =
            base ? ChangedFlags(n, comparison.Changes) : std::vector<std::uint8_t>();
        found =
            FindSegments(store, TQuery(request.Query), changed.empty() ? nullptr : changed.data());
        layers.Found = &found;
    }
    std::optional<TReach> reach;
    if (request.ReachLayer) {
        try {
            reach = WorkOutReach(store, request.Walking, {}, true);
        } catch (const std::bad_alloc &) {
            Print(err,
                  QStringLiteral("corvane-cli: not enough memory to work out the reach of "
                                 "a level of %1 × %1 segments.\n")
                      .arg(n));
            return CliFailed;
        }
        layers.Reach = &*reach;
    }
    // From 8 cells a pixel on, counting ahead is cheaper than reading every cell per pixel.
    Views::TMapCounts counts;
    // The exponent is that of the pixels a cell, so -3 is 1/8. At larger scales the counts go to
    // DrawMap unbuilt.
    if (e <= -3)
        counts.Build(store);

    // A segment is 64 cells a side, so the middle of n of them is n × 32: 64 segments give 2048.
    // Widening n before the product keeps it from wrapping at 32 bits.
    const auto [x, y] = request.Centre.value_or(
        std::pair<std::int64_t, std::int64_t>{std::int64_t(n) * 32, std::int64_t(n) * 32});
    const Views::TMapView view = Views::MapViewAt(n, e, x, y, request.Width, request.Height);
    // A width of 16,384 gives strips of 64 rows; 1024 by 768 would allow 1024 rows and is clamped
    // to 768, a single strip.
    const int stripRows = int(std::clamp<std::int64_t>(StripPixels / view.Width, 1, view.Height));
    TPicture strip(view.Width, stripRows);
    if (strip.Empty()) {
        Print(err, QStringLiteral("corvane-cli: not enough memory to draw the map.\n"));
        return CliFailed;
    }
    try {
        const std::string path = SystemPath(request.Output);
        TOutputFile file(path, RenderInputs(request));
        WritePicture(file, path, std::uint32_t(view.Width), std::uint32_t(view.Height), 8,
                     PNG_COLOR_TYPE_RGB, nullptr, 0, [&](std::uint32_t py, std::uint8_t *row) {
                         // The strip is redrawn only at a multiple of its height, so the rows must
                         // be asked for in order from 0: with 64 rows a strip, row 130 is row 2 of
                         // the strip drawn at 128.
                         const int inStrip = int(py % std::uint32_t(stripRows));
                         if (inStrip == 0) {
                             Views::TMapView part = view;
                             part.Top += py;
                             // The last strip may be shorter: of 1000 rows in strips of 64, the
                             // one at 960 has 40.
                             part.Height = std::min(stripRows, view.Height - int(py));
                             TPixels pixels = strip.Pixels();
                             pixels.Height = part.Height;
                             Views::DrawMap(pixels, store, &counts, part, layers);
                         }
                         RgbBytes(strip.Pixels().Row(inStrip), view.Width, row);
                     });
        // An EOutputError thrown while rows are written skips the commit and ends in CliFailed.
        file.Commit();
    } catch (const EOutputError &e) {
        Print(err, QStringLiteral("corvane-cli: %1\n").arg(PathFromSystem(e.what())));
        return CliFailed;
    }
    return CliOk;
}
