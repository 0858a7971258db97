#include "ChangeBase.h"
#include "Compare.h"
#include "FixtureWriter.h"
#include "LevelCells.h"
#include "LoadCounter.h"
#include "MapKernels.h"
#include "MapPicture.h"
#include "MapStore.h"
#include "OverviewPicture.h"
#include "Reach.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <deque>
#include <random>

/*
 * The map's pixels against a reference that follows the rules of the picture one pixel at a
 * time, the plain way: P's pixel from the view's formula, the cells it covers counted one by
 * one, each layer asked in turn whether it covers the pixel. Nothing here shares code with
 * the drawing but the store's types.
 */
class TestMap : public QObject {
    Q_OBJECT

private slots:
    void pictureFollowsTheRules_data();
    void pictureFollowsTheRules();
    void waypointMarkers_data();
    void waypointMarkers();
    void openedAsTheOverview_data();
    void openedAsTheOverview();
    void overviewIsTheMapOpened_data();
    void overviewIsTheMapOpened();
    void scales_data();
    void scales();
    void countsStayUnderTheirShare();
    void countsMadeAgainInTheirOwnMemory();
    void countsMadeAsALoadReads_data();
    void countsMadeAsALoadReads();
    void reachLayer_data();
    void reachLayer();
    void refusesWhatItCannotDraw();
};

namespace {

constexpr TPixel Purple = Rgb(128, 0, 128), White = Rgb(255, 255, 255), Black = Rgb(0, 0, 0);
constexpr TPixel Cyan = Rgb(0, 255, 255), Magenta = Rgb(255, 0, 255), Orange = Rgb(255, 128, 0);
constexpr TPixel Yellow = Rgb(255, 255, 0);
constexpr TPixel InfoColour[4] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255),
                                  Rgb(255, 255, 255)};
constexpr TPixel WaypointColour[4] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255),
                                      Rgb(255, 255, 0)};

/* A level with a little of everything: noise, solid and empty segments, runs of info values
 * (so that majorities are not all ties), waypoints, some absent. */
struct TLevel {
    TMapStore Store;
    TChangeBase Base;
    std::vector<TSegmentChange> Changed; // only where, as a comparison lists them
    std::vector<TSegmentPos> Found; // as a find lists them: x + y even, in reading order
};

std::unique_ptr<TLevel> MakeLevel(std::uint32_t n, unsigned seed)
{
    auto level = std::make_unique<TLevel>();
    TMapStore &s = level->Store;
    s.SegmentCount = s.InfoSegmentCount = n;
    s.Segments.Resize(n);
    s.WaypointSegments.Resize(n);
    s.InfoSegments.Resize(n);
    std::mt19937 random(seed);
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            const unsigned kind = random() % 4;
            for (auto &byte : s.Segments[y][x])
                byte = kind == 0 ? 0 : kind == 1 ? 0xFF : std::uint8_t(random() & random());
            const unsigned bias = random() % 4;
            for (auto &value : s.InfoSegments[y][x])
                value = std::uint8_t(random() % 3 == 0 ? random() % 4 : bias);
            TWaypointRecord &record = s.WaypointSegments[y][x];
            for (auto &wp : record.WP) {
                wp.Column = std::uint8_t(random() % 3 == 0 ? 0 : random());
                wp.Row = std::uint8_t(random() % 3 == 0 ? 0 : random());
            }
        }
    // Changes since a base: one segment's cells both set and cleared, one's info, one's
    // waypoint only.
    level->Base.Reset(n);
    auto change = [&](TSegmentPos at, auto edit) {
        level->Base.Keep(
            at,
            {s.Segments[at.Y][at.X], s.WaypointSegments[at.Y][at.X], s.InfoSegments[at.Y][at.X]});
        edit(at.X, at.Y);
        level->Changed.push_back({at});
    };
    change({0, 0}, [&](std::uint32_t x, std::uint32_t y) {
        for (int i = 0; i < 40; ++i)
            s.Segments[y][x][random() % 512] ^= std::uint8_t(1u << (random() % 8));
    });
    if (n > 1) {
        change({n - 1, n - 1}, [&](std::uint32_t x, std::uint32_t y) {
            for (int i = 0; i < 30; ++i)
                s.InfoSegments[y][x][random() % 1024] ^= 1;
        });
        change({n - 1, 0},
               [&](std::uint32_t x, std::uint32_t y) { s.WaypointSegments[y][x].U1 ^= 1; });
    }
    std::sort(
        level->Changed.begin(), level->Changed.end(),
        [](const TSegmentChange &a, const TSegmentChange &b) { return ReadingOrder(a.At, b.At); });
    for (std::uint32_t y = n; y-- > 0;)
        for (std::uint32_t x = 0; x < n; ++x)
            if ((x + y) % 2 == 0)
                level->Found.push_back({x, y});
    return level;
}

bool Bit(const TMapStore &s, std::int64_t column, std::int64_t row)
{
    const TSegmentBits &bits = s.Segments[row / 64][column / 64];
    return (bits[std::size_t(8 * (row % 64) + (column % 64) / 8)] >> (column % 8)) & 1;
}

unsigned InfoValue(const TMapStore &s, std::int64_t column, std::int64_t row)
{
    return s.InfoSegments[row / 64][column / 64][std::size_t(32 * (row % 64 / 2) + column % 64 / 2)]
        & 3u;
}

struct TLayersOn {
    bool Info, Waypoints, Grid, Changes, Current, Found;
};

/* The reference pixel of the view at (vx, vy). */
TPixel Expected(const TLevel &level, int e, std::int64_t X, std::int64_t Y, int W, int H, int vx,
                int vy, TLayersOn on, TSegmentPos current)
{
    const TMapStore &s = level.Store;
    const std::int64_t n = s.SegmentCount, cells = 64 * n;
    const double scale = std::ldexp(1.0, e);
    const std::int64_t px = vx - W / 2 + std::int64_t(std::floor(double(X) * scale));
    const std::int64_t py = vy - H / 2 + std::int64_t(std::floor(double(cells - Y) * scale));
    const std::int64_t side = std::int64_t(double(cells) * scale);
    if (px < 0 || py < 0 || px >= side || py >= side)
        return Purple;
    // The cells under the pixel: columns [c0, c0 + g), rows from the top [t0, t0 + g).
    const std::int64_t g = e >= 0 ? 1 : std::int64_t(1) << -e;
    const std::int64_t c0 = e >= 0 ? px / (1 << e) : px * g;
    const std::int64_t t0 = e >= 0 ? py / (1 << e) : py * g;
    auto rowOf = [&](std::int64_t fromTop) { return cells - 1 - fromTop; };
    TPixel colour;
    if (on.Info) {
        unsigned counts[4] = {0, 0, 0, 0};
        for (std::int64_t t = t0; t < t0 + g; t += 2 - (g == 1))
            for (std::int64_t c = c0; c < c0 + g; c += 2 - (g == 1))
                ++counts[InfoValue(s, c, rowOf(t))];
        unsigned best = 0;
        for (unsigned v = 1; v < 4; ++v)
            if (counts[v] > counts[best])
                best = v;
        colour = InfoColour[best];
    } else {
        std::int64_t set = 0;
        for (std::int64_t t = t0; t < t0 + g; ++t)
            for (std::int64_t c = c0; c < c0 + g; ++c)
                set += Bit(s, c, rowOf(t));
        const std::int64_t level8 = (255 * set + g * g / 2) / (g * g);
        colour = Rgb(unsigned(level8), unsigned(level8), unsigned(level8));
    }
    const double segmentSide = 64 * scale; // pixels a side of a segment
    auto changed = [&](std::uint32_t x, std::uint32_t y) {
        return on.Changes && level.Base.Held(x, y) != nullptr;
    };
    // Changed cells.
    if (on.Changes) {
        for (std::int64_t t = t0; t < t0 + g; ++t)
            for (std::int64_t c = c0; c < c0 + g; ++c) {
                const std::int64_t row = rowOf(t);
                const auto x = std::uint32_t(c / 64), y = std::uint32_t(row / 64);
                const TChangeBase::TRecords *was = changed(x, y) ? level.Base.Held(x, y) : nullptr;
                if (!was)
                    continue;
                if (segmentSide < 4) {
                    colour = Magenta;
                    continue;
                }
                if (on.Info) {
                    const std::size_t i = std::size_t(32 * (row % 64 / 2) + c % 64 / 2);
                    if ((was->Info[i] & 3u) != InfoValue(s, c, row))
                        colour = g > 1 ? Magenta : Orange;
                } else {
                    const bool then =
                        (was->Bits[std::size_t(8 * (row % 64) + c % 64 / 8)] >> (c % 8)) & 1;
                    const bool now = Bit(s, c, row);
                    if (then != now)
                        colour = g > 1 || !now ? Magenta : Cyan;
                }
            }
    }
    // Waypoints: each present one's marker, its cell's square from s = 2 and below that the
    // 3 × 3 square about the pixel that holds its cell, with a black ring just outside it;
    // all the rings, then the markers in reading order. (px, py) is in P, so both are clipped.
    if (on.Waypoints) {
        auto forEachWaypoint = [&](auto visit) {
            for (std::int64_t y = n - 1; y >= 0; --y)
                for (std::int64_t x = 0; x < n; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const TWaypointPos &wp =
                            s.WaypointSegments[std::uint32_t(y)][std::uint32_t(x)].WP[k];
                        const int wc = wp.Column & 63, wr = wp.Row & 63;
                        if (wc == 0 && wr == 0)
                            continue;
                        const std::int64_t left =
                            std::int64_t(std::floor(double(64 * x + wc) * scale));
                        const std::int64_t top =
                            std::int64_t(std::floor(double(cells - 1 - (64 * y + wr)) * scale));
                        if (e >= 1)
                            visit(left, top, std::int64_t(1) << e, k);
                        else
                            visit(left - 1, top - 1, 3, k);
                    }
        };
        auto inSquare = [&](std::int64_t left, std::int64_t top, std::int64_t side) {
            return px >= left && py >= top && px < left + side && py < top + side;
        };
        forEachWaypoint([&](std::int64_t left, std::int64_t top, std::int64_t side, int) {
            if (inSquare(left - 1, top - 1, side + 2) && !inSquare(left, top, side))
                colour = Black;
        });
        forEachWaypoint([&](std::int64_t left, std::int64_t top, std::int64_t side, int k) {
            if (inSquare(left, top, side))
                colour = WaypointColour[k];
        });
    }
    const std::int64_t k = std::int64_t(segmentSide);
    if (on.Grid && segmentSide >= 16 && ((px % k == 0 && px > 0) || (py % k == 0 && py > 0)))
        colour = Views::GridLine;
    // Outlines: the segment's square and whether the pixel is on its border, inset by one.
    auto onBorder = [&](std::uint32_t x, std::uint32_t y, std::int64_t inset) {
        if (segmentSide < 1) // a segment is under a pixel: the pixel it lies in
            return std::int64_t(std::floor(double(x) * segmentSide)) == px
                && std::int64_t(std::floor(double(n - 1 - y) * segmentSide)) == py;
        const std::int64_t left = x * k + inset, top = (n - 1 - y) * k + inset;
        const std::int64_t last = k - 1 - 2 * inset;
        const std::int64_t dx = px - left, dy = py - top;
        return dx >= 0 && dy >= 0 && dx <= last && dy <= last
            && (dx == 0 || dy == 0 || dx == last || dy == last);
    };
    if (on.Changes && segmentSide >= 4)
        for (const TSegmentChange &change : level.Changed)
            if (onBorder(change.At.X, change.At.Y, 0))
                colour = Magenta;
    // A find's matches: the outline, which for a segment under 4 pixels is its whole square.
    if (on.Found)
        for (const TSegmentPos at : level.Found)
            if (onBorder(at.X, at.Y, 0))
                colour = Views::FoundMark;
    if (on.Current) {
        const bool inset = segmentSide >= 4 && changed(current.X, current.Y);
        if (onBorder(current.X, current.Y, inset ? 1 : 0))
            colour = Yellow;
    }
    return colour;
}

struct TCase {
    std::uint32_t Count;
    int Exponent;
    std::int64_t X, Y;
    int Width, Height;
};

} // namespace

void TestMap::pictureFollowsTheRules_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<qint64>("x");
    QTest::addColumn<qint64>("y");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("layers"); // a bit each: info, waypoints, grid, changes, current, found
    QTest::addColumn<QString>("variant"); // the family of kernels that draws it
    struct TCentre {
        const char *Name;
        double Fx, Fy; // of the level's side
        std::int64_t Dx, Dy;
    };
    const TCentre centres[] = {{"centre", 0.5, 0.5, 0, 0},
                               {"odd", 0.25, 0.75, 37, -5},
                               {"corner", 0, 0, 0, 0},
                               {"outside", 1, 0, 300, -20}};
    const QSize sizes[] = {{1, 1}, {17, 9}, {100, 37}};
    const int layerSets[] = {0, 0b111110, 0b11111, 0b100001};
    const auto Variants = Views::MapKernels::Variants();
    for (const std::uint32_t n : {1u, 2u, 4u})
        for (int e = Views::MapLargestExponent; e >= Views::MapSmallestExponentFor(n); --e)
            for (const TCentre &centre : centres)
                for (const QSize size : sizes)
                    for (const int layers : layerSets)
                        for (const Views::MapKernels::TVariant &variant : Variants) {
                            const std::int64_t cells = 64 * std::int64_t(n);
                            const std::int64_t x =
                                std::int64_t(centre.Fx * double(cells)) + centre.Dx;
                            const std::int64_t y =
                                std::int64_t(centre.Fy * double(cells)) + centre.Dy;
                            QTest::addRow("n%u s=%s %s %dx%d layers %d %s", n,
                                          Views::MapScaleText(e).c_str(), centre.Name, size.width(),
                                          size.height(), layers, variant.Name)
                                << int(n) << e << qint64(x) << qint64(y) << size.width()
                                << size.height() << layers << QString(variant.Name);
                        }
    // Wide enough for the widest steps of the zoomed-out kernels: four whole segments and
    // more at 1/2, 32 pixels of counts and more at 1/8 and 1/16.
    for (int e = -1; e >= -4; --e)
        for (const TCentre &centre : {centres[0], centres[1]})
            for (const int layers : {0, 1})
                for (const Views::MapKernels::TVariant &variant : Variants) {
                    const std::int64_t x = std::int64_t(centre.Fx * 512) + centre.Dx;
                    const std::int64_t y = std::int64_t(centre.Fy * 512) + centre.Dy;
                    QTest::addRow("n8 s=%s %s 300x3 layers %d %s", Views::MapScaleText(e).c_str(),
                                  centre.Name, layers, variant.Name)
                        << 8 << e << qint64(x) << qint64(y) << 300 << 3 << layers
                        << QString(variant.Name);
                }
}

void TestMap::pictureFollowsTheRules()
{
    QFETCH(int, count);
    QFETCH(int, exponent);
    QFETCH(qint64, x);
    QFETCH(qint64, y);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, layers);
    QFETCH(QString, variant);
    const Views::MapKernels::TVariant *kernels = Views::MapKernels::Variant(variant.toStdString());
    QVERIFY(kernels);
    if (!kernels->Runs)
        QSKIP(qPrintable(variant + QStringLiteral(": this processor lacks what it needs")));
    const auto level = MakeLevel(std::uint32_t(count), unsigned(count) * 7 + 1);
    const TLayersOn on{(layers & 1) != 0, (layers & 2) != 0,  (layers & 4) != 0,
                       (layers & 8) != 0, (layers & 16) != 0, (layers & 32) != 0};
    const TSegmentPos current{std::uint32_t(count - 1), 0}; // changed where n > 1
    Views::TMapLayers drawn;
    drawn.Info = on.Info;
    drawn.Waypoints = on.Waypoints;
    drawn.Grid = on.Grid;
    if (on.Changes) {
        drawn.Base = &level->Base;
        drawn.Changed = &level->Changed;
    }
    if (on.Current)
        drawn.Current = current;
    if (on.Found)
        drawn.Found = &level->Found;
    const Views::TMapView view =
        Views::MapViewAt(std::uint32_t(count), exponent, x, y, width, height);
    Views::TMapCounts counts;
    QVERIFY(counts.Build(level->Store, *kernels));
    // The first pixel of a picture that is not as the rules say, as words; none where all are.
    auto firstWrong = [&](const TPicture &picture, const char *how) -> QString {
        for (int vy = 0; vy < height; ++vy)
            for (int vx = 0; vx < width; ++vx) {
                const TPixel want =
                    Expected(*level, exponent, x, y, width, height, vx, vy, on, current);
                const TPixel got = picture.Pixels().Row(vy)[vx];
                if (got != want)
                    return QStringLiteral("pixel (%1, %2) %3: %4, expected %5")
                        .arg(vx)
                        .arg(vy)
                        .arg(QLatin1String(how))
                        .arg(got, 8, 16)
                        .arg(want, 8, 16);
            }
        return {};
    };
    // Drawn with the counts and by counting the cells, to the same pixels.
    for (const Views::TMapCounts *with : {&counts, static_cast<Views::TMapCounts *>(nullptr)}) {
        TPicture picture(width, height);
        Views::DrawMap(picture.Pixels(), level->Store, with, view, drawn, *kernels);
        const QString wrong = firstWrong(picture, with ? "with counts" : "counting");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
    // As render --map draws a large view, a strip of rows at a time (three here): the same
    // pixels, though the waypoints' markers and rings reach across a strip's edge.
    TPicture strips(width, height);
    for (int top = 0; top < height; top += 3) {
        Views::TMapView part = view;
        part.Top += top;
        part.Height = std::min(3, height - top);
        TPixels rows = strips.Pixels();
        rows.Data = rows.Row(top);
        rows.Height = part.Height;
        Views::DrawMap(rows, level->Store, &counts, part, drawn, *kernels);
    }
    const QString wrong = firstWrong(strips, "in strips");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

namespace {

/* A waypoint placed by hand: its segment, k from 1 and its cell in the segment. */
struct TPlaced {
    std::uint32_t X, Y;
    int K, Column, Row;
};

/* A view pixel and the colour it must have. */
struct TProbe {
    int Vx, Vy;
    TPixel Colour;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<TPlaced>)
Q_DECLARE_METATYPE(std::vector<TProbe>)

/*
 * Waypoints drawn by hand on a level of n × n segments, every cell set and every info cell
 * 0 (red, waypoint 1's colour), at the view {exponent, left, top, width, height}: the
 * pixels named must be as written here, worked out from the rules on paper.
 */
void TestMap::waypointMarkers_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("info");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QRect>("view"); // left, top, width, height
    QTest::addColumn<std::vector<TPlaced>>("waypoints");
    QTest::addColumn<std::vector<TProbe>>("probes");
    constexpr TPixel Red = WaypointColour[0], Lime = WaypointColour[1], Blue = WaypointColour[2];
    // Segment (0, 1)'s cell (5, 7) is the level's column 5, row 71: 56 rows from the top.
    const std::vector<TPlaced> one{{0, 1, 1, 5, 7}};
    QTest::newRow("waypoint 1 on info value 0 keeps its ring, s = 2")
        << 2 << true << 1 << QRect(0, 0, 256, 256) << one
        << std::vector<TProbe>{{10, 112, Red},   {11, 113, Red},   {9, 111, Black},
                               {12, 114, Black}, {9, 113, Black},  {12, 112, Black},
                               {10, 111, Black}, {11, 114, Black}, {8, 112, Red},
                               {13, 113, Red},   {10, 110, Red},   {10, 115, Red}};
    QTest::newRow("waypoint 1 on info value 0 keeps its ring, s = 1/2")
        << 2 << true << -1 << QRect(0, 0, 64, 64) << one
        << std::vector<TProbe>{{1, 27, Red},   {3, 29, Red},   {2, 28, Red},   {0, 26, Black},
                               {4, 30, Black}, {0, 28, Black}, {2, 26, Black}, {4, 27, Black},
                               {5, 28, Red},   {2, 31, Red}};
    QTest::newRow("zoomed out: a 3 x 3 marker and its ring, s = 1/2")
        << 2 << false << -1 << QRect(0, 0, 64, 64) << one
        << std::vector<TProbe>{{1, 27, Red},   {3, 29, Red},   {2, 28, Red},   {3, 27, Red},
                               {0, 26, Black}, {4, 30, Black}, {0, 28, Black}, {2, 30, Black},
                               {5, 28, White}, {2, 25, White}, {1, 31, White}};
    QTest::newRow("zoomed out: a 3 x 3 marker and its ring, s = 1")
        << 2 << false << 0 << QRect(0, 0, 128, 128) << one
        << std::vector<TProbe>{{4, 55, Red},   {6, 57, Red},   {5, 56, Red},
                               {3, 54, Black}, {7, 58, Black}, {3, 56, Black},
                               {5, 58, Black}, {8, 56, White}, {5, 53, White}};
    // 4 × 4 segments at 1/64: a segment a pixel, P the whole level at 4 × 4 pixels. Segment
    // (0, 3) is P's pixel (0, 0); its marker covers (0, 0) to (1, 1), its ring the pixels at
    // 2 from it; the rest of the picture is the base.
    QTest::newRow("the whole level at a segment a pixel")
        << 4 << false << -6 << QRect(-2, -2, 8, 8) << std::vector<TPlaced>{{0, 3, 2, 40, 9}}
        << std::vector<TProbe>{{2, 2, Lime},  {3, 3, Lime},   {2, 3, Lime},   {4, 2, Black},
                               {4, 4, Black}, {2, 4, Black},  {5, 2, White},  {5, 5, White},
                               {2, 5, White}, {1, 1, Purple}, {0, 3, Purple}, {6, 2, Purple}};
    // 2 × 2 segments at 1/128: the whole level is one pixel, showing the last waypoint in
    // reading order, segment (1, 0)'s, though (0, 0)'s is a later k; the rest is purple.
    QTest::newRow("the whole level in one pixel")
        << 2 << false << -7 << QRect(-2, -2, 5, 5)
        << std::vector<TPlaced>{{0, 1, 1, 3, 3}, {1, 0, 3, 1, 1}, {0, 0, 4, 60, 60}}
        << std::vector<TProbe>{{2, 2, Blue},   {1, 2, Purple}, {3, 3, Purple},
                               {0, 0, Purple}, {4, 2, Purple}, {2, 0, Purple}};
    // 4 × 4 segments at 1/128: P is 2 × 2 pixels, and the marker of the one waypoint, a
    // first one, in P's bottom right pixel covers them all.
    QTest::newRow("zoomed out: a waypoint 1 alone")
        << 4 << false << -7 << QRect(0, 0, 3, 3) << std::vector<TPlaced>{{3, 0, 1, 10, 10}}
        << std::vector<TProbe>{{1, 1, Red}, {0, 0, Red}, {2, 2, Purple}};
    // 8 × 8 segments at 1/128: 2 × 2 segments a pixel. The waypoint of P's bottom left pixel
    // lies in its block's upper row of segments, none in the row below.
    QTest::newRow("zoomed out: a waypoint in the upper row of a pixel's segments")
        << 8 << false << -7 << QRect(0, 0, 4, 4) << std::vector<TPlaced>{{1, 1, 2, 7, 7}}
        << std::vector<TProbe>{{0, 3, Lime},  {1, 2, Lime},  {0, 2, Lime},
                               {2, 3, Black}, {2, 1, Black}, {0, 1, Black},
                               {3, 3, White}, {3, 0, White}, {0, 0, White}};
    // Segment (0, 0)'s cell (63, 1) of a level of one segment: P's pixel (63, 62), on its
    // right edge. The marker and the ring stop there; the view's pixels beyond are purple.
    QTest::newRow("clipped at P's edge, s = 1")
        << 1 << false << 0 << QRect(0, 0, 68, 68) << std::vector<TPlaced>{{0, 0, 1, 63, 1}}
        << std::vector<TProbe>{{62, 61, Red},    {63, 63, Red},    {63, 62, Red},
                               {61, 60, Black},  {61, 62, Black},  {63, 60, Black},
                               {64, 62, Purple}, {65, 62, Purple}, {64, 61, Purple},
                               {62, 64, Purple}, {65, 60, Purple}, {60, 62, White}};
    // Cell (0, 63), the top left, at 4 pixels a cell: the ring's left column and top row are
    // outside P.
    QTest::newRow("clipped at P's edge, s = 4")
        << 1 << false << 2 << QRect(-2, -2, 10, 10) << std::vector<TPlaced>{{0, 0, 1, 0, 63}}
        << std::vector<TProbe>{{2, 2, Red},    {5, 5, Red},    {6, 2, Black},  {2, 6, Black},
                               {6, 6, Black},  {7, 2, White},  {2, 7, White},  {1, 2, Purple},
                               {2, 1, Purple}, {1, 1, Purple}, {1, 6, Purple}, {6, 1, Purple}};
    // Segment (0, 1)'s waypoint 4 in its bottom row is at P's row 63, segment (0, 0)'s
    // waypoint 1 in its top row at row 64: (0, 0) comes later in reading order, so its red
    // lies over the yellow where they overlap. In segment (1, 1), waypoint 3 comes after 2.
    QTest::newRow("overlapping: later over earlier, s = 1")
        << 2 << false << 0 << QRect(0, 0, 128, 128)
        << std::vector<TPlaced>{{0, 1, 4, 10, 0},
                                {0, 0, 1, 10, 63},
                                {1, 1, 2, 20, 30},
                                {1, 1, 3, 21, 30}}
        << std::vector<TProbe>{{10, 62, Yellow}, {9, 62, Yellow}, {10, 63, Red},   {11, 64, Red},
                               {10, 65, Red},    {10, 61, Black}, {10, 66, Black}, {8, 63, Black},
                               {12, 64, Black},  {83, 33, Lime},  {84, 33, Blue},  {85, 32, Blue},
                               {86, 34, Blue},   {82, 33, Black}, {87, 33, Black}, {84, 31, Black}};
    // Waypoint 3 left of waypoint 2 in one segment: 3 still comes later, whatever the order
    // of their cells.
    QTest::newRow("overlapping: a later k over an earlier one, s = 1")
        << 2 << false << 0 << QRect(0, 0, 128, 128)
        << std::vector<TPlaced>{{1, 1, 3, 20, 30}, {1, 1, 2, 21, 30}}
        << std::vector<TProbe>{
               {82, 33, Black}, {83, 33, Blue}, {85, 33, Blue}, {86, 33, Lime}, {87, 33, Black}};
    // Neighbouring cells at 2 pixels a cell: the rings go under both markers.
    QTest::newRow("a ring never covers a marker, s = 2")
        << 2 << false << 1 << QRect(0, 0, 256, 256)
        << std::vector<TPlaced>{{0, 0, 1, 10, 10}, {0, 0, 2, 11, 10}, {0, 0, 3, 10, 11}}
        << std::vector<TProbe>{{20, 234, Red},   {21, 235, Red},   {22, 234, Lime},
                               {23, 235, Lime},  {20, 232, Blue},  {21, 233, Blue},
                               {24, 234, Black}, {19, 234, Black}, {22, 233, Black},
                               {20, 236, Black}, {22, 232, Black}, {23, 232, White}};
}

void TestMap::waypointMarkers()
{
    QFETCH(int, count);
    QFETCH(bool, info);
    QFETCH(int, exponent);
    QFETCH(QRect, view);
    QFETCH(std::vector<TPlaced>, waypoints);
    QFETCH(std::vector<TProbe>, probes);
    // Every cell set, info value 0 everywhere, no waypoints but the table's.
    ::TLevel level = EmptyLevel(std::countr_zero(std::uint32_t(count)));
    for (TSegmentBits &bits : level.Segments)
        bits.fill(0xFF);
    TMapStore store = StoreOf(level);
    for (const TPlaced &wp : waypoints)
        store.WaypointSegments[wp.Y][wp.X].WP[wp.K - 1] = {std::uint8_t(wp.Column),
                                                           std::uint8_t(wp.Row)};
    Views::TMapLayers layers;
    layers.Info = info;
    layers.Waypoints = true;
    const Views::TMapView at{exponent, view.left(), view.top(), view.width(), view.height()};
    // From the records as drawn, and from the marks the counts made of them.
    Views::TMapCounts counts;
    QVERIFY(counts.Build(store));
    for (const Views::TMapCounts *with : {static_cast<Views::TMapCounts *>(nullptr), &counts}) {
        TPicture picture(view.width(), view.height());
        Views::DrawMap(picture.Pixels(), store, with, at, layers);
        for (const TProbe &probe : probes)
            QVERIFY2(picture.Pixels().Row(probe.Vy)[probe.Vx] == probe.Colour,
                     qPrintable(QStringLiteral("pixel (%1, %2) %3: %4, expected %5")
                                    .arg(probe.Vx)
                                    .arg(probe.Vy)
                                    .arg(QLatin1String(with ? "with counts" : "from the records"))
                                    .arg(picture.Pixels().Row(probe.Vy)[probe.Vx], 8, 16)
                                    .arg(probe.Colour, 8, 16)));
    }
}

void TestMap::openedAsTheOverview_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("side");
    QTest::newRow("1 segment: 8 pixels a cell") << 1 << 512;
    QTest::newRow("8 segments: one pixel a cell") << 8 << 512;
    QTest::newRow("64 segments: 1/8") << 64 << 512;
    QTest::newRow("512 segments: 1/64") << 512 << 512;
    QTest::newRow("1,024 segments: a pixel a segment") << 1024 << 1024;
}

void TestMap::openedAsTheOverview()
{
    QFETCH(int, count);
    QFETCH(int, side);
    const int e = Views::OverviewExponent(std::uint32_t(count));
    QCOMPARE(Views::MapSide(std::uint32_t(count), e), side);
    const Views::TMapView view =
        Views::MapViewAt(std::uint32_t(count), e, 32 * count, 32 * count, side, side);
    QCOMPARE(view.Left, 0);
    QCOMPARE(view.Top, 0);
}

void TestMap::overviewIsTheMapOpened_data()
{
    QTest::addColumn<int>("count");
    for (const int n : {1, 2, 8, 16, 32, 64, 128})
        QTest::addRow("%d segments: %s", n, Views::MapScaleText(Views::OverviewExponent(n)).c_str())
            << n;
}

/* The overview picture, as render --overview writes it, is the map at its opening view, as
 * the reference draws it. */
void TestMap::overviewIsTheMapOpened()
{
    QFETCH(int, count);
    const auto level = MakeLevel(std::uint32_t(count), 11);
    const TPicture picture = Views::OverviewPicture(level->Store);
    const int e = Views::OverviewExponent(std::uint32_t(count));
    const int side = int(Views::MapSide(std::uint32_t(count), e));
    QCOMPARE(picture.Width(), side);
    QCOMPARE(picture.Height(), side);
    const TLayersOn none{};
    for (int vy = 0; vy < side; ++vy)
        for (int vx = 0; vx < side; ++vx) {
            const TPixel want =
                Expected(*level, e, 32 * count, 32 * count, side, side, vx, vy, none, {0, 0});
            if (picture.Pixels().Row(vy)[vx] != want)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3, expected %4")
                                     .arg(vx)
                                     .arg(vy)
                                     .arg(picture.Pixels().Row(vy)[vx], 8, 16)
                                     .arg(want, 8, 16)));
        }
}

void TestMap::scales_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exponent"); // 99: refused
    QTest::newRow("16") << "16" << 4;
    QTest::newRow("1") << "1" << 0;
    QTest::newRow("1/8") << "1/8" << -3;
    QTest::newRow("1/4096") << "1/4096" << -12;
    QTest::newRow("32 is too large") << "32" << 99;
    QTest::newRow("1/8192 is too small") << "1/8192" << 99;
    QTest::newRow("3 is no power of two") << "3" << 99;
    QTest::newRow("1/6") << "1/6" << 99;
    QTest::newRow("0") << "0" << 99;
    QTest::newRow("2/8") << "2/8" << 99;
    QTest::newRow("-4") << "-4" << 99;
    QTest::newRow("4x") << "4x" << 99;
    QTest::newRow("empty") << "" << 99;
    QTest::newRow("1/") << "1/" << 99;
}

void TestMap::scales()
{
    QFETCH(QString, text);
    QFETCH(int, exponent);
    const std::optional<int> parsed = Views::ParseMapScale(text.toStdString());
    QCOMPARE(parsed.value_or(99), exponent);
    if (parsed)
        QCOMPARE(QString::fromStdString(Views::MapScaleText(*parsed)), text);
}

void TestMap::countsStayUnderTheirShare()
{
    for (const std::uint32_t n : {1u, 8u, 64u}) {
        const auto level = MakeLevel(n, 3);
        Views::TMapCounts counts;
        QVERIFY(counts.Build(level->Store));
        const std::uint64_t store = StoreBytes(n);
        QVERIFY2(counts.Bytes() * 100 <= store * 8,
                 qPrintable(
                     QStringLiteral("%1 bytes for a store of %2").arg(counts.Bytes()).arg(store)));
    }
}

/* A reload of the same size counts again into the same memory: every count is the new
 * level's, none left of the old one. */
void TestMap::countsMadeAgainInTheirOwnMemory()
{
    const auto before = MakeLevel(4, 8), after = MakeLevel(4, 9);
    Views::TMapCounts reused, fresh;
    QVERIFY(reused.Build(before->Store));
    QVERIFY(reused.Build(after->Store));
    QVERIFY(fresh.Build(after->Store));
    for (int e = -3; e >= Views::MapSmallestExponentFor(4); --e)
        for (const bool info : {false, true}) {
            Views::TMapLayers layers;
            layers.Info = info;
            const Views::TMapView view = Views::MapViewAt(4, e, 128, 128, 40, 40);
            TPicture a(40, 40), b(40, 40);
            Views::DrawMap(a.Pixels(), after->Store, &reused, view, layers);
            Views::DrawMap(b.Pixels(), after->Store, &fresh, view, layers);
            QVERIFY(std::equal(a.Pixels().Data, a.Pixels().Data + 40 * 40, b.Pixels().Data));
        }
}

namespace {

/* Whether the two sets of counts draw the level alike at every scale that reads them. */
bool DrawAlike(const TMapStore &store, const Views::TMapCounts &a, const Views::TMapCounts &b)
{
    const std::uint32_t n = store.SegmentCount;
    for (int e = -3; e >= Views::MapSmallestExponentFor(n); --e)
        for (const bool info : {false, true}) {
            const Views::TMapView view = Views::MapViewAt(n, e, 32 * n + 5, 32 * n + 3, 40, 40);
            Views::TMapLayers layers;
            layers.Info = info;
            TPicture one(40, 40), other(40, 40);
            Views::DrawMap(one.Pixels(), store, &a, view, layers);
            Views::DrawMap(other.Pixels(), store, &b, view, layers);
            if (!std::equal(one.Pixels().Data, one.Pixels().Data + 40 * 40, other.Pixels().Data))
                return false;
        }
    return true;
}

} // namespace

void TestMap::countsMadeAsALoadReads_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("load");
    QTest::addColumn<bool>("taken");
    for (const int n : {1, 3, 4})
        QTest::addRow("whole, %d", n) << n << "whole" << true;
    QTest::addRow("a row short") << 4 << "short" << false;
    QTest::addRow("rows out of order") << 4 << "out of order" << false;
    QTest::addRow("another store's rows") << 4 << "another store" << false;
    QTest::addRow("dropped") << 4 << "dropped" << false;
    QTest::addRow("sized again") << 4 << "sized again" << false;
}

/* The counts made row by row as a load shows the rows are those made after it; what was not
 * shown whole, in order, from the store they are taken for, leaves the counts held as they were. */
void TestMap::countsMadeAsALoadReads()
{
    QFETCH(int, count);
    QFETCH(QString, load);
    QFETCH(bool, taken);
    const auto n = std::uint32_t(count);
    const auto level = MakeLevel(n, 31), other = MakeLevel(n, 32);
    Views::TMapCounts made, held, otherCounts;
    QVERIFY(made.Build(level->Store));
    QVERIFY(held.Build(other->Store) && otherCounts.Build(other->Store));

    Views::TLoadCounter counter;
    counter.Sized(n);
    const TMapStore &rows = load == "another store" ? other->Store : level->Store;
    // The segment map's rows, then the info map's, as a load reads its files.
    for (std::uint32_t y = 0; y < n; ++y) {
        const std::uint32_t shown = load == "out of order" && y < 2 ? 1 - y : y;
        counter.Row(shown, rows.Segments[shown]);
    }
    for (std::uint32_t y = 0; y < n; ++y) {
        if (load == "short" && y == n - 1)
            break;
        counter.Row(y, rows.InfoSegments[y]);
    }
    if (load == "dropped")
        counter.Drop();
    if (load == "sized again")
        counter.Sized(n);
    QCOMPARE(counter.Take(level->Store, held), taken);
    if (taken)
        QVERIFY(DrawAlike(level->Store, held, made));
    else
        QVERIFY(DrawAlike(other->Store, held, otherCounts));
    QVERIFY(!counter.Take(level->Store, held)); // taken once
}

namespace {

/* Each cell's class for the reach layer, by a plain flood of every region: 1 unreached, 2 of
 * a region apart, 0 else; and the cells of the blocked and apart waypoints, by index. */
struct TCellClasses {
    std::vector<std::uint8_t> Class;
    std::vector<bool> Problem;
};

TCellClasses ClassesByFlood(const TLevelCells &cells, TReachOptions options)
{
    const std::int64_t side = cells.Side();
    const std::uint32_t n = cells.Level.Count;
    const auto open = [&](std::int64_t x, std::int64_t y) {
        return cells.IsSet(x, y) == options.OpenSet;
    };
    std::vector<std::int64_t> region(std::size_t(side * side), -1);
    std::int64_t regions = 0;
    for (std::int64_t i = 0; i < side * side; ++i) {
        if (!open(i % side, i / side) || region[std::size_t(i)] >= 0)
            continue;
        std::deque<std::int64_t> queue{i};
        region[std::size_t(i)] = regions;
        while (!queue.empty()) {
            const std::int64_t at = queue.front();
            queue.pop_front();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::int64_t x = at % side + dx, y = at / side + dy;
                    if ((dx || dy) && (options.Diagonal || !dx || !dy) && x >= 0 && y >= 0
                        && x < side && y < side && open(x, y)
                        && region[std::size_t(y * side + x)] < 0) {
                        region[std::size_t(y * side + x)] = regions;
                        queue.push_back(y * side + x);
                    }
                }
        }
        ++regions;
    }
    std::vector<std::int64_t> waypoints(std::size_t(regions), 0), onCells; // reading order
    for (std::uint32_t y = n; y-- > 0;)
        for (std::uint32_t x = 0; x < n; ++x)
            for (const TWaypointPos &wp : cells.Level.Waypoints[std::size_t(y) * n + x].WP)
                if (wp.Present())
                    onCells.push_back((std::int64_t(y) * 64 + wp.CellRow()) * side
                                      + std::int64_t(x) * 64 + wp.CellColumn());
    for (const std::int64_t at : onCells)
        if (region[std::size_t(at)] >= 0)
            ++waypoints[std::size_t(region[std::size_t(at)])];
    std::int64_t main = -1;
    for (const std::int64_t at : onCells) {
        const std::int64_t r = region[std::size_t(at)];
        if (r >= 0 && (main < 0 || waypoints[std::size_t(r)] > waypoints[std::size_t(main)]))
            main = r;
    }
    TCellClasses classes{std::vector<std::uint8_t>(std::size_t(side * side), 0),
                         std::vector<bool>(std::size_t(side * side), false)};
    for (std::size_t i = 0; i < classes.Class.size(); ++i)
        if (region[i] >= 0 && region[i] != main)
            classes.Class[i] = waypoints[std::size_t(region[i])] == 0 ? 1 : 2;
    for (const std::int64_t at : onCells)
        if (region[std::size_t(at)] < 0 || region[std::size_t(at)] != main)
            classes.Problem[std::size_t(at)] = true;
    return classes;
}

} // namespace

void TestMap::reachLayer_data()
{
    QTest::addColumn<int>("exponent");
    QTest::addColumn<bool>("openSet");
    QTest::addColumn<bool>("diagonal");
    // Every grain: a cell's square, pixels of 2 and 4 cells worked out again from the
    // segments, of 8 to 32 kept for blocks, of whole segments and more summed.
    for (int e = 2; e >= -8; --e)
        QTest::addRow("scale %s", Views::MapScaleText(e).c_str()) << e << false << false;
    for (const int e : {0, -1, -3, -6})
        QTest::addRow("scale %s open set diagonal", Views::MapScaleText(e).c_str())
            << e << true << true;
}

void TestMap::reachLayer()
{
    QFETCH(int, exponent);
    QFETCH(bool, openSet);
    QFETCH(bool, diagonal);
    // Noise, and rooms of every size across the segments' edges: sealed ones with no
    // waypoint and with one, and the rest of the level with the most.
    TLevelCells cells(2);
    const std::int64_t side = cells.Side();
    std::mt19937 random(11);
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x)
            if (random() % 100 < 25)
                cells.Set(x, y);
    const auto room = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        for (std::int64_t x = x0; x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y)
                cells.Set(x, y, x == x0 || x == x1 || y == y0 || y == y1);
    };
    room(40, 40, 150, 100);
    room(170, 150, 250, 250);
    room(3, 200, 60, 230);
    room(100, 130, 104, 136);
    cells.Waypoint(200, 200, 1); // in the second room: apart
    cells.Waypoint(20, 10, 2);
    cells.Waypoint(230, 20, 3);
    cells.Waypoint(120, 180, 1);
    cells.Waypoint(170, 160, 4); // on its wall: blocked
    const TReachOptions options{openSet, diagonal};
    const TMapStore store = cells.Store();
    const std::optional<TReach> reach = WorkOutReach(store, options, {}, true);
    QVERIFY(reach);
    const TCellClasses classes = ClassesByFlood(cells, options);

    const int width = 150, height = 130;
    const Views::TMapView view = Views::MapViewAt(4, exponent, 131, 117, width, height);
    TPicture base(width, height), layered(width, height);
    Views::DrawMap(base.Pixels(), store, nullptr, view, {});
    Views::TMapLayers layers;
    layers.Reach = &*reach;
    Views::DrawMap(layered.Pixels(), store, nullptr, view, layers);
    const std::int64_t pSide = Views::MapSide(4, exponent);
    const std::int64_t g = exponent >= 0 ? 1 : std::int64_t(1) << -exponent;
    // The problem waypoints' marks over the view, as waypoints' markers are: every 1-pixel
    // black ring, then the pink squares (a cell's from 2 pixels a cell, else 3 × 3 about
    // the pixel that holds it). 1 black, 2 pink.
    std::vector<std::uint8_t> marks(std::size_t(width) * height, 0);
    for (const std::uint8_t mark : {1, 2})
        for (std::int64_t row = 0; row < side; ++row)
            for (std::int64_t c = 0; c < side; ++c) {
                if (!classes.Problem[std::size_t(row * side + c)])
                    continue;
                const std::int64_t t = side - 1 - row;
                std::int64_t left = c << std::max(exponent, 0), top = t << std::max(exponent, 0);
                std::int64_t square = std::int64_t(1) << std::max(exponent, 0);
                if (exponent < 1) {
                    left = (c >> -exponent) - 1;
                    top = (t >> -exponent) - 1;
                    square = 3;
                }
                const std::int64_t grow = mark == 1 ? 1 : 0;
                for (std::int64_t py = top - grow; py < top + square + grow; ++py)
                    for (std::int64_t px = left - grow; px < left + square + grow; ++px) {
                        const std::int64_t vx = px - view.Left, vy = py - view.Top;
                        if (px >= 0 && py >= 0 && px < pSide && py < pSide && vx >= 0 && vy >= 0
                            && vx < width && vy < height)
                            marks[std::size_t(vy * width + vx)] = mark;
                    }
            }
    int coloured = 0;
    for (int vy = 0; vy < height; ++vy)
        for (int vx = 0; vx < width; ++vx) {
            const std::int64_t px = view.Left + vx, py = view.Top + vy;
            TPixel want = base.Pixels().Row(vy)[vx];
            if (px >= 0 && py >= 0 && px < pSide && py < pSide) {
                // The cells under the pixel, row from the top of the level.
                const std::int64_t c0 = exponent >= 0 ? px >> exponent : px * g;
                const std::int64_t t0 = exponent >= 0 ? py >> exponent : py * g;
                int open = 0, unreached = 0, apart = 0;
                for (std::int64_t t = t0; t < std::min(t0 + g, side); ++t)
                    for (std::int64_t c = c0; c < std::min(c0 + g, side); ++c) {
                        const std::int64_t row = side - 1 - t;
                        const std::size_t i = std::size_t(row * side + c);
                        open += cells.IsSet(c, row) == openSet;
                        unreached += classes.Class[i] == 1;
                        apart += classes.Class[i] == 2;
                    }
                if (2 * unreached > open)
                    want = Views::UnreachedCell;
                else if (2 * apart > open)
                    want = Views::ApartCell;
                if (const std::uint8_t mark = marks[std::size_t(vy * width + vx)])
                    want = mark == 2 ? Views::ReachProblemMark : Black;
            }
            coloured += want != base.Pixels().Row(vy)[vx];
            const TPixel got = layered.Pixels().Row(vy)[vx];
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3, expected %4")
                                     .arg(vx)
                                     .arg(vy)
                                     .arg(got, 8, 16)
                                     .arg(want, 8, 16)));
        }
    QVERIFY(coloured > 0); // the view shows some of the layer
}

void TestMap::refusesWhatItCannotDraw()
{
    const auto level = MakeLevel(2, 5);
    TPicture picture(8, 8);
    auto draw = [&](int e, int width) {
        Views::DrawMap(picture.Pixels(), level->Store, nullptr,
                       Views::MapViewAt(2, e, 0, 0, width, 8), {});
    };
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, draw(0, 9)); // not the view's size
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, draw(5, 8)); // beyond 16 pixels a cell
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, draw(-8, 8)); // 128 cells is one pixel
    TMapStore empty;
    QVERIFY_THROWS_EXCEPTION(
        std::invalid_argument,
        Views::DrawMap(picture.Pixels(), empty, nullptr, Views::MapViewAt(0, 0, 0, 0, 8, 8), {}));
}

QTEST_GUILESS_MAIN(TestMap)
#include "tst_map.moc"
