/*
 * Builds small levels in memory, edits known places in them and checks what comparing them
 * reports. The COMPARED macro runs each such comparison twice, once over two whole stores and once
 * while the edited level's files are being read, and requires equal results from both. The later
 * tests turn to TChangeBase, which takes in one reload after another and must tell what a
 * comparison with the opened level tells, even after the level has been detached and read again.
 * Edits are drawn from fixed seeds, so a failure comes back on the next run.
 */
#include "ChangeBase.h"
#include "Compare.h"
#include "TestSupport.h"

#include <QtTest>

#include <algorithm>
#include <functional>

/*
 * The comparison of two levels: each count, each waypoint case, the order of the changes,
 * levels of different sizes, and nothing changed.
 */

namespace {

/* A 2 × 2 level whose segments are all different from one another and from empty. */
TLevel Base()
{
    // Exponent 1 gives 2 segments a side; the fixed seed 17 makes every call build the same level,
    // which the tests that call this more than once depend on.
    TLevel level = MixedLevel(1, 17);
    NormaliseLevel(level);
    return level;
}

/* Segment (x, y) of a 2 × 2 level. */
std::size_t At(std::uint32_t x, std::uint32_t y)
{
    // Row by row from row 0: (1, 0) is index 1, (0, 1) is index 2 and (1, 1) is index 3. The
    // factor 2 is the level's side, so this index is wrong for any larger level.
    return std::size_t(y) * 2 + x;
}

// A segment row is eight bytes, and the lowest bit of a byte is its leftmost cell. Row 5, column 9
// is bit 1 of byte 8 * 5 + 1 = 41, so the mask is 2.
void SetBit(TSegmentBits &bits, unsigned r, unsigned c, bool on)
{
    const std::uint8_t mask = std::uint8_t(1u << (c % 8));
    if (on)
        bits[8 * r + c / 8] |= mask;
    else
        bits[8 * r + c / 8] &= std::uint8_t(~mask);
}

/* The level's files read as diff reads them: compared with the base row by row, kept
 * nowhere. */
TComparison Streamed(const TLevel &base, TLevel level, bool *keptNothing)
{
    // Stored as a level's files store them: uniform records by their tags alone.
    for (std::size_t i = 0; i < level.Segments.size(); ++i) {
        // The level came in by value, so changing its tags here leaves the caller's level alone.
        const TSegmentBits &bits = level.Segments[i];
        const TInfoCells &info = level.Info[i];
        auto all = [](const auto &cells, std::uint8_t value) {
            return std::all_of(cells.begin(), cells.end(),
                               [=](std::uint8_t v) { return v == value; });
        };
        // Tag 0 stands for all clear, 1 for all set and 2 for bits stored as they are. The info
        // tags below follow the same idea, with 3 as the full value and -1 for a mixed record. A
        // uniform segment thus reaches the comparer without any payload, a path that whole stores
        // would not exercise.
        level.SegmentTags[i] = all(bits, 0) ? 0 : all(bits, 0xFF) ? 1 : 2;
        level.InfoTags[i] = all(info, 0) ? 0 : all(info, 3) ? 1 : -1;
    }
    // The folder and its files go when this function returns, so the comparison has to be finished
    // by then.
    QTemporaryDir dir;
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir.path()).toStdString(), level);
    const TMapStore whole = StoreOf(base);
    // The comparer is given this store as well as the base, and LoadLevel reads into the same one;
    // both must refer to the same object for the check below to mean anything.
    TMapStore read;
    TLevelComparer comparer(whole, read);
    LoadLevel(read, paths, {&comparer, false});
    *keptNothing = read.Segments.Empty() && read.WaypointSegments.Empty()
        && read.InfoSegments.Empty() && read.SegmentCount == level.Count;
    // Asked for after LoadLevel has returned, when all the files have been through the comparer.
    return comparer.Result();
}

/* The comparison of two whole stores, having checked that the streamed one says the same. */
#define COMPARED(comparison, base, level)                                                          \
    const TComparison comparison = CompareLevels(StoreOf(base), StoreOf(level));                   \
    do {                                                                                           \
        bool keptNothing = false;                                                                  \
        QVERIFY(Streamed(base, level, &keptNothing) == comparison);                                \
        QVERIFY(keptNothing);                                                                      \
    } while (false)

} // namespace

// Lets a data row carry an edit as a function, which the test then fetches under exactly this
// type.
Q_DECLARE_METATYPE(std::function<void(TLevel &)>)

class TestCompare : public QObject {
    Q_OBJECT

private slots:
    void oneSegmentChanged_data();
    void oneSegmentChanged();
    void changesInReadingOrder();
    void levelsOfDifferentSizes();
    void sameLevel();
    void heldBaseMatchesTheOpenedLevel();
    void heldBaseStartsAfreshForAnotherSize();
    void detachedBaseNoticesWhatChangedMeanwhile_data();
    void detachedBaseNoticesWhatChangedMeanwhile();
};

void TestCompare::oneSegmentChanged_data()
{
    using TEdit = std::function<void(TLevel &)>;
    QTest::addColumn<TEdit>("prepare"); // applied to both, before the edit
    QTest::addColumn<TEdit>("edit"); // applied to segment (1, 0) of the level only
    QTest::addColumn<uint>("added");
    QTest::addColumn<uint>("removed");
    QTest::addColumn<uint>("info");
    QTest::addColumn<uint>("waypoints");
    QTest::addColumn<bool>("record");

    // The generated segment holds unknown bits, and setting a bit that is already set would count
    // as nothing. Rows that count cells therefore start from a segment that is all clear or all
    // set.
    const TEdit nothing = [](TLevel &) {};
    const TEdit clear = [](TLevel &l) { l.Segments[At(1, 0)].fill(0); };
    const TEdit full = [](TLevel &l) { l.Segments[At(1, 0)].fill(0xFF); };
    QTest::newRow("a cell set") << clear << TEdit([](TLevel &l) {
        SetBit(l.Segments[At(1, 0)], 5, 9, true);
    }) << 1u << 0u << 0u << 0u << false;
    // The two cells are the first and last of the segment, bit 0 of byte 0 and bit 7 of byte 511,
    // so a loop that stops short at either end is caught.
    QTest::newRow("cells cleared") << full << TEdit([](TLevel &l) {
        SetBit(l.Segments[At(1, 0)], 0, 0, false);
        SetBit(l.Segments[At(1, 0)], 63, 63, false);
    }) << 0u << 2u << 0u << 0u << false;
    // The number of set cells is the same before and after, so comparing totals would see no
    // change; added and removed have to be counted cell by cell.
    QTest::newRow("one set, one cleared") << TEdit([](TLevel &l) {
        l.Segments[At(1, 0)].fill(0);
        SetBit(l.Segments[At(1, 0)], 2, 2, true);
    }) << TEdit([](TLevel &l) {
        SetBit(l.Segments[At(1, 0)], 2, 2, false);
        SetBit(l.Segments[At(1, 0)], 1, 1, true);
    }) << 1u << 1u << 0u << 0u << false;
    // Adding 1 or 2 modulo 4 gives another value whatever the cell held: 3 becomes 0 in the first
    // cell, or 1 in the last. Both ends of the 1024 cells are touched.
    QTest::newRow("info cells") << nothing << TEdit([](TLevel &l) {
        TInfoCells &cells = l.Info[At(1, 0)];
        cells[0] = std::uint8_t((cells[0] + 1) & 3);
        cells[1023] = std::uint8_t((cells[1023] + 2) & 3);
    }) << 0u << 0u << 2u << 0u << false;
    // The column moves on by one within its low six bits, 63 wrapping to 0, and the top two bits
    // stay. The expected 4 is a bit mask, bit 2 for WP[2].
    QTest::newRow("a waypoint moved") << nothing << TEdit([](TLevel &l) {
        TWaypointPos &wp = l.Waypoints[At(1, 0)].WP[2];
        wp.Column = std::uint8_t((wp.Column & 0xC0) | (((wp.Column & 63) + 1) & 63));
    }) << 0u << 0u << 0u << 4u << true;
    // Mask 9 is bits 0 and 3, that is 1 + 8, for the two waypoints that go. Both are given
    // positions beforehand, so that there is something to remove.
    QTest::newRow("waypoints removed") << TEdit([](TLevel &l) {
        l.Waypoints[At(1, 0)].WP[0] = {3, 4};
        l.Waypoints[At(1, 0)].WP[3] = {5, 6};
    }) << TEdit([](TLevel &l) {
        l.Waypoints[At(1, 0)].WP[0] = {0, 0};
        l.Waypoints[At(1, 0)].WP[3] = {0x40, 0x80}; // absent too: both six-bit values 0
    }) << 0u << 0u << 0u << 9u << true;
    // The low six bits name the cell and do not change, so no waypoint counts as changed; the
    // record still does, because its bytes differ.
    QTest::newRow("only the top bits of a position") << nothing << TEdit([](TLevel &l) {
        l.Waypoints[At(1, 0)].WP[1].Row ^= 0xC0; // the same cell, other bytes
    }) << 0u << 0u << 0u << 0u << true;
    QTest::newRow("a flag byte") << nothing
                                 << TEdit([](TLevel &l) { l.Waypoints[At(1, 0)].Extra[2] ^= 1; })
                                 << 0u << 0u << 0u << 0u << true;
}

// The preparation is applied before the level is copied, so the edit is the sole difference
// between the two sides.
void TestCompare::oneSegmentChanged()
{
    QFETCH(std::function<void(TLevel &)>, prepare);
    QFETCH(std::function<void(TLevel &)>, edit);
    QFETCH(uint, added);
    QFETCH(uint, removed);
    QFETCH(uint, info);
    QFETCH(uint, waypoints);
    QFETCH(bool, record);

    TLevel base = Base();
    prepare(base);
    TLevel level = base;
    edit(level);

    COMPARED(comparison, base, level);
    QVERIFY(comparison.SameSize);
    QCOMPARE(comparison.Changes.size(), std::size_t(1));
    const TSegmentChange &change = comparison.Changes.front();
    QCOMPARE(change.At, (TSegmentPos{1, 0}));
    QCOMPARE(change.Added, added);
    QCOMPARE(change.Removed, removed);
    QCOMPARE(change.Info, info);
    QCOMPARE(uint(change.Waypoints), waypoints);
    QCOMPARE(change.Record, record);
    // With one changed segment the totals must equal that segment's own counts. Records() counts
    // records and not waypoints: two waypoints removed still make 1.
    QCOMPARE(comparison.Added(), std::uint64_t(added));
    QCOMPARE(comparison.Removed(), std::uint64_t(removed));
    QCOMPARE(comparison.Info(), std::uint64_t(info));
    QCOMPARE(comparison.Records(), std::uint64_t(record ? 1 : 0));
    QVERIFY(!comparison.Same());
}

/* Top row first, left to right, whatever the changes. */
void TestCompare::changesInReadingOrder()
{
    TLevel base = EmptyLevel(2); // 4 × 4
    TLevel level = base;
    // Listed from the bottom row up and with one row out of order, so a comparison that kept the
    // order of storage would not match the expected list.
    const TSegmentPos changed[] = {{0, 0}, {3, 0}, {1, 2}, {2, 3}, {0, 3}};
    for (const TSegmentPos at : changed)
        level.Segments[std::size_t(at.Y) * 4 + at.X][0] = 1;
    COMPARED(comparison, base, level);
    std::vector<TSegmentPos> order;
    for (const TSegmentChange &change : comparison.Changes)
        order.push_back(change.At);
    // Row 3 is the top one, so it comes first; within a row, x grows.
    const std::vector<TSegmentPos> expected = {{0, 3}, {2, 3}, {1, 2}, {0, 0}, {3, 0}};
    QVERIFY(order == expected);
    QCOMPARE(comparison.Added(), std::uint64_t(5));
}

// Levels of different sizes have no segments to pair up, so no changes are listed. An empty list
// is therefore not proof of equality: SameSize or Same() has to be asked.
void TestCompare::levelsOfDifferentSizes()
{
    COMPARED(comparison, EmptyLevel(1), EmptyLevel(2));
    QVERIFY(!comparison.SameSize);
    QCOMPARE(comparison.BaseCount, 2u);
    QCOMPARE(comparison.Count, 4u);
    QVERIFY(comparison.Changes.empty());
    QVERIFY(!comparison.Same());
}

void TestCompare::sameLevel()
{
    // The macro expands its arguments twice, so Base() runs anew each time and has to give an
    // equal level.
    COMPARED(comparison, Base(), Base());
    QVERIFY(comparison.Same());
    QCOMPARE(comparison.Records(), std::uint64_t(0));
}

/* Reload after reload, the held records tell what a comparison with the opened level tells,
 * and hold no more segments than changed: whole stores absorbed, files absorbed as they are
 * read, and reloads that fail half way. */
void TestCompare::heldBaseMatchesTheOpenedLevel()
{
    TLevel opened = MixedLevel(2, 23); // 4 × 4
    NormaliseLevel(opened);
    const TMapStore base = StoreOf(opened);
    TChangeBase held;
    // The number of segments a side, not the exponent passed to MixedLevel: 2 there means 4 here.
    held.Reset(4);
    TLevel current = opened;
    TMapStore onView = StoreOf(current);
    std::uint32_t state = 99;
    // A linear congruential generator, whose low bits repeat after few steps; the shift by 8 drops
    // them. From 99 the first state is 1873839200, shifted 7319684, so the first next(16) picks
    // segment 4.
    auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    std::vector<bool> touched(16, false);
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    for (int reload = 0; reload < 30; ++reload) {
        for (int edit = 0; edit < 3; ++edit) {
            const std::size_t i = next(16);
            // Marked even where the edit turns out to change nothing or restores the opened level,
            // so the count of marks is an upper bound and not an exact number.
            touched[i] = true;
            switch (next(4)) {
            case 0:
                current.Segments[i][next(512)] ^= std::uint8_t(1u << next(8));
                break;
            case 1:
                current.Info[i][next(1024)] = std::uint8_t(next(4));
                break;
            case 2:
                current.Waypoints[i].WP[next(4)] = {std::uint8_t(next(64)), std::uint8_t(next(64))};
                break;
            default:
                current = opened; // saved back as it was opened
                break;
            }
        }
        current.SegmentTags.assign(16, 2); // stored with their payloads, whatever they hold
        current.InfoTags.assign(16, 2);
        TMapStore fresh;
        if (reload % 2 == 0) {
            fresh = StoreOf(current);
            held.Absorb(onView, fresh);
        } else { // as the viewer reloads: compared as the files are read
            const TLevelPaths paths = WriteLevel(folder, current);
            if (reload % 3 == 0) { // first a save caught half written: the base is as it was
                // One byte short is enough to make the load throw. This absorber goes away without
                // Finish(), and nothing it saw may stay in the held records; the full file is put
                // back for the second try.
                TBytes info = InfoMapFile(current);
                info.resize(info.size() - 1);
                WriteFile(paths.InfoMap, info);
                TMapStore failed;
                TChangeBase::TAbsorber absorber(held, onView, failed);
                QVERIFY_THROWS_EXCEPTION(ELevelError, LoadLevel(failed, paths, {&absorber}));
                WriteFile(paths.InfoMap, InfoMapFile(current));
            }
            TChangeBase::TAbsorber absorber(held, onView, fresh);
            LoadLevel(fresh, paths, {&absorber});
            // Called once the load has returned, so a load that throws never gets this far.
            absorber.Finish();
        }
        // The next reload is compared with this one, not with the opened level; the held records
        // have to bridge the distance back to that.
        onView = std::move(fresh);

        const TComparison expected = CompareLevels(base, onView);
        const TComparison actual = held.Compare(onView);
        QVERIFY2(actual.Changes == expected.Changes,
                 qPrintable(QStringLiteral("reload %1").arg(reload)));
        QCOMPARE(SummaryText(actual), SummaryText(expected));
        QVERIFY(held.HeldSegments()
                <= std::size_t(std::count(touched.begin(), touched.end(), true)));
    }
}

void TestCompare::heldBaseStartsAfreshForAnotherSize()
{
    TChangeBase held;
    held.Reset(2);
    TLevel small = EmptyLevel(1);
    TLevel edited = small;
    // Tag 1 is a full segment, so segment (0, 0) changes and the other three stay as they were.
    edited.SegmentTags[0] = 1;
    NormaliseLevel(edited);
    held.Absorb(StoreOf(small), StoreOf(edited));
    QCOMPARE(held.HeldSegments(), std::size_t(1));
    QVERIFY(held.Held(0, 0));
    QVERIFY(!held.Held(1, 0));

    const TMapStore larger = StoreOf(EmptyLevel(2));
    // Records of a level with 2 segments a side say nothing about one with 4. They are dropped and
    // the larger level becomes the new base, which is why comparing with it finds no change.
    held.Absorb(StoreOf(edited), larger);
    QCOMPARE(held.HeldSegments(), std::size_t(0));
    QVERIFY(held.Compare(larger).Same());
}

// The class with its slots is declared in a .cpp file, so the output of moc has to be included
// here for them to be found.
QTEST_GUILESS_MAIN(TestCompare)
#include "tst_compare.moc"

void TestCompare::detachedBaseNoticesWhatChangedMeanwhile_data()
{
    QTest::addColumn<int>("file"); // 0 segment map, 1 waypoints, 2 info map; -1 none
    QTest::addColumn<int>("byte");
    QTest::addColumn<std::size_t>("lost");
    QTest::newRow("nothing") << -1 << 0 << std::size_t(0);
    // Each size is the length in bytes of one segment's record in that file. Bytes 7 and 8 lie on
    // either side of an eight-byte boundary, and the last two are inside and at the end: 259 and
    // 511 for the segment map.
    for (const auto &[file, size] : {std::pair{0, 512}, {1, 16}, {2, 1024}})
        for (const int byte : {0, 7, 8, size / 2 + 3, size - 1})
            QTest::addRow("file %d, byte %d", file, byte) << file << byte << std::size_t(1);
}

/* A level that leaves memory and is read again: one byte changed anywhere in a segment's
 * records is noticed; a segment whose base records are held is not lost. */
void TestCompare::detachedBaseNoticesWhatChangedMeanwhile()
{
    QFETCH(int, file);
    QFETCH(int, byte);
    QFETCH(std::size_t, lost);
    const TLevel opened = Base();
    TLevel edited = opened;
    // Absorbing this edit makes the base keep its own copy of segment (0, 1)'s opened record, the
    // one segment that can still be compared after the detach.
    edited.Waypoints[At(0, 1)].Used ^= 1; // held from here on
    TChangeBase held;
    held.Reset(2);
    held.Absorb(StoreOf(opened), StoreOf(edited));
    QCOMPARE(held.HeldSegments(), std::size_t(1));

    held.Detach(StoreOf(edited));
    QVERIFY(held.Detached());
    TLevel meanwhile = edited;
    meanwhile.Waypoints[At(0, 1)].Used ^= 2; // held: still compared with the opened level
    const std::size_t i = At(1, 1);
    auto *bytes = file == 0 ? meanwhile.Segments[i].data()
        : file == 1         ? reinterpret_cast<std::uint8_t *>(&meanwhile.Waypoints[i])
                            : meanwhile.Info[i].data();
    // An info cell holds 0 to 3, so its lowest bit is flipped to keep it in range, 2 becoming 3;
    // the other records take any byte. With file -1 nothing is touched.
    if (file >= 0)
        bytes[byte] ^= file == 2 ? 1 : 0x80;
    // Counts segments that changed while away and have no held record. The second change to (0, 1)
    // is not among them, so the row "nothing" expects 0.
    QCOMPARE(held.Reattach(StoreOf(meanwhile)), lost);
    QVERIFY(!held.Detached());
    // Row 1 is the top row and x = 0 its first segment, so the held change leads the list whether
    // or not (1, 1) is in it too.
    QCOMPARE(held.Compare(StoreOf(meanwhile)).Changes.front().At, (TSegmentPos{0, 1}));
}
