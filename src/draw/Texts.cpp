/*
 * Turns waypoint records, cells and pointer positions into the words of panels, tips and the
 * status line. The tip functions first settle whether the position is on the view and in the
 * level, because the helpers behind them index the store without a check of their own. They then
 * turn the position into a segment and a cell counted from the bottom left, and join the helpers'
 * texts. Where a base is given, a cell that differs from it also says what it was. No state is
 * kept between calls.
 */
#include "Texts.h"

#include "Compare.h"
#include "ReachText.h"
#include "ShownText.h"
#include "Views.h"

#include <algorithm>
#include <bit>

namespace Texts {

// The highest bit comes first, so 0x05 gives "00000101".
std::string ByteToBits(std::uint8_t b)
{
    std::string bits(8, '0');
    for (int i = 0; i < 8; ++i)
        if (b & (0x80u >> i))
            bits[std::size_t(i)] = '1';
    return bits;
}

// Always two digits, the high half first: 0x0A gives "0A".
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

// The places are fixed: 0 to 3 hold the flag bytes, 4 to 7 the waypoints, 8 the used byte and 9 to
// 11 the extra bytes without a label. SegmentText prints them in this order.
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
    // Both numbers are unsigned, so the upper bound is the only one to test.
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

// The segment must lie in the level and c and r in 0 to 63. Cell (10, 5) of segment (2, 1) reads
// "(0A, 05; level cell 138, 69)", from 64 · 2 + 10 and 64 · 1 + 5.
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
    // Held records cover a whole segment, which may have changed elsewhere, so this cell's own bit
    // is compared before anything is added.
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
    // Info cells lie row by row, InfoCells to a row. The mask on the value keeps the index into
    // the legend within 0 to 3.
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
    // The number shown is k + 1, and the count before each one decides whether a comma is needed:
    // the first and third waypoints give "Waypoints 1, 3".
    for (int k = 0; k < 4; ++k)
        if (rec.WP[k].Present() && rec.WP[k].CellColumn() == c && rec.WP[k].CellRow() == r)
            here += (count++ ? ", " : "") + std::to_string(k + 1);
    if (count == 0)
        return {};
    return (count == 1 ? "\nWaypoint " : "\nWaypoints ") + here;
}

/* What cell (column, row) is to the reach, and the blocked or apart waypoints on it, each on
 * a line of its own after a line end. */
std::string ReachOfCell(const TMapStore &store, const TReach &reach, std::int64_t column,
                        std::int64_t row)
{
    // Needs a cell inside the level, which MapTip has made sure of: a negative column would turn
    // into a huge segment number. Column 138 is cell 10 of segment 2.
    const TSegmentPos at{std::uint32_t(column / 64), std::uint32_t(row / 64)};
    const unsigned c = unsigned(column % 64), r = unsigned(row % 64);
    std::string text = "\nReach: ";
    // A cell is open where its bit equals OpenSet, so the same set cell can be open under one
    // choice of rules and blocked under the other. The classes are fetched for open cells only.
    if (SegmentBit(store.Segments[at.Y][at.X], r, c) != reach.Options.OpenSet) {
        text += "blocked";
    } else {
        std::uint64_t unreached[64], apart[64];
        reach.Cells->ClassesOf(store, at, unreached, apart);
        // Bit c of word r stands for the cell; the shift binds before the mask. Unreached is
        // tested ahead of apart and wins if both are set.
        text += unreached[r] >> c & 1 ? "unreached"
            : apart[r] >> c & 1       ? "in a region apart"
                                      : "in the main region";
    }
    const auto segmentOf = [](const TReachProblem &problem) { return problem.Segment; };
    // Relies on the problems being ordered by segment: the walk starts at this segment's first one
    // and ends at the first of another segment.
    for (auto problem = FirstFrom(reach.Problems, at, segmentOf);
         problem != reach.Problems.end() && problem->Segment == at; ++problem)
        if (problem->CellX == column && problem->CellY == row)
            text += (problem->Blocked ? "\nBlocked waypoint " : "\nApart waypoint ")
                + std::to_string(problem->K);
    return text;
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
                   std::int64_t cellsAPixel, const TChangeBase *base, const TReach *reach)
{
    const std::int64_t cells = std::int64_t(store.SegmentCount) * 64;
    // Comes before the casts and divisions below, which need numbers that are not negative.
    if (column < 0 || row < 0 || column >= cells || row >= cells)
        return OutsideTheLevel;
    const auto x = std::uint32_t(column / 64), y = std::uint32_t(row / 64);
    const int c = int(column % 64), r = int(row % 64);
    std::string text;
    if (cellsAPixel > 1) {
        // The pixel's square as far as it lies in the level: its top left cell is this one.
        const std::int64_t width = std::min(cellsAPixel, cells - column);
        // The square reaches downwards from row, so only row + 1 rows are left in the level. With
        // 8 cells a pixel and row 2 the height is 3, and the count starts at row 2 + 1 − 3 = 0.
        const std::int64_t height = std::min(cellsAPixel, row + 1);
        text = GroupedNumber(std::uint64_t(width)) + " \u00d7 "
            + GroupedNumber(std::uint64_t(height)) + " cells, "
            + GroupedNumber(SetCellsIn(store, column, row + 1 - height, width, height))
            + " set; its top left one:\n";
    }
    text += CellText(store, x, y, c, r, base);
    // An info cell is two cells wide and high, so cell (10, 5) lies in info cell (5, 2).
    text += "\nInfo cell " + InfoCellText(store, x, y, c / 2, r / 2, base);
    text += WaypointsOn(store.WaypointSegments[y][x], c, r);
    // A reach without its cells, or for another size of level, adds no line: ReachOfCell reads
    // Cells unchecked and looks up segments by this store's numbers.
    if (reach && reach->Cells && reach->SegmentCount == store.SegmentCount)
        text += ReachOfCell(store, *reach, column, row);
    return text;
}

// The rectangle goes up from row and right from column, and is first clipped to the level; one
// wholly outside leaves the loops nothing to do and gives 0.
std::uint64_t SetCellsIn(const TMapStore &store, std::int64_t column, std::int64_t row,
                         std::int64_t width, std::int64_t height)
{
    const std::int64_t cells = std::int64_t(store.SegmentCount) * 64;
    const std::int64_t c0 = std::max<std::int64_t>(column, 0);
    const std::int64_t c1 = std::min(column + width, cells);
    const std::int64_t r0 = std::max<std::int64_t>(row, 0);
    const std::int64_t r1 = std::min(row + height, cells);
    std::uint64_t set = 0;
    for (std::int64_t r = r0; r < r1; ++r)
        for (std::int64_t c = c0; c < c1;) {
            // A word of a segment's row at a time: the cells from c to that row's end or c1.
            const std::int64_t first = c % 64, last = std::min<std::int64_t>(64, first + c1 - c);
            // The shift drops the cells left of c. For columns 60 to 69 the first word gives its
            // last 4 cells, and the next one its first 6.
            std::uint64_t word =
                SegmentRowWord(store.Segments[std::uint32_t(r / 64)][std::uint32_t(c / 64)],
                               unsigned(r % 64))
                >> first;
            // Cuts off the cells from c1 on: 6 cells keep the mask 0x3F. A full word skips this,
            // as a shift by 64 is undefined.
            if (last - first < 64)
                word &= (std::uint64_t(1) << (last - first)) - 1;
            set += unsigned(std::popcount(word));
            // The only step forward of the inner loop. It is at least 1, because first is at most
            // 63 and c is below c1.
            c += last - first;
        }
    return set;
}

// Builds the line from left to right, for example "4 pixels a cell · cell 138, 69 · segment 2, 1 ·
// segment map, grid". Without a pointer the cell and segment are left out.
std::string MapStatus(std::uint32_t count, const Views::TMapView &view,
                      std::optional<TMapPointer> pointer, const Views::TMapLayers &layers,
                      bool foundHidden, bool reachWaiting, TReachOptions waitingRules)
{
    const std::string dot = " \u00b7 ";
    std::string text = MapScaleWords(view.Exponent);
    if (pointer) {
        const Views::TMapCell cell = Views::MapCellAt(count, view, pointer->X, pointer->Y);
        const std::int64_t cells = std::int64_t(count) * 64;
        if (cell.Column < 0 || cell.Row < 0 || cell.Column >= cells || cell.Row >= cells)
            text += dot + "outside the level";
        else
            text += dot + "cell " + std::to_string(cell.Column) + ", " + std::to_string(cell.Row)
                + dot + "segment " + std::to_string(cell.Column / 64) + ", "
                + std::to_string(cell.Row / 64);
    }
    text += dot + (layers.Info ? "info map" : "segment map");
    if (layers.Waypoints)
        text += ", waypoints";
    if (layers.Grid)
        text += ", grid";
    if (layers.Base && layers.Changed)
        text += ", changes";
    // Marks that are drawn take precedence over the note that they are hidden; an empty list
    // counts as none.
    if (layers.Found && !layers.Found->empty())
        text += ", find marks";
    else if (foundHidden)
        text += ", find marks hidden";
    // The picture by other rules is another picture: it says which.
    std::string rules;
    // A reach on the picture is described by its own options, even while another is being worked
    // out; waitingRules count only when none is shown.
    if (layers.Reach) {
        text += ", reach";
        rules = ReachRulesText(layers.Reach->Options);
    } else if (reachWaiting) {
        text += ", reach being worked out";
        rules = ReachRulesText(waitingRules);
    }
    if (!rules.empty())
        text += " (" + rules + ")";
    return text;
}

std::string MapScaleWords(int exponent)
{
    // The number is the cells along one side of a pixel, not those it covers: −3 gives 8, though
    // such a pixel covers 64.
    if (exponent < 0)
        return GroupedNumber(std::uint64_t(1) << -exponent) + " cells a pixel";
    return exponent == 0 ? "1 pixel a cell" : std::to_string(1 << exponent) + " pixels a cell";
}

std::string InfoTip(const TMapStore &store, std::uint32_t x, std::uint32_t y, int px, int py,
                    const TChangeBase *base)
{
    using Views::CellPitch, Views::InfoSide;
    if (!OnView(px, py, InfoSide))
        return {};
    if (!Inside(store, x, y))
        return OutsideTheLevel;
    // OnView keeps py below InfoSide, so the difference is at least 1. The lowest CellPitch − 1
    // lines are row 0, and the next CellPitch lines row 1.
    const int c = px / CellPitch, r = (InfoSide - py) / CellPitch;
    return "Segment " + std::to_string(x) + ", " + std::to_string(y) + ", info cell "
        + InfoCellText(store, x, y, c, r, base);
}

} // namespace Texts
