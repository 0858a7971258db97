#include "Views.h"

#include "Image.h"

#include <algorithm>
#include <cstring>

namespace Views {

namespace {

/* Pixels of one byte of segment bits: eight cells, bit 0 first, one pixel each. */
struct TTileTable {
    QRgb Pixels[256][8];
    constexpr TTileTable() : Pixels()
    {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned bit = 0; bit < 8; ++bit)
                Pixels[b][bit] = (b >> bit) & 1u ? White : Black;
    }
};

/* The same eight cells in a zoom view: three pixels of the cell's colour, then the line. */
struct TZoomTable {
    QRgb Pixels[256][32];
    constexpr TZoomTable() : Pixels()
    {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned bit = 0; bit < 8; ++bit) {
                const QRgb colour = (b >> bit) & 1u ? White : Black;
                Pixels[b][4 * bit] = Pixels[b][4 * bit + 1] = Pixels[b][4 * bit + 2] = colour;
                Pixels[b][4 * bit + 3] = Purple;
            }
    }
};

/* A purple pixel row to copy from: copying is several times faster than a fill loop. */
struct TLineRow {
    QRgb Pixels[256];
    constexpr TLineRow() : Pixels()
    {
        for (QRgb &p : Pixels)
            p = Purple;
    }
};

constexpr TTileTable TileTable;
constexpr TZoomTable ZoomTable;
constexpr TLineRow LineRow;

/*
 * Cells on a pitch of four pixels: cell (r, c) is the 3 × 3 block from column 4c and from
 * row side − 2 − 4r, row 0 at the bottom; the purple lines between blocks are the rows
 * above each row of blocks and the columns right of each block. The views are one pixel
 * short of 4 × cells, so the bottom row of cells shows only two of its pixel rows and the
 * last column of cells has no line. fillRow(r, row) writes the side pixels of cell row r,
 * lines included, into the row's first pixel row; the others are copies of it.
 */
template <class FillRow>
void DrawCellBlocks(QImage &image, int cells, FillRow fillRow)
{
    const int side = 4 * cells - 1;
    const std::size_t rowBytes = std::size_t(side) * sizeof(QRgb);
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    auto pixelRow = [&](int py) { return reinterpret_cast<QRgb *>(bits + py * stride); };
    for (int r = 0; r < cells; ++r) {
        const int top = side - 2 - 4 * r;
        QRgb *const first = pixelRow(top);
        fillRow(r, first);
        for (int py = top + 1; py <= top + 2 && py < side; ++py)
            std::memcpy(pixelRow(py), first, rowBytes);
        std::memcpy(pixelRow(top - 1), LineRow.Pixels, rowBytes);
    }
}

} // namespace

void DrawTile(QImage &image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    const TSegmentBits &bits = store.Segments[y][x];
    uchar *const pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int r = 0; r < 64; ++r) {
        QRgb *line = reinterpret_cast<QRgb *>(pixels + (63 - r) * stride);
        for (int byte = 0; byte < 8; ++byte)
            std::memcpy(line + 8 * byte, TileTable.Pixels[bits[8 * r + byte]], 8 * sizeof(QRgb));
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
    DrawCellBlocks(image, 64, [&](int r, QRgb *row) {
        for (int byte = 0; byte < 7; ++byte)
            std::memcpy(row + 32 * byte, ZoomTable.Pixels[bits[8 * r + byte]], 32 * sizeof(QRgb));
        // The last cell has no line after it: the view ends there.
        std::memcpy(row + 224, ZoomTable.Pixels[bits[8 * r + 7]], 31 * sizeof(QRgb));
    });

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
    DrawCellBlocks(image, 32, [&](int r, QRgb *row) {
        for (int c = 0; c < 32; ++c) {
            QRgb *block = row + 4 * c;
            block[0] = block[1] = block[2] = valueColours[cells[32 * r + c] & 3u];
            if (c < 31) // the last cell has no line after it: the view ends there
                block[3] = Purple;
        }
    });
}

} // namespace Views
