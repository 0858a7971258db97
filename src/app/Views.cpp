#include "Views.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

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

/* A pixel row of one colour to copy from: copying is several times faster than a fill loop. */
struct TColourRow {
    QRgb Pixels[ZoomSide + 1];
    constexpr explicit TColourRow(QRgb colour) : Pixels()
    {
        for (QRgb &p : Pixels)
            p = colour;
    }
};

constexpr TTileTable TileTable;
constexpr TZoomTable ZoomTable;
constexpr TColourRow LineRow(Purple);
constexpr TColourRow RedRow(Red);

QRgb *PixelRow(QImage &image, int py)
{
    return reinterpret_cast<QRgb *>(image.bits() + py * image.bytesPerLine());
}

/* What a view draws into must be its own size: the drawing writes whole rows unchecked. */
void Require(const QImage &image, int side, const char *view)
{
    if (image.width() != side || image.height() != side || image.depth() != 32)
        throw std::invalid_argument(std::string(view) + ": the image is "
                                    + std::to_string(image.width()) + " \u00d7 "
                                    + std::to_string(image.height()) + " at "
                                    + std::to_string(image.depth()) + " bits, not "
                                    + std::to_string(side) + " \u00d7 " + std::to_string(side)
                                    + " at 32");
}

/* The whole image in one colour, a row at a time from a row of that colour. */
void FillImage(QImage &image, const TColourRow &row)
{
    const std::size_t bytes = std::size_t(image.width()) * sizeof(QRgb);
    for (int py = 0; py < image.height(); ++py)
        std::memcpy(PixelRow(image, py), row.Pixels, bytes);
}

/* Cell block (r, c) of a zoom view, as the markers need it: 3 × 3 pixels, clipped below. */
void FillCellBlock(QImage &image, int r, int c, QRgb colour)
{
    const int top = ZoomSide - 2 - CellPitch * r;
    for (int py = top; py < top + 3 && py < ZoomSide; ++py)
        std::fill_n(PixelRow(image, py) + CellPitch * c, 3, colour);
}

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
    const int side = cells * CellPitch - 1;
    const std::size_t rowBytes = std::size_t(side) * sizeof(QRgb);
    for (int r = 0; r < cells; ++r) {
        const int top = side - 2 - CellPitch * r;
        QRgb *const first = PixelRow(image, top);
        fillRow(r, first);
        for (int py = top + 1; py <= top + 2 && py < side; ++py)
            std::memcpy(PixelRow(image, py), first, rowBytes);
        std::memcpy(PixelRow(image, top - 1), LineRow.Pixels, rowBytes);
    }
}

} // namespace

void DrawTile(QImage &image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    Require(image, TileSide, "DrawTile");
    const TSegmentBits &bits = store.Segments[y][x];
    for (int r = 0; r < TileSide; ++r) {
        QRgb *line = PixelRow(image, TileSide - 1 - r);
        for (int byte = 0; byte < 8; ++byte)
            std::memcpy(line + 8 * byte, TileTable.Pixels[bits[8 * r + byte]], 8 * sizeof(QRgb));
    }
}

void DrawRedTile(QImage &image)
{
    Require(image, TileSide, "DrawRedTile");
    FillImage(image, RedRow);
}

void DrawZoom(QImage &image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    Require(image, ZoomSide, "DrawZoom");
    const std::uint32_t n = store.SegmentCount;
    if (x >= n || y >= n) {
        FillImage(image, LineRow);
        return;
    }
    const TSegmentBits &bits = store.Segments[y][x];
    DrawCellBlocks(image, ZoomCells, [&](int r, QRgb *row) {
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
        FillCellBlock(image, row, column, markerColours[k]);
    }
}

void DrawInfo(QImage &image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    Require(image, InfoSide, "DrawInfo");
    static const QRgb valueColours[4] = {Red, Lime, Blue, White};
    const TInfoCells &cells = store.InfoSegments[y][x];
    DrawCellBlocks(image, InfoCells, [&](int r, QRgb *row) {
        for (int c = 0; c < InfoCells; ++c) {
            QRgb *block = row + CellPitch * c;
            block[0] = block[1] = block[2] = valueColours[cells[InfoCells * r + c] & 3u];
            if (c < InfoCells - 1) // the last cell has no line after it: the view ends there
                block[3] = Purple;
        }
    });
}

} // namespace Views
