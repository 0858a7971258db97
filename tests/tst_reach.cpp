/*
 * Works out the reach of levels built in memory with WorkOutReach and holds each result to a
 * second answer. Flood builds that answer with a plain breadth-first flood, one cell at a time,
 * and fills the same TReach fields, so that CompareReach can check them one by one. CompareCells
 * does the same for the cell classes that WorkOutReach keeps on request. The hand-drawn levels are
 * also held to literal answers, which in turn keeps the flood honest. The last test uses the
 * progress callback alone: what it is told, and that a false from it ends the work without a
 * result.
 */
#include "FixtureWriter.h"
#include "LevelCells.h"
#include "Reach.h"

#include <QtTest>

#include <algorithm>
#include <deque>

/*
 * The reach of a level against a flood of every cell of the level, one cell at a time, on
 * levels whose walls cross the segments' edges in every way; and the rules on small levels
 * drawn by hand, where the answer is known without any flood.
 */
class TestReach : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table,
    // and the test then runs once for each row. Renaming one of the pair alone breaks the link.
    void matchesAFloodOfEveryCell_data();
    void matchesAFloodOfEveryCell();
    void rules_data();
    void rules();
    void stopsWhenAsked();
};

namespace {

// A fixed generator, so that a level depends on its seed alone and a failing row fails again on
// the next run. State must not be 0: the shifts and XORs would then give 0 for good.
struct TXorShift {
    std::uint64_t State;
    std::uint64_t Next()
    {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return State;
    }
};

/* Walls of random crosses and lines over noise: regions that cross the segments' edges and
 * corners in every way, some sealed, some cells of one. Without noise and with few walls,
 * many segments are wholly open or wholly set. */
TLevelCells RandomCells(std::int32_t exponent, std::uint64_t seed, unsigned percentSet,
                        bool fewWalls = false)
{
    TLevelCells cells(exponent);
    // The added 1 keeps the state from being 0 for seed 0, which the row with exponent 0 and 0
    // percent uses.
    TXorShift random{seed * 0x9E3779B97F4A7C15u + 1};
    const std::int64_t side = cells.Side();
    // The noise draws one number per cell even at 0 or 100 percent. A remainder below 100 is never
    // under 0 and always under 100, so those two give a level wholly open or wholly set before the
    // walls.
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x)
            if (random.Next() % 100 < percentSet)
                cells.Set(x, y);
    // The number of walls grows with the side: a side of 256 gets 16, or 2 with few walls. A side
    // of 64 with few walls gets 64 / 128 = 0, so its one segment stays uniform.
    for (int wall = 0; wall < int(side / (fewWalls ? 128 : 16)); ++wall) {
        const std::int64_t at = std::int64_t(random.Next() % std::uint64_t(side));
        const bool across = random.Next() & 1;
        // A door, about one cell in 16, is a cell the wall skips: it keeps what the noise gave it
        // and may still be set.
        for (std::int64_t i = 0; i < side; ++i)
            if (random.Next() % 16 != 0) // with doors
                across ? cells.Set(i, at) : cells.Set(at, i);
    }
    // Each segment has four waypoint slots, numbered from 1, and each is filled two times in
    // three. The cell is drawn without a look at whether it is set, so that blocked waypoints turn
    // up too.
    for (std::uint32_t s = 0; s < cells.Level.Count * cells.Level.Count; ++s)
        for (unsigned k = 1; k <= 4; ++k)
            if (random.Next() % 3 != 0)
                cells.Waypoint(
                    std::int64_t(s % cells.Level.Count) * 64 + std::int64_t(random.Next() % 64),
                    std::int64_t(s / cells.Level.Count) * 64 + std::int64_t(random.Next() % 64), k);
    return cells;
}

/* What the map's reach layer shows of a cell. */
enum TCellClass : std::uint8_t { Other, Unreached, Apart };

/* The reach worked out cell by cell: a flood from each open cell not yet in a region. With
 * classes, each cell's class too, row by row from the bottom. */
TReach Flood(const TLevelCells &cells, TReachOptions options,
             std::vector<std::uint8_t> *classes = nullptr)
{
    // Three passes that depend on each other: first the regions and their sizes, then the
    // waypoints in reading order with a count for each region, then the main region and all that
    // is measured against it.
    const std::uint32_t n = cells.Level.Count;
    const std::int64_t side = cells.Side();
    // OpenSet turns the meaning of a set cell round: with it, set cells are the open ones; without
    // it, the clear ones are.
    const auto open = [&](std::int64_t x, std::int64_t y) {
        return cells.IsSet(x, y) == options.OpenSet;
    };
    // Holds a region's number for each cell, row by row from the bottom. Closed cells keep −1
    // after the flood, and the later passes rely on that.
    std::vector<std::int64_t> region(std::size_t(side * side), -1);
    std::vector<std::uint64_t> sizes;
    for (std::int64_t y0 = 0; y0 < side; ++y0)
        for (std::int64_t x0 = 0; x0 < side; ++x0) {
            if (!open(x0, y0) || region[std::size_t(y0 * side + x0)] >= 0)
                continue;
            // The number is also the region's index in sizes and waypoints, so it is taken before
            // the new entry is added.
            const std::int64_t id = std::int64_t(sizes.size());
            sizes.push_back(0);
            std::deque<std::pair<std::int64_t, std::int64_t>> queue{{x0, y0}};
            // A cell gets its region when it is queued, not when it is taken out. Otherwise
            // several neighbours could queue it, and its region's size would count it more than
            // once.
            region[std::size_t(y0 * side + x0)] = id;
            while (!queue.empty()) {
                const auto [x, y] = queue.front();
                queue.pop_front();
                ++sizes[std::size_t(id)];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Skips the cell itself and, without Diagonal, its four corner neighbours.
                        // A diagonal step does not look at the two cells beside it, so it passes
                        // between two closed cells that touch at a corner.
                        if ((dx == 0 && dy == 0) || (!options.Diagonal && dx != 0 && dy != 0))
                            continue;
                        const std::int64_t nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= side || ny >= side || !open(nx, ny)
                            || region[std::size_t(ny * side + nx)] >= 0)
                            continue;
                        region[std::size_t(ny * side + nx)] = id;
                        queue.push_back({nx, ny});
                    }
            }
        }
    struct TPlaced {
        std::uint32_t X, Y;
        unsigned K;
        std::int64_t Cx, Cy, Region; // −1: blocked
    };
    std::vector<TPlaced> placed; // reading order
    std::vector<std::uint64_t> waypoints(sizes.size(), 0);
    // Reading order starts with the top row, which has the highest y. The test before the
    // decrement lets an unsigned y run from n − 1 down to 0 and stop there.
    for (std::uint32_t y = n; y-- > 0;)
        for (std::uint32_t x = 0; x < n; ++x)
            for (unsigned k = 0; k < 4; ++k) {
                const TWaypointPos &wp = cells.Level.Waypoints[std::size_t(y) * n + x].WP[k];
                if (!wp.Present())
                    continue;
                const std::int64_t cx = std::int64_t(x) * 64 + wp.CellColumn(),
                                   cy = std::int64_t(y) * 64 + wp.CellRow();
                // After the flood every open cell has a region, so −1 here means exactly that the
                // waypoint stands on a closed cell.
                const std::int64_t id = open(cx, cy) ? region[std::size_t(cy * side + cx)] : -1;
                if (id >= 0)
                    ++waypoints[std::size_t(id)];
                placed.push_back({x, y, k + 1, cx, cy, id});
            }
    TReach reach;
    reach.SegmentCount = n;
    reach.Options = options;
    reach.Waypoints = placed.size();
    std::int64_t main = -1;
    // With no region at all the list is empty and max_element would return its end, which must not
    // be read; hence the 0.
    const std::uint64_t most =
        waypoints.empty() ? 0 : *std::max_element(waypoints.begin(), waypoints.end());
    // Takes the first waypoint whose region holds the most, so reading order settles a tie.
    // Blocked waypoints are passed over; if there are no others, main stays −1 and the reach has
    // no main region.
    for (const TPlaced &p : placed)
        if (main < 0 && p.Region >= 0 && waypoints[std::size_t(p.Region)] == most)
            main = p.Region;
    if (main >= 0) {
        reach.Main = TRegionSize{sizes[std::size_t(main)], waypoints[std::size_t(main)]};
        // Counts the regions with at least one waypoint, less the main one. Regions without
        // waypoints are not apart but unreached.
        reach.RegionsApart = std::uint64_t(std::count_if(waypoints.begin(), waypoints.end(),
                                                         [](std::uint64_t w) { return w > 0; }))
            - 1;
    }
    reach.ProblemCounts.assign(std::size_t(n) * n, 0);
    for (const TPlaced &p : placed) {
        // The test for a region of 0 or more matters when there is no main region: main is then −1
        // too, and a blocked waypoint would otherwise pass for one in the main region.
        if (p.Region >= 0 && p.Region == main)
            continue;
        TReachProblem problem{{p.X, p.Y}, p.K, p.Cx, p.Cy, p.Region < 0, {}};
        if (p.Region < 0) {
            ++reach.Blocked;
            // Two counts share one number: blocked waypoints add 1, apart ones 16. A segment has
            // at most four waypoints, so the low part never carries into the high one. One blocked
            // and two apart give 1 + 32 = 33.
            reach.ProblemCounts[std::size_t(p.Y) * n + p.X] += 1;
        } else {
            problem.Region = {sizes[std::size_t(p.Region)], waypoints[std::size_t(p.Region)]};
            ++reach.Apart;
            reach.ProblemCounts[std::size_t(p.Y) * n + p.X] += 16;
        }
        reach.Problems.push_back(problem);
    }
    reach.Unreached.assign(std::size_t(n) * n, 0);
    // open() has to be asked before the region is used as an index, since a closed cell's region
    // is −1.
    for (std::int64_t y = 0; y < side; ++y)
        for (std::int64_t x = 0; x < side; ++x)
            if (open(x, y) && waypoints[std::size_t(region[std::size_t(y * side + x)])] == 0) {
                ++reach.Unreached[std::size_t(y / 64) * n + std::size_t(x / 64)];
                ++reach.UnreachedCells;
            }
    reach.UnreachedSegments = std::uint64_t(std::count_if(
        reach.Unreached.begin(), reach.Unreached.end(), [](std::uint16_t u) { return u > 0; }));
    if (classes) {
        // Other stands both for closed cells and for the main region. Without a main region no
        // region has a waypoint, so every open cell becomes Unreached.
        classes->assign(std::size_t(side * side), Other);
        for (std::size_t i = 0; i < classes->size(); ++i)
            if (region[i] >= 0 && region[i] != main)
                (*classes)[i] = waypoints[std::size_t(region[i])] == 0 ? Unreached : Apart;
    }
    return reach;
}

/* The classes kept with a reach against those of a flood of every cell: each segment's cells
 * worked out again, its open and apart cells, and its blocks' majorities. */
void CompareCells(const TLevelCells &cells, const TReach &reach,
                  const std::vector<std::uint8_t> &want)
{
    // The classes are there only when WorkOutReach was asked for them with its last argument.
    QVERIFY(reach.Cells);
    const TReachCells &kept = *reach.Cells;
    const TMapStore store = cells.Store();
    const std::uint32_t n = cells.Level.Count;
    const std::int64_t side = cells.Side();
    const bool openSet = reach.Options.OpenSet;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            // One word for each row of the segment, with bit c for column c.
            std::uint64_t unreached[64], apart[64];
            kept.ClassesOf(store, {x, y}, unreached, apart);
            // Counts for the 8 × 8 blocks of 8 cells a side. The blocks of 16 and 32 cells are
            // summed from these below, so the cells are walked only once.
            unsigned open8[8][8] = {}, unreached8[8][8] = {}, apart8[8][8] = {};
            unsigned open = 0, apartCells = 0;
            for (unsigned r = 0; r < 64; ++r)
                for (unsigned c = 0; c < 64; ++c) {
                    const std::int64_t cx = std::int64_t(x) * 64 + c, cy = std::int64_t(y) * 64 + r;
                    const std::uint8_t got = (unreached[r] >> c & 1) ? Unreached
                        : (apart[r] >> c & 1)                        ? Apart
                                                                     : Other;
                    const std::uint8_t is = want[std::size_t(cy * side + cx)];
                    if (got != is)
                        QFAIL(qPrintable(QStringLiteral("cell %1, %2 is %3, not %4")
                                             .arg(cx)
                                             .arg(cy)
                                             .arg(got)
                                             .arg(is)));
                    const bool isOpen = cells.IsSet(cx, cy) == openSet;
                    open += isOpen;
                    apartCells += is == Apart;
                    open8[r / 8][c / 8] += isOpen;
                    unreached8[r / 8][c / 8] += is == Unreached;
                    apart8[r / 8][c / 8] += is == Apart;
                }
            QCOMPARE(kept.OpenIn({x, y}), open);
            QCOMPARE(kept.ApartIn({x, y}), apartCells);
            // Blocks are numbered row by row from the bottom left. With g = 32 there are two a
            // side: the upper left one, by = 1 and bx = 0, sums j from 4 to 7 and i from 0 to 3,
            // and is bit 2.
            for (const unsigned g : {8u, 16u, 32u})
                for (unsigned by = 0; by < 64 / g; ++by)
                    for (unsigned bx = 0; bx < 64 / g; ++bx) {
                        unsigned o = 0, u = 0, a = 0;
                        for (unsigned j = by * g / 8; j < (by + 1) * g / 8; ++j)
                            for (unsigned i = bx * g / 8; i < (bx + 1) * g / 8; ++i) {
                                o += open8[j][i];
                                u += unreached8[j][i];
                                a += apart8[j][i];
                            }
                        const unsigned bit = by * (64 / g) + bx;
                        // A majority is more than half of the block's open cells, not of all its
                        // cells. Of 20 open cells, 11 unreached set the bit (22 > 20) and 10 do
                        // not. A block with no open cell has its bit clear, as 0 > 0 is false.
                        QCOMPARE(bool(kept.UnreachedBlocks({x, y}, g) >> bit & 1), 2 * u > o);
                        QCOMPARE(bool(kept.ApartBlocks({x, y}, g) >> bit & 1), 2 * a > o);
                    }
        }
}

// Puts every compared field of a problem into one string, so that a failed comparison shows both
// problems in full. A blocked waypoint has no region and ends in 0/0.
QString Said(const TReachProblem &p)
{
    return QStringLiteral("wp %1 of %2,%3 at %4,%5 %6 %7/%8")
        .arg(p.K)
        .arg(p.Segment.X)
        .arg(p.Segment.Y)
        .arg(p.CellX)
        .arg(p.CellY)
        .arg(p.Blocked ? "blocked" : "apart")
        .arg(p.Region.Cells)
        .arg(p.Region.Waypoints);
}

void CompareReach(const TReach &got, const TReach &want)
{
    QCOMPARE(got.Waypoints, want.Waypoints);
    // Both must agree on having a main region before either is read.
    QCOMPARE(got.Main.has_value(), want.Main.has_value());
    if (want.Main) {
        QCOMPARE(got.Main->Cells, want.Main->Cells);
        QCOMPARE(got.Main->Waypoints, want.Main->Waypoints);
    }
    QCOMPARE(got.Blocked, want.Blocked);
    QCOMPARE(got.Apart, want.Apart);
    QCOMPARE(got.RegionsApart, want.RegionsApart);
    // A difference in length leaves the function here, so the loop below never reads past the end
    // of got's list. The order of the problems is part of what is compared.
    QCOMPARE(got.Problems.size(), want.Problems.size());
    for (std::size_t i = 0; i < want.Problems.size(); ++i)
        QCOMPARE(Said(got.Problems[i]), Said(want.Problems[i]));
    QCOMPARE(got.UnreachedCells, want.UnreachedCells);
    QCOMPARE(got.UnreachedSegments, want.UnreachedSegments);
    QVERIFY(got.Unreached == want.Unreached);
    QVERIFY(got.ProblemCounts == want.ProblemCounts);
}

} // namespace

// Lets a whole level be a column of a test table, which stores its values by Qt's meta-type. The
// macro specialises a Qt template, so it stands outside the unnamed namespace and before the first
// use.
Q_DECLARE_METATYPE(TLevelCells)

void TestReach::matchesAFloodOfEveryCell_data()
{
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("percentSet");
    QTest::addColumn<bool>("openSet");
    QTest::addColumn<bool>("diagonal");
    // Percentages of 0 and 100 with few walls: segments wholly open or wholly set.
    for (const int exponent : {0, 1, 2, 3})
        for (const int percent : {10, 40, 55, 0, 100})
            for (const bool openSet : {false, true})
                for (const bool diagonal : {false, true})
                    QTest::addRow("n%d set%d%s%s", 1 << exponent, percent,
                                  openSet ? " open-set" : "", diagonal ? " diagonal" : "")
                        << exponent << percent << openSet << diagonal;
}

void TestReach::matchesAFloodOfEveryCell()
{
    QFETCH(int, exponent);
    QFETCH(int, percentSet);
    QFETCH(bool, openSet);
    QFETCH(bool, diagonal);
    const bool fewWalls = percentSet == 0 || percentSet == 100;
    // The seed leaves out openSet and diagonal, so the four rows that differ only in these rules
    // run on the same level.
    const TLevelCells cells = RandomCells(exponent, std::uint64_t(exponent * 100 + percentSet),
                                          unsigned(percentSet), fewWalls);
    const TReachOptions options{openSet, diagonal};
    const std::optional<TReach> reach = WorkOutReach(cells.Store(), options);
    QVERIFY(reach);
    std::vector<std::uint8_t> classes;
    const TReach flood = Flood(cells, options, &classes);
    CompareReach(*reach, flood);
    // Without the last argument no classes are kept. The second run, with it, must still give the
    // same figures as the first.
    QVERIFY(!reach->Cells);
    const std::optional<TReach> withCells = WorkOutReach(cells.Store(), options, {}, true);
    QVERIFY(withCells);
    CompareReach(*withCells, flood);
    CompareCells(cells, *withCells, classes);
}

/* Small levels drawn by hand, each with what it must give. */
void TestReach::rules_data()
{
    QTest::addColumn<TLevelCells>("cells");
    QTest::addColumn<bool>("diagonal");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>(
        "summary"); // main cells/waypoints, apart, regions apart, blocked, unreached

    {
        // A wall down column 20 of one segment: two waypoints left of it, one right.
        TLevelCells cells(0);
        for (int y = 0; y < 64; ++y)
            cells.Set(20, y);
        cells.Waypoint(5, 5, 1);
        cells.Waypoint(6, 40, 2);
        cells.Waypoint(30, 30, 3);
        cells.Waypoint(20, 10, 4); // on the wall
        // The wall leaves 20 × 64 = 1280 cells on its left and 43 × 64 = 2752 on its right. The
        // left has two waypoints to one and is the main region; it would be the smaller one by
        // cells.
        QTest::addRow("a wall splits a segment")
            << cells << false
            << QStringList{QStringLiteral("wp 3 of 0,0 at 30,30 apart 2752/1"),
                           QStringLiteral("wp 4 of 0,0 at 20,10 blocked 0/0")}
            << QStringLiteral("1280/2 1 1 1 0");
    }
    {
        // Open cells only on a diagonal through the corner of four segments: (63, 63) in
        // segment 0, 0 touches (64, 64) in segment 1, 1 at a corner alone. A waypoint cannot
        // stand on a segment's cell 0, 0: the one above is a cell further on.
        TLevelCells cells(1);
        for (std::int64_t y = 0; y < 128; ++y)
            for (std::int64_t x = 0; x < 128; ++x)
                cells.Set(x, y);
        for (const auto &[x, y] : {std::pair{62, 62}, {63, 63}, {64, 64}, {65, 65}})
            cells.Set(x, y, false);
        cells.Waypoint(63, 63, 1);
        cells.Waypoint(65, 65, 1);
        cells.Waypoint(62, 62, 2);
        // Four moves leave four regions of one cell. The waypoint at 65,65 is in the top row of
        // segments and so read first, which makes its cell the main region. The cell 64,64 has no
        // waypoint and is the one unreached.
        QTest::addRow("through a corner up to the right, four moves")
            << cells << false
            << QStringList{QStringLiteral("wp 1 of 0,0 at 63,63 apart 1/1"),
                           QStringLiteral("wp 2 of 0,0 at 62,62 apart 1/1")}
            << QStringLiteral("1/1 2 2 0 1");
        QTest::addRow("through a corner up to the right, eight moves")
            << cells << true << QStringList{} << QStringLiteral("4/3 0 0 0 0");
    }
    {
        // The other diagonal: (63, 64) in segment 0, 1 touches (64, 63) in segment 1, 0.
        TLevelCells cells(1);
        for (std::int64_t y = 0; y < 128; ++y)
            for (std::int64_t x = 0; x < 128; ++x)
                cells.Set(x, y);
        cells.Set(63, 64, false);
        cells.Set(64, 63, false);
        cells.Waypoint(64, 63, 3);
        cells.Waypoint(63, 64, 2);
        QTest::addRow("through a corner down to the right, four moves")
            << cells << false << QStringList{QStringLiteral("wp 3 of 1,0 at 64,63 apart 1/1")}
            << QStringLiteral("1/1 1 1 0 0");
        QTest::addRow("through a corner down to the right, eight moves")
            << cells << true << QStringList{} << QStringLiteral("2/2 0 0 0 0");
    }
    {
        // Two sealed rooms of one waypoint each: the main one is the first in reading order,
        // the top row first.
        TLevelCells cells(1);
        // Walling both rows makes the rooms equal, 63 × 128 = 8064 cells each, so that neither
        // waypoints nor cells can settle the tie.
        for (std::int64_t i = 0; i < 128; ++i) {
            cells.Set(i, 64);
            cells.Set(i, 63);
        }
        cells.Waypoint(100, 10, 1); // segment 1, 0
        cells.Waypoint(10, 100, 4); // segment 0, 1: read first
        QTest::addRow("a tie goes to the first in reading order")
            << cells << false << QStringList{QStringLiteral("wp 1 of 1,0 at 100,10 apart 8064/1")}
            << QStringLiteral("8064/1 1 1 0 0");
    }
    {
        // A room sealed inside one segment holds the most waypoints: the main region touches
        // no segment's edge. The rest of the level and a smaller room are apart.
        TLevelCells cells(1);
        // Walls from 10 to 30 enclose 19 × 19 = 361 cells, and those of the second room, 11 cells
        // a side, 9 × 9 = 81. With their walls the rooms take 21 × 21 = 441 and 11 × 11 = 121
        // cells, which leaves 16384 − 441 − 121 = 15822 for the rest.
        for (std::int64_t i = 0; i <= 20; ++i) {
            cells.Set(10 + i, 10);
            cells.Set(10 + i, 30);
            cells.Set(10, 10 + i);
            cells.Set(30, 10 + i);
        }
        for (std::int64_t i = 0; i <= 10; ++i) {
            cells.Set(80 + i, 10);
            cells.Set(80 + i, 20);
            cells.Set(80, 10 + i);
            cells.Set(90, 10 + i);
        }
        cells.Waypoint(15, 15, 1);
        cells.Waypoint(25, 25, 2);
        cells.Waypoint(20, 12, 3);
        cells.Waypoint(50, 45, 4); // the rest of the level
        cells.Waypoint(100, 100, 1); // the rest too
        cells.Waypoint(85, 15, 1); // the smaller room
        QTest::addRow("a room inside a segment is the main region")
            << cells << false
            << QStringList{QStringLiteral("wp 1 of 1,1 at 100,100 apart 15822/2"),
                           QStringLiteral("wp 4 of 0,0 at 50,45 apart 15822/2"),
                           QStringLiteral("wp 1 of 1,0 at 85,15 apart 81/1")}
            << QStringLiteral("361/3 3 2 0 0");
    }
    {
        // No waypoint at all: no main region, every open cell unreached.
        TLevelCells cells(1);
        cells.Set(3, 3);
        // All 128 × 128 = 16384 cells but the one set are open, and none has a waypoint to reach
        // it from.
        QTest::addRow("no waypoints")
            << cells << false << QStringList{} << QStringLiteral("none 0 0 0 16383");
    }
    {
        // Only blocked waypoints: no main region either.
        TLevelCells cells(0);
        cells.Set(1, 1);
        cells.Waypoint(1, 1, 2);
        QTest::addRow("only blocked waypoints")
            << cells << false << QStringList{QStringLiteral("wp 2 of 0,0 at 1,1 blocked 0/0")}
            << QStringLiteral("none 0 0 1 4095");
    }
}

void TestReach::rules()
{
    QFETCH(TLevelCells, cells);
    QFETCH(bool, diagonal);
    QFETCH(QStringList, problems);
    QFETCH(QString, summary);
    const std::optional<TReach> reach = WorkOutReach(cells.Store(), {false, diagonal});
    QVERIFY(reach);
    QStringList said;
    for (const TReachProblem &p : reach->Problems)
        said << Said(p);
    QCOMPARE(said, problems);
    const QString main = reach->Main
        ? QStringLiteral("%1/%2").arg(reach->Main->Cells).arg(reach->Main->Waypoints)
        : QStringLiteral("none");
    // Joins the figures in the order that the summary column gives them.
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(main)
                 .arg(reach->Apart)
                 .arg(reach->RegionsApart)
                 .arg(reach->Blocked)
                 .arg(reach->UnreachedCells),
             summary);
    std::vector<std::uint8_t> classes;
    // The result has already matched the drawn answer, so this comparison also tests the flood
    // that the random levels depend on.
    const TReach flood = Flood(cells, {false, diagonal}, &classes);
    CompareReach(*reach, flood);
    const std::optional<TReach> withCells =
        WorkOutReach(cells.Store(), {false, diagonal}, {}, true);
    QVERIFY(withCells);
    CompareCells(cells, *withCells, classes);
}

void TestReach::stopsWhenAsked()
{
    const TLevelCells cells = RandomCells(2, 7, 30);
    const TMapStore store = cells.Store();
    std::vector<double> told;
    // Makes a callback that notes each fraction it is told and asks to stop from the first one
    // that reaches when. It copies when, a parameter that is gone once stopAt returns, but refers
    // to told, which outlives it.
    const auto stopAt = [&](double when) {
        return [&told, when](double done) {
            told.push_back(done);
            return done < when;
        };
    };
    QVERIFY(!WorkOutReach(store, {}, stopAt(0.3)));
    // The last fraction noted is the one that stopped the work. Its upper bound of 0.5 checks that
    // reports come close enough together for a stop to take effect soon.
    QVERIFY(told.back() >= 0.3 && told.back() < 0.5);
    told.clear();
    QVERIFY(!WorkOutReach(store, {}, stopAt(0.7)));
    told.clear();
    // Fractions end at 1, so a limit of 2 is never reached and the work runs to its end. The list
    // was cleared first because a new run starts low again, which would upset the check of the
    // order.
    QVERIFY(WorkOutReach(store, {}, stopAt(2)));
    QVERIFY(std::is_sorted(told.begin(), told.end()));
    QCOMPARE(told.back(), 1.0);

    // One region that is the whole level, flooded from the first row: it tells how far it
    // is as it goes, more often than once a row, and stops there when told to.
    TLevelCells open(4);
    open.Waypoint(5, open.Side() - 5, 1);
    const TMapStore whole = open.Store();
    told.clear();
    QVERIFY(WorkOutReach(whole, {}, stopAt(2)));
    QVERIFY(std::is_sorted(told.begin(), told.end()));
    // The level is 16 segments a side, so more than 33 reports are wanted. The second one must
    // already lie inside the work, above 0 and below 0.9, not at its end.
    QVERIFY(told.size() > 2 * std::size_t(whole.SegmentCount) + 1);
    QVERIFY(told[1] > 0 && told[1] < 0.9);
    told.clear();
    // Lets the first report pass and stops at the second. The count of exactly 2 shows that the
    // callback is not called again once it has returned false.
    QVERIFY(!WorkOutReach(whole, {}, [&told](double done) {
        told.push_back(done);
        return told.size() < 2;
    }));
    QCOMPARE(told.size(), std::size_t(2));
}

// No application object is made, as nothing here needs an event loop. The .moc file is included
// below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_APPLESS_MAIN(TestReach)
#include "tst_reach.moc"
