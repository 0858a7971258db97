/*
 * Draws the whole level through DrawMap as one square picture, and marks changed segments on such
 * a picture afterwards. The marking works out the segment side for itself, and that side must
 * agree with the scale the drawing took, so the two have to change together.
 */
#include "OverviewPicture.h"

#include "MapPicture.h"
#include "Views.h"

#include <algorithm>

namespace Views {

int OverviewSegmentSide(std::uint32_t count)
{
    // 8 segments give 64 pixels each; 1,024 are capped at 512 before the division and give 1.
    return count == 0
        ? OverviewFullSide
        : std::max(1, OverviewFullSide / int(std::min<std::uint32_t>(count, OverviewFullSide)));
}

TPicture OverviewPicture(const TMapStore &store)
{
    const std::uint32_t n = store.SegmentCount;
    if (n == 0 || store.Segments.Rows() != n || store.WaypointSegments.Rows() != n
        || store.InfoSegments.Rows() != n)
        return {};
    // The map at its opening view: the whole level, its centre at the picture's.
    const int e = OverviewExponent(n);
    const int side = int(MapSide(n, e));
    TPicture picture(side, side);
    if (!picture.Empty())
        DrawMap(picture.Pixels(), store, nullptr,
                MapViewAt(n, e, std::int64_t(n) * 32, std::int64_t(n) * 32, side, side), {});
    return picture;
}

void MarkChangedSegments(TPixels picture, std::uint32_t count,
                         const std::vector<TSegmentPos> &segments)
{
    const int k = OverviewSegmentSide(count);
    if (!picture.Data || picture.Width != int(count) * k || picture.Height != int(count) * k)
        return;
    for (const TSegmentPos at : segments) {
        // A position outside the level is skipped, as its square would lie outside the pixels.
        if (at.X >= count || at.Y >= count)
            continue;
        const int left = int(at.X) * k, top = int(count - 1 - at.Y) * k;
        for (int py = top; py < top + k; ++py) {
            TPixel *line = picture.Row(py);
            // The top and bottom lines are filled right across, the lines between only at their
            // two ends.
            if (k < 4 || py == top || py == top + k - 1) {
                std::fill_n(line + left, k, Magenta);
            } else {
                line[left] = Magenta;
                line[left + k - 1] = Magenta;
            }
        }
    }
}

} // namespace Views
