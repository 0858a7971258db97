#include "Texts.h"

#include "Views.h"

namespace Texts {

std::string ByteToBits(std::uint8_t b)
{
    std::string bits(8, '0');
    for (int i = 0; i < 8; ++i)
        if (b & (0x80u >> i))
            bits[std::size_t(i)] = '1';
    return bits;
}

std::string HexByte(std::uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15u]};
}

std::string SplitBits(std::uint8_t b)
{
    const std::string bits = ByteToBits(b);
    return bits.substr(0, 4) + ' ' + bits.substr(4);
}

std::string PositionText(std::uint32_t x, std::uint32_t y)
{
    return std::to_string(x) + ", " + std::to_string(y);
}

std::array<std::string, 12> PanelTexts(const TWaypointRecord &rec)
{
    std::array<std::string, 12> texts;
    texts[0] = "U1: " + SplitBits(rec.U1);
    texts[1] = "U2: " + SplitBits(rec.U2);
    texts[2] = "R1: " + SplitBits(rec.R1);
    texts[3] = "R2: " + SplitBits(rec.R2);
    for (int k = 0; k < 4; ++k)
        texts[std::size_t(4 + k)] = "WP" + std::to_string(k + 1) + ": " + HexByte(rec.WP[k].Column)
            + ", " + HexByte(rec.WP[k].Row);
    texts[8] = "Used: " + SplitBits(rec.Used);
    for (int i = 0; i < 3; ++i)
        texts[std::size_t(9 + i)] = HexByte(rec.Extra[i]);
    return texts;
}

std::string SegmentText(std::uint32_t x, std::uint32_t y, const TWaypointRecord &rec)
{
    std::string text = "Segment " + PositionText(x, y) + '\n';
    for (const std::string &line : PanelTexts(rec))
        text += line + '\n';
    return text;
}

std::string ErrorBoxText(const std::string &message)
{
    // The last byte of a character beyond ASCII sorts after '.' as the character does.
    if (!message.empty() && GainsFullStop(static_cast<unsigned char>(message.back())))
        return message + '.';
    return message;
}

namespace {

bool Inside(const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    return x < store.SegmentCount && y < store.SegmentCount;
}

bool OnView(int px, int py, int side)
{
    return px >= 0 && py >= 0 && px < side && py < side;
}

const char *const OutsideTheLevel = "Outside the level";

/* The base's records of (x, y) where it holds them: the segment changed since. */
const TChangeBase::TRecords *Was(const TChangeBase *base, std::uint32_t x, std::uint32_t y)
{
    return base ? base->Held(x, y) : nullptr;
}

std::string CellText(const TMapStore &store, std::uint32_t x, std::uint32_t y, int c, int r,
                     const TChangeBase *base)
{
    const bool set = SegmentBit(store.Segments[y][x], unsigned(r), unsigned(c));
    // The cell in hex too, as the panel gives a waypoint's cell, to be matched by eye.
    std::string text = "Segment " + std::to_string(x) + ", " + std::to_string(y) + ", cell "
        + std::to_string(c) + ", " + std::to_string(r) + " (" + HexByte(std::uint8_t(c)) + ", "
        + HexByte(std::uint8_t(r)) + "; level cell "
        + std::to_string(64 * std::uint64_t(x) + unsigned(c)) + ", "
        + std::to_string(64 * std::uint64_t(y) + unsigned(r)) + "): " + (set ? "set" : "clear");
    if (const TChangeBase::TRecords *was = Was(base, x, y))
        if (SegmentBit(was->Bits, unsigned(r), unsigned(c)) != set)
            text += set ? ", was clear" : ", was set";
    return text;
}

/* "c, r: 01 = Green" for info cell (c, r) of segment (x, y), and what it was where it
 * changed since base. */
std::string InfoCellText(const TMapStore &store, std::uint32_t x, std::uint32_t y, int c, int r,
                         const TChangeBase *base)
{
    const std::size_t at = std::size_t(Views::InfoCells * r + c);
    const unsigned value = store.InfoSegments[y][x][at] & 3u;
    std::string text = std::to_string(c) + ", " + std::to_string(r) + ": " + LegendTexts[value];
    if (const TChangeBase::TRecords *was = Was(base, x, y))
        if ((was->Info[at] & 3u) != value)
            text += std::string(", was ") + LegendTexts[was->Info[at] & 3u];
    return text;
}

/* Every waypoint on cell (c, r), where the views draw it; only the last drawn shows there. */
std::string WaypointsOn(const TWaypointRecord &rec, int c, int r)
{
    std::string here;
    int count = 0;
    for (int k = 0; k < 4; ++k)
        if (rec.WP[k].Present() && rec.WP[k].CellColumn() == c && rec.WP[k].CellRow() == r)
            here += (count++ ? ", " : "") + std::to_string(k + 1);
    if (count == 0)
        return {};
    return (count == 1 ? "\nWaypoint " : "\nWaypoints ") + here;
}

} // namespace

std::string TileTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, int px, int py,
                    const TChangeBase *base)
{
    if (!OnView(px, py, Views::TileSide))
        return {};
    if (!Inside(store, x, y))
        return OutsideTheLevel;
    return CellText(store, x, y, px, Views::TileSide - 1 - py, base);
}

std::string ZoomTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, int px, int py,
                    const TChangeBase *base)
{
    using Views::CellPitch, Views::ZoomSide;
    if (!OnView(px, py, ZoomSide))
        return {};
    if (!Inside(store, x, y))
        return OutsideTheLevel;
    // The line above a block and the one right of it belong to the block's cell.
    const int c = px / CellPitch, r = (ZoomSide - py) / CellPitch;
    std::string text = CellText(store, x, y, c, r, base);

    return text + WaypointsOn(store.WaypointSegments[y][x], c, r);
}

std::string MapTip(const TMapStore &store, std::int64_t column, std::int64_t row,
                   std::int64_t cellsAPixel, const TChangeBase *base)
{
    const std::int64_t cells = std::int64_t(store.SegmentCount) * 64;
    if (column < 0 || row < 0 || column >= cells || row >= cells)
        return OutsideTheLevel;
    const auto x = std::uint32_t(column / 64), y = std::uint32_t(row / 64);
    const int c = int(column % 64), r = int(row % 64);
    std::string text = CellText(store, x, y, c, r, base);
    text += "\nInfo cell " + InfoCellText(store, x, y, c / 2, r / 2, base);
    text += WaypointsOn(store.WaypointSegments[y][x], c, r);
    if (cellsAPixel > 1)
        text += "\nA pixel here is " + std::to_string(cellsAPixel) + " \u00d7 "
            + std::to_string(cellsAPixel) + " cells; this is its top left one.";
    return text;
}

std::string InfoTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, int px, int py,
                    const TChangeBase *base)
{
    using Views::CellPitch, Views::InfoSide;
    if (!OnView(px, py, InfoSide))
        return {};
    if (!Inside(store, x, y))
        return OutsideTheLevel;
    const int c = px / CellPitch, r = (InfoSide - py) / CellPitch;
    return "Segment " + std::to_string(x) + ", " + std::to_string(y) + ", info cell "
        + InfoCellText(store, x, y, c, r, base);
}

} // namespace Texts
