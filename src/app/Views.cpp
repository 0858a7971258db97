#include "Views.h"

#include "Image.h"

#include <algorithm>

namespace Views {

namespace {

/*
 * Cells on a pitch of four pixels: cell (r, c) is the 3 × 3 block from column 4c and from
 * row side − 2 − 4r, row 0 at the bottom. Rows 0, 4, 8 … and columns 3, 7, 11 … are the
 * purple lines between blocks. The views are one pixel short of 4 × cells, so the bottom
 * row of cells shows only two of its pixel rows and the last column of cells has no line.
 * Every pixel is written once, row by row.
 */
template <class CellColour>
void DrawCellBlocks(QImage &image, int cells, CellColour colourOf)
{
    const int side = 4 * cells - 1;
    QRgb rowColours[64];
    for (int py = 0; py < side; ++py) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(py));
        if (py % 4 == 0) {
            std::fill(line, line + side, Purple);
            continue;
        }
        const int r = (side - py) / 4;
        if (py % 4 == 1) // the first pixel row of this row of blocks
            for (int c = 0; c < cells; ++c)
                rowColours[c] = colourOf(r, c);
        for (int c = 0; c < cells; ++c) {
            QRgb *block = line + 4 * c;
            block[0] = block[1] = block[2] = rowColours[c];
            if (c + 1 < cells)
                block[3] = Purple;
        }
    }
}

} // namespace

void DrawTile(QImage &image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    const TSegmentBits &bits = store.Segments[y][x];
    for (int r = 0; r < 64; ++r) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(63 - r));
        for (int byte = 0; byte < 8; ++byte) {
            const unsigned value = bits[8 * r + byte];
            for (int bit = 0; bit < 8; ++bit)
                line[8 * byte + bit] = (value >> bit) & 1u ? White : Black;
        }
    }
}

void DrawRedTile(QImage &image)
{
    FillImageRect(image, 0, 0, 64, 64, Red);
}

void DrawZoom(QImage &image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t n = store.SegmentCount;
    if (x >= n || y >= n) {
        FillImageRect(image, 0, 0, 256, 256, Purple);
        return;
    }
    const TSegmentBits &bits = store.Segments[y][x];
    DrawCellBlocks(image, 64, [&](int r, int c) { return SegmentBit(bits, r, c) ? White : Black; });

    static const QRgb markerColours[4] = {Red, Lime, Blue, Yellow};
    const TWaypointRecord &rec = store.WaypointSegments[y][x];
    for (int k = 0; k < 4; ++k) {
        const int column = rec.WP[k].Column & 63;
        const int row = rec.WP[k].Row & 63;
        if (column == 0 && row == 0)
            continue; // absent: cell (0, 0) cannot hold a waypoint
        FillImageRect(image, 4 * column, 253 - 4 * row, 4 * column + 3, 256 - 4 * row,
                      markerColours[k]);
    }
}

void DrawInfo(QImage &image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    static const QRgb valueColours[4] = {Red, Lime, Blue, White};
    const TInfoCells &cells = store.InfoSegments[y][x];
    DrawCellBlocks(image, 32, [&](int r, int c) { return valueColours[cells[32 * r + c] & 3u]; });
}

} // namespace Views
