#include "Views.h"

#include "TileTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Views {

namespace {

/* One cell of a zoom or info view across: three pixels of its colour, then the line. */
struct alignas(16) TBlock {
    TPixel Pixels[CellPitch];
    constexpr explicit TBlock(TPixel colour) : Pixels{colour, colour, colour, Purple} {}
};

constexpr TBlock BitBlocks[2] = {TBlock(Black), TBlock(White)};
constexpr TBlock ValueBlocks[4] = {TBlock(Red), TBlock(Lime), TBlock(Blue), TBlock(White)};

/* A pixel row of one colour to copy from: copying is several times faster than a fill loop. */
struct TColourRow {
    TPixel Pixels[ZoomSide + 1];
    constexpr explicit TColourRow(TPixel colour) : Pixels()
    {
        for (TPixel &p : Pixels)
            p = colour;
    }
};

constexpr TColourRow LineRow(Purple);
constexpr TColourRow RedRow(Red);

/* Rows of pixels by index. */
class TRows {
public:
    explicit TRows(TPixels image) : Image(image) {}
    TPixel *operator[](int py) const { return Image.Row(py); }

private:
    TPixels Image;
};

/* What a view draws into must be its own size: the drawing writes whole rows unchecked. */
void Require(TPixels image, int side, const char *view)
{
    if (!image.Data || image.Width != side || image.Height != side || image.Stride < side)
        throw std::invalid_argument(std::string(view) + ": the pixels are "
                                    + std::to_string(image.Width) + " \u00d7 "
                                    + std::to_string(image.Height) + ", not " + std::to_string(side)
                                    + " \u00d7 " + std::to_string(side));
}

/* The whole image in one colour, a row at a time from a row of that colour. */
void FillImage(TPixels image, const TColourRow &row)
{
    const std::size_t bytes = std::size_t(image.Width) * sizeof(TPixel);
    const TRows rows(image);
    for (int py = 0; py < image.Height; ++py)
        std::memcpy(rows[py], row.Pixels, bytes);
}

/* Cell block (r, c) of a zoom or info view: 3 × 3 pixels, clipped below. */
void FillCellBlock(TPixels image, int side, int r, int c, TPixel colour)
{
    const int top = side - 2 - CellPitch * r;
    const TRows rows(image);
    for (int py = top; py < top + 3 && py < side; ++py)
        std::fill_n(rows[py] + CellPitch * c, 3, colour);
}

/* The waypoint markers of a zoom view, over its cells. */
void DrawMarkers(TPixels image, const TWaypointRecord &rec)
{
    static const TPixel markerColours[4] = {Red, Lime, Blue, Yellow};
    for (int k = 0; k < 4; ++k)
        if (rec.WP[k].Present())
            FillCellBlock(image, ZoomSide, rec.WP[k].CellRow(), rec.WP[k].CellColumn(),
                          markerColours[k]);
}

/* Calls changed(r, c, set) for every cell of bits that differs from was. */
template <class Changed>
void ForChangedCells(const TSegmentBits &was, const TSegmentBits &bits, Changed changed)
{
    for (int r = 0; r < ZoomCells; ++r)
        for (int byte = 0; byte < 8; ++byte) {
            const unsigned differ = unsigned(was[8 * r + byte] ^ bits[8 * r + byte]);
            for (int bit = 0; differ >> bit; ++bit)
                if ((differ >> bit) & 1u)
                    changed(r, 8 * byte + bit, ((bits[8 * r + byte] >> bit) & 1u) != 0);
        }
}

/*
 * Cells on a pitch of four pixels: cell (r, c) is the 3 × 3 block from column 4c and from
 * row side − 2 − 4r, row 0 at the bottom; the purple lines between blocks are the rows
 * above each row of blocks and the columns right of each block. The views are one pixel
 * short of 4 × cells, so the bottom row of cells shows only two of its pixel rows and the
 * last column of cells has no line. blockOf(r, c) gives the cell's block, which goes
 * straight to its rows, sixteen bytes a store, with nothing read back.
 */
template <class BlockOf>
void DrawCellBlocks(TPixels image, int cells, BlockOf blockOf)
{
    const int side = cells * CellPitch - 1;
    // The bottom row of cells has only two pixel rows in the view; its third goes here.
    TPixel beyond[ZoomSide + 1];
    const TRows pixels(image);
    for (int r = 0; r < cells; ++r) {
        const int top = side - 2 - CellPitch * r;
        TPixel *const first = pixels[top];
        TPixel *const second = pixels[top + 1];
        TPixel *const third = top + 2 < side ? pixels[top + 2] : beyond;
        auto put = [&](int c, const TBlock &block, std::size_t bytes) {
            std::memcpy(first + CellPitch * c, block.Pixels, bytes);
            std::memcpy(second + CellPitch * c, block.Pixels, bytes);
            std::memcpy(third + CellPitch * c, block.Pixels, bytes);
        };
        for (int c = 0; c < cells - 1; ++c)
            put(c, blockOf(r, c), sizeof(TBlock::Pixels));
        // The last cell has no line after it: the view ends there.
        put(cells - 1, blockOf(r, cells - 1), 3 * sizeof(TPixel));
        std::memcpy(pixels[top - 1], LineRow.Pixels, std::size_t(side) * sizeof(TPixel));
    }
}

} // namespace

namespace {

/* One segment's records, wherever they are held: the store, or a base. */
struct TRecordsRef {
    const TSegmentBits &Bits;
    const TWaypointRecord &Record;
    const TInfoCells &Info;
};

TRecordsRef RecordsIn(const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    return {store.Segments[y][x], store.WaypointSegments[y][x], store.InfoSegments[y][x]};
}

void TileOf(TPixels image, const TSegmentBits &bits)
{
    Require(image, TileSide, "DrawTile");
    const TRows rows(image);
    for (int r = 0; r < TileSide; ++r) {
        TPixel *line = rows[TileSide - 1 - r];
        for (int byte = 0; byte < 8; ++byte)
            std::memcpy(line + 8 * byte, TileTable.Pixels[bits[8 * r + byte]], 8 * sizeof(TPixel));
    }
}

void ZoomOf(TPixels image, const TSegmentBits &bits, const TWaypointRecord &record)
{
    DrawCellBlocks(image, ZoomCells, [&](int r, int c) -> const TBlock & {
        return BitBlocks[(bits[8 * r + c / 8] >> (c % 8)) & 1u];
    });
    DrawMarkers(image, record);
}

void InfoOf(TPixels image, const TInfoCells &cells)
{
    Require(image, InfoSide, "DrawInfo");
    DrawCellBlocks(image, InfoCells, [&](int r, int c) -> const TBlock & {
        return ValueBlocks[cells[InfoCells * r + c] & 3u];
    });
}

/* A zoom view's pictures and the segment it shows from (x, y), past an edge wrapped round. */
struct TZoom {
    TPixels Image;
    std::uint32_t X, Y;
};

std::array<TZoom, 3> ZoomsOf(const TPositionImages &images, std::uint32_t x, std::uint32_t y)
{
    const TPixels pictures[3] = {images.Zoom, images.ZoomUp, images.ZoomRight};
    std::array<TZoom, 3> zooms;
    for (std::size_t i = 0; i < zooms.size(); ++i)
        zooms[i] = {pictures[i], x + std::uint32_t(ZoomOffsets[i].Dx),
                    y + std::uint32_t(ZoomOffsets[i].Dy)};
    return zooms;
}

/* The thirteen views of (x, y) in a level of n × n segments whose records recordsOf gives. */
template <class RecordsOf>
void DrawPositionOf(const TPositionImages &images, std::uint32_t n, RecordsOf recordsOf,
                    std::uint32_t x, std::uint32_t y)
{
    for (std::size_t i = 0; i < images.Tiles.size(); ++i) {
        // Past the left or bottom edge the position wraps round, far outside the level.
        const std::uint32_t tx = x + std::uint32_t(TileOffsets[i].Dx);
        const std::uint32_t ty = y + std::uint32_t(TileOffsets[i].Dy);
        if (tx < n && ty < n)
            TileOf(images.Tiles[i], recordsOf(tx, ty).Bits);
        else
            DrawRedTile(images.Tiles[i]);
    }
    const std::array<TZoom, 3> zooms = ZoomsOf(images, x, y);
    for (const auto &zoom : zooms) {
        Require(zoom.Image, ZoomSide, "DrawZoom");
        if (zoom.X < n && zoom.Y < n) {
            const TRecordsRef records = recordsOf(zoom.X, zoom.Y);
            ZoomOf(zoom.Image, records.Bits, records.Record);
        } else {
            FillImage(zoom.Image, LineRow);
        }
    }
    InfoOf(images.Info, recordsOf(x, y).Info);
}

} // namespace

void DrawTile(TPixels image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    TileOf(image, store.Segments[y][x]);
}

void DrawRedTile(TPixels image)
{
    Require(image, TileSide, "DrawRedTile");
    FillImage(image, RedRow);
}

void DrawZoom(TPixels image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    Require(image, ZoomSide, "DrawZoom");
    const std::uint32_t n = store.SegmentCount;
    if (x >= n || y >= n) {
        FillImage(image, LineRow);
        return;
    }
    ZoomOf(image, store.Segments[y][x], store.WaypointSegments[y][x]);
}

void DrawInfo(TPixels image, const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    InfoOf(image, store.InfoSegments[y][x]);
}

void DrawChanges(const TPositionImages &images, const TMapStore &store, const TChangeBase &base,
                 std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t n = store.SegmentCount;
    for (std::size_t i = 0; i < images.Tiles.size(); ++i) {
        const std::uint32_t tx = x + std::uint32_t(TileOffsets[i].Dx);
        const std::uint32_t ty = y + std::uint32_t(TileOffsets[i].Dy);
        const TChangeBase::TRecords *was = tx < n && ty < n ? base.Held(tx, ty) : nullptr;
        if (!was)
            continue;
        const TRows rows(images.Tiles[i]);
        ForChangedCells(was->Bits, store.Segments[ty][tx], [&](int r, int c, bool set) {
            rows[TileSide - 1 - r][c] = set ? Cyan : Magenta;
        });
    }
    const std::array<TZoom, 3> zooms = ZoomsOf(images, x, y);
    for (const auto &zoom : zooms) {
        const TChangeBase::TRecords *was =
            zoom.X < n && zoom.Y < n ? base.Held(zoom.X, zoom.Y) : nullptr;
        if (!was)
            continue;
        ForChangedCells(was->Bits, store.Segments[zoom.Y][zoom.X], [&](int r, int c, bool set) {
            FillCellBlock(zoom.Image, ZoomSide, r, c, set ? Cyan : Magenta);
        });
        DrawMarkers(zoom.Image, store.WaypointSegments[zoom.Y][zoom.X]);
    }
    if (const TChangeBase::TRecords *was = base.Held(x, y)) {
        const TInfoCells &cells = store.InfoSegments[y][x];
        for (int r = 0; r < InfoCells; ++r)
            for (int c = 0; c < InfoCells; ++c)
                if (((cells[InfoCells * r + c] ^ was->Info[InfoCells * r + c]) & 3u) != 0)
                    FillCellBlock(images.Info, InfoSide, r, c, Orange);
    }
}

void DrawPosition(const TPositionImages &images, const TMapStore &store, std::uint32_t x,
                  std::uint32_t y)
{
    DrawPositionOf(
        images, store.SegmentCount,
        [&store](std::uint32_t sx, std::uint32_t sy) { return RecordsIn(store, sx, sy); }, x, y);
}

const TWaypointRecord &DrawShown(const TPositionImages &images, const TMapStore &store,
                                 const TShownChanges &changes, std::uint32_t x, std::uint32_t y)
{
    if (changes.ShowingBase) {
        DrawBase(images, store, changes.Base, x, y);
        if (const TChangeBase::TRecords *was = changes.Base.Held(x, y))
            return was->Record;
        return store.WaypointSegments[y][x];
    }
    DrawPosition(images, store, x, y);
    if (changes.Shown)
        DrawChanges(images, store, changes.Base, x, y);
    return store.WaypointSegments[y][x];
}

void DrawBase(const TPositionImages &images, const TMapStore &store, const TChangeBase &base,
              std::uint32_t x, std::uint32_t y)
{
    DrawPositionOf(
        images, store.SegmentCount,
        [&](std::uint32_t sx, std::uint32_t sy) {
            if (const TChangeBase::TRecords *was = base.Held(sx, sy))
                return TRecordsRef{was->Bits, was->Record, was->Info};
            return RecordsIn(store, sx, sy);
        },
        x, y);
}

} // namespace Views
