/*
 * Writes level files into a temporary directory, sound or wrong in one chosen way, and checks the
 * error text a loader gives and what it leaves in the store. The data functions name the loader,
 * the damage and the text expected; the tests build the file and run the loader through ErrorOf,
 * which gives an empty string when nothing is thrown. The waypoints and the info map are held
 * against the count the segment map put in the store, so that map is loaded first or its count set
 * by hand. One sound level, written at the start, is shared and left unchanged.
 */
#include "MapStore.h"
#include "TestSupport.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

/* The three loaders against files written here: what they store, what they refuse and why. */
Q_DECLARE_METATYPE(TLevelFile)

class TestLoaders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void completeLevelLoads();
    void fileLength_data();
    void fileLength();
    void shortHeader_data();
    void shortHeader();
    void wrongFileAtEachLoader_data();
    void wrongFileAtEachLoader();
    void countMismatch_data();
    void countMismatch();
    void storeAfterFailedRecord_data();
    void storeAfterFailedRecord();
    void earlyFailuresKeepTheCount();
    void openFailures_data();
    void openFailures();
    void oddPathsLoad();
    void declaredSizeBeyondTheFile_data();
    void declaredSizeBeyondTheFile();
    void levelOverTheCeiling();
    void zeroCountLevelLoadsEmpty();
    void levelOfNoSegments();
    void clearIsHarmlessTwice();

private:
    QTemporaryDir Dir;
    // What the files in Paths hold, to compare the store with and to build damaged files from. A
    // test that needs other tags or another exponent makes its own level, since a change here
    // would no longer agree with the disk.
    TLevel Level;
    TLevelPaths Paths;
};

namespace {

using enum TLevelFile;

/* Loads whatever precedes the loader under test, so that it meets the store it expects. */
void LoadBefore(TLevelFile loader, TMapStore &store, const TLevelPaths &paths)
{
    // The other two loaders compare their count with the one the segment map left in the store;
    // without it they would stop at "Files don't match" before the error a test is after. The info
    // map needs no waypoints before it.
    if (loader != SegmentMap)
        LoadSegmentMap(store, paths.SegmentMap);
}

TMapStore StoreAfter(const TLevelPaths &paths)
{
    TMapStore store;
    LoadLevel(store, paths);
    return store;
}

} // namespace

void TestLoaders::initTestCase()
{
    QVERIFY(Dir.isValid());
    // An exponent of 2 gives 2^2 = 4 segments a side, so 16 records in each file; the 4u and 16 in
    // the tests below rest on it.
    Level = MixedLevel(2, 42);
    QVERIFY(QDir(Dir.path()).mkdir(QStringLiteral("level")));
    Paths =
        WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(), Level);
}

void TestLoaders::completeLevelLoads()
{
    TMapStore store;
    LoadSegmentMap(store, Paths.SegmentMap);
    LoadWaypoints(store, Paths.Waypoints);
    LoadInfoMap(store, Paths.InfoMap);
    QCOMPARE(store.SegmentCount, 4u);
    QCOMPARE(store.InfoSegmentCount, 4u);
    QCOMPARE(store.Segments.Rows(), 4u);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            // The files hold their records row by row, while the grids are indexed by y and then
            // x: record 11 is at [2][3], as 2 * 4 + 3 = 11.
            const std::size_t i = y * 4 + x;
            QVERIFY(store.Segments[y][x] == Level.Segments[i]);
            QVERIFY(store.InfoSegments[y][x] == Level.Info[i]);
            QVERIFY(std::memcmp(&store.WaypointSegments[y][x], &Level.Waypoints[i], 16) == 0);
        }
    // The level uses every kind of tag, so this covers tag 0, tag 1 and payloads.
    QVERIFY(std::count(Level.SegmentTags.begin(), Level.SegmentTags.end(), 0) > 0);
    QVERIFY(std::count(Level.SegmentTags.begin(), Level.SegmentTags.end(), 1) > 0);
    QVERIFY(std::count_if(Level.InfoTags.begin(), Level.InfoTags.end(),
                          [](int t) { return t != 0 && t != 1; })
            > 0);
}

void TestLoaders::fileLength_data()
{
    QTest::addColumn<TLevelFile>("loader");
    QTest::addColumn<int>("delta");
    // An empty message stands for a load that succeeds: bytes after the last record are ignored,
    // but a file one byte short is refused.
    QTest::addColumn<QString>("message");
    for (const TLevelFile file : AllLevelFiles) {
        const char *name = LevelFileName(file);
        QTest::addRow("%s exact", name) << file << 0 << QString();
        QTest::addRow("%s one byte more", name) << file << 1 << QString();
        QTest::addRow("%s one byte less", name)
            << file << -1 << QString::fromUtf8(CutRecordMessage(file));
    }
}

void TestLoaders::fileLength()
{
    QFETCH(TLevelFile, loader);
    QFETCH(int, delta);
    QFETCH(QString, message);
    TBytes bytes = FileOf(loader, Level);
    // With a delta of -1 the sum wraps in unsigned arithmetic to the size less one, and the last
    // byte goes; 0xAB is written only when the file grows.
    bytes.resize(bytes.size() + delta, 0xAB);
    const std::string path = PutFile(Dir, QStringLiteral("length.raw"), bytes);

    TMapStore store;
    LoadBefore(loader, store, Paths);
    // Counted after the loads that come before, so that a difference can only come from the loader
    // under test.
    const int descriptors = OpenDescriptors();
    QCOMPARE(ErrorOf([&] { LoadLevelFile(store, loader, path); }), message);
    QCOMPARE(OpenDescriptors(), descriptors);
}

void TestLoaders::shortHeader_data()
{
    QTest::addColumn<TLevelFile>("loader");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("message");
    // Both map headers give the segment map's message, the info map's too.
    QTest::newRow("segment map, 31 bytes") << SegmentMap << 31 << "Error reading file";
    QTest::newRow("info map, 31 bytes") << InfoMap << 31 << "Error reading file";
    QTest::newRow("info map, empty") << InfoMap << 0 << "Error reading file";
    QTest::newRow("waypoints, 7 bytes") << Waypoints << 7 << "Error reading waypoint file";
}

void TestLoaders::shortHeader()
{
    QFETCH(TLevelFile, loader);
    QFETCH(int, length);
    QFETCH(QString, message);
    TBytes bytes = FileOf(loader, Level);
    bytes.resize(length);
    const std::string path = PutFile(Dir, QStringLiteral("header.raw"), bytes);
    TMapStore store;
    LoadBefore(loader, store, Paths);
    const int descriptors = OpenDescriptors();
    QCOMPARE(ErrorOf([&] { LoadLevelFile(store, loader, path); }), message);
    QCOMPARE(OpenDescriptors(), descriptors);
}

void TestLoaders::wrongFileAtEachLoader_data()
{
    QTest::addColumn<TLevelFile>("loader");
    QTest::addColumn<TLevelFile>("given"); // which of the level's files is chosen
    QTest::addColumn<QString>("message");
    QTest::newRow("info map as segment map") << SegmentMap << InfoMap << "You loaded the Info map!";
    QTest::newRow("segment map as info map")
        << InfoMap << SegmentMap << "You didn't load the Info map!";
    // Its first field is e = 2, never the count 4.
    QTest::newRow("segment map as waypoints") << Waypoints << SegmentMap << "Files don't match";
    QTest::newRow("info map as waypoints") << Waypoints << InfoMap << "Files don't match";
}

void TestLoaders::wrongFileAtEachLoader()
{
    QFETCH(TLevelFile, loader);
    QFETCH(TLevelFile, given);
    QFETCH(QString, message);
    const std::string path = given == SegmentMap ? Paths.SegmentMap
        : given == InfoMap                       ? Paths.InfoMap
                                                 : Paths.Waypoints;
    TMapStore store;
    LoadBefore(loader, store, Paths);
    const int descriptors = OpenDescriptors();
    QCOMPARE(ErrorOf([&] { LoadLevelFile(store, loader, path); }), message);
    QCOMPARE(OpenDescriptors(), descriptors);
    // Refused on the header alone: no grid was sized.
    const bool sized = loader == SegmentMap ? !store.Segments.Empty()
        : loader == InfoMap                 ? !store.InfoSegments.Empty()
                                            : !store.WaypointSegments.Empty();
    // Looks only at the grid of the loader under test: LoadBefore has already filled Segments when
    // the waypoints or the info map are up.
    QVERIFY(!sized);
}

void TestLoaders::countMismatch_data()
{
    QTest::addColumn<TLevelFile>("loader");
    // The waypoint count is held against 4. 0x80000004 differs from 4 in the top bit alone, so a
    // comparison that lost that bit would let it pass. For the info map, 3 means 8 segments a side
    // and 26 a count of 0.
    QTest::addColumn<int>("declared"); // waypoint count, or e for the info map
    QTest::newRow("waypoints n + 1") << Waypoints << 5;
    QTest::newRow("waypoints n - 1") << Waypoints << 3;
    QTest::newRow("waypoints negative") << Waypoints << -4;
    QTest::newRow("waypoints n + 2^32 is not possible, n | 2^31") << Waypoints << int(0x80000004u);
    QTest::newRow("info map of an 8 x 8 level") << InfoMap << 3;
    QTest::newRow("info map with count 0") << InfoMap << 26;
}

void TestLoaders::countMismatch()
{
    QFETCH(TLevelFile, loader);
    QFETCH(int, declared);
    TBytes bytes;
    if (loader == Waypoints) {
        bytes = WaypointFile(Level);
        const TBytes header = WaypointHeader(declared);
        // Overwrites the header in place: all 16 records stay, so the declared count is the one
        // thing wrong with the file.
        std::copy(header.begin(), header.end(), bytes.begin());
    } else {
        // Exponent 3 gets a real 8 × 8 level, while 26 gets the records of a one-segment level and
        // has its exponent replaced afterwards. The header has to get the file refused, whatever
        // records follow.
        TLevel other = MixedLevel(declared == 3 ? 3 : 0, 7);
        other.Exponent = declared;
        bytes = InfoMapFile(other);
    }
    const std::string path = PutFile(Dir, QStringLiteral("mismatch.raw"), bytes);
    TMapStore store;
    LoadSegmentMap(store, Paths.SegmentMap);
    QCOMPARE(ErrorOf([&] { LoadLevelFile(store, loader, path); }),
             QStringLiteral("Files don't match"));
    QVERIFY(store.WaypointSegments.Empty());
    QVERIFY(store.InfoSegments.Empty());
    QCOMPARE(store.SegmentCount, 4u);
}

void TestLoaders::storeAfterFailedRecord_data()
{
    QTest::addColumn<TLevelFile>("loader");
    QTest::addColumn<int>("cutInRecord"); // records 0..cutInRecord-1 are whole
    QTest::addColumn<QString>("message");
    QTest::newRow("segment map, 6th record") << SegmentMap << 5 << "Error reading file";
    QTest::newRow("segment map, last record") << SegmentMap << 15 << "Error reading file";
    QTest::newRow("info map, 7th record") << InfoMap << 6 << "Error reading info file";
    // Waypoints records have a fixed size, so a cut file is refused before the grid is sized.
    QTest::newRow("waypoints, 10th record") << Waypoints << 9 << "Error reading waypoint file";
}

void TestLoaders::storeAfterFailedRecord()
{
    QFETCH(TLevelFile, loader);
    QFETCH(int, cutInRecord);
    QFETCH(QString, message);
    // Every record carries a payload, so each one's end is known and the cut lands inside.
    TLevel level = MixedLevel(2, 9);
    // Tags 0 and 1 have no payload behind them, other values do. Setting 2 here and -1 below gives
    // all records of a file the same size, and -1 also covers a negative tag.
    for (auto &tag : level.SegmentTags)
        tag = 2;
    for (auto &tag : level.InfoTags)
        tag = -1;
    const std::size_t recordSize = loader == SegmentMap ? 516 : loader == InfoMap ? 260 : 16;
    const std::size_t headerSize = HeaderBytes(loader);
    TBytes bytes = FileOf(loader, level);
    // Ends the file halfway through the chosen record. For the segment map and 5 that is 32 + 516
    // * 5 + 258 = 2870 bytes, far more than the 32 + 16 * 4 = 96 that sixteen bare tags would
    // take, so a check against that minimum length cannot catch it.
    bytes.resize(headerSize + recordSize * cutInRecord + recordSize / 2);
    const std::string path = PutFile(Dir, QStringLiteral("cut.raw"), bytes);

    TMapStore store;
    if (loader != SegmentMap)
        LoadSegmentMap(store, PutFile(Dir, QStringLiteral("seg.raw"), SegmentMapFile(level)));
    // The file is long enough for the count: the cut is found while reading the records.
    QCOMPARE(ErrorOf([&] { LoadLevelFile(store, loader, path); }), message);
    if (loader == Waypoints) {
        QVERIFY(store.WaypointSegments.Empty());
        return;
    }
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t y = i / 4, x = i % 4;
        // Records before the cut keep what was read; the cut one and those after it must be zero.
        // With cutInRecord 5, i = 4 at [1][0] is whole and i = 5 at [1][1] is empty, though half
        // its bytes were in the file.
        const bool whole = int(i) < cutInRecord;
        if (loader == SegmentMap) {
            QCOMPARE(store.SegmentCount, 4u);
            QVERIFY(store.Segments[y][x] == (whole ? level.Segments[i] : TSegmentBits{}));
        } else if (loader == InfoMap) {
            QCOMPARE(store.InfoSegmentCount, 4u);
            QVERIFY(store.InfoSegments[y][x] == (whole ? level.Info[i] : TInfoCells{}));
        }
    }
}

// A count outlives both Clear and a load that fails before its header is accepted: no file, the
// wrong kind of map, or a header one byte short. In levelOverTheCeiling the header is accepted,
// and there the count does change although the load fails.
void TestLoaders::earlyFailuresKeepTheCount()
{
    TMapStore store;
    LoadSegmentMap(store, Paths.SegmentMap);
    LoadInfoMap(store, Paths.InfoMap);
    store.Clear();
    QCOMPARE(store.SegmentCount, 4u); // clearing keeps the counts

    const std::string missing =
        QFile::encodeName(Dir.filePath(QStringLiteral("nope.raw"))).toStdString();
    QVERIFY(!ErrorOf([&] { LoadSegmentMap(store, missing); }).isEmpty());
    QVERIFY(!ErrorOf([&] { LoadSegmentMap(store, Paths.InfoMap); }).isEmpty());
    const std::string header31 = PutFile(Dir, QStringLiteral("h31.raw"), TBytes(31, 0));
    QVERIFY(!ErrorOf([&] { LoadSegmentMap(store, header31); }).isEmpty());
    QCOMPARE(store.SegmentCount, 4u);

    QVERIFY(!ErrorOf([&] { LoadInfoMap(store, Paths.SegmentMap); }).isEmpty());
    QCOMPARE(store.InfoSegmentCount, 4u);
    QVERIFY(store.Segments.Empty());
    QVERIFY(store.InfoSegments.Empty());
}

void TestLoaders::openFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("setup");
    QTest::newRow("missing") << QStringLiteral("missing.raw") << QStringLiteral("none");
    QTest::newRow("missing, odd name")
        << QStringLiteral("gone \u00e9t\u00e9 \u6587.raw") << QStringLiteral("none");
    QTest::newRow("directory") << QStringLiteral("adir.raw") << QStringLiteral("dir");
    QTest::newRow("fifo") << QStringLiteral("pipe.raw") << QStringLiteral("fifo");
    QTest::newRow("unreadable") << QStringLiteral("locked.raw") << QStringLiteral("mode000");
    QTest::newRow("empty path") << QString() << QStringLiteral("none");
}

void TestLoaders::openFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, setup);
    std::string path;
    // An empty name leaves the path an empty string; Dir.filePath would turn it into the path of
    // the directory itself, which is another case.
    if (!name.isEmpty())
        path = QFile::encodeName(Dir.filePath(name)).toStdString();
    if (setup == QStringLiteral("dir"))
        QVERIFY(::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here, so a loader with a plain blocking open would hang the test instead of failing it.
    // EEXIST is accepted because a pipe already there serves as well.
    if (setup == QStringLiteral("fifo"))
        QVERIFY(::mkfifo(path.c_str(), 0600) == 0 || errno == EEXIST);
    if (setup == QStringLiteral("mode000")) {
        if (::geteuid() == 0)
            QSKIP("root reads files whatever their mode; tst_faults covers this as nobody");
        WriteFile(path, SegmentMapFile(Level));
        QVERIFY(::chmod(path.c_str(), 0) == 0);
    }
    const QString expected = QStringLiteral("Error opening file: ") + QString::fromStdString(path);
    for (TLevelFile loader : {SegmentMap, Waypoints, InfoMap}) {
        TMapStore store;
        store.SegmentCount = 4;
        const int descriptors = OpenDescriptors();
        QCOMPARE(ErrorOf([&] { LoadLevelFile(store, loader, path); }), expected);
        QCOMPARE(OpenDescriptors(), descriptors);
        QCOMPARE(store.SegmentCount, 4u);
    }
}

// Spaces, quotes, a dollar sign and non-ASCII letters must reach the file system unchanged. A
// loader that failed would throw and end the test, so checking the grid of the third file is
// enough.
void TestLoaders::oddPathsLoad()
{
    const QString sub = QStringLiteral("odd dir \u00e4\u00f6 \u6587\u5b57 'quote' $x");
    QVERIFY(QDir(Dir.path()).mkpath(sub));
    const TLevelPaths paths = WriteLevel(QFile::encodeName(Dir.filePath(sub)).toStdString(), Level);
    TMapStore store;
    LoadSegmentMap(store, paths.SegmentMap);
    LoadWaypoints(store, paths.Waypoints);
    LoadInfoMap(store, paths.InfoMap);
    QCOMPARE(store.InfoSegments.Rows(), 4u);
}

void TestLoaders::declaredSizeBeyondTheFile_data()
{
    QTest::addColumn<TLevelFile>("loader");
    // The exponent counts modulo 32, so 57 declares the same level as 25 (57 - 32). For the
    // waypoints the test writes 2^e as the count.
    QTest::addColumn<int>("e");
    QTest::addColumn<QString>("message");
    QTest::newRow("segment map e = 14") << SegmentMap << 14 << "Error reading file";
    QTest::newRow("segment map e = 25") << SegmentMap << 25 << "Error reading file";
    QTest::newRow("segment map e = 57 as 25") << SegmentMap << 57 << "Error reading file";
    QTest::newRow("info map e = 14") << InfoMap << 14 << "Error reading info file";
    QTest::newRow("waypoints n = 2^14") << Waypoints << 14 << "Error reading waypoint file";
    QTest::newRow("waypoints n = 2^25") << Waypoints << 25 << "Error reading waypoint file";
}

void TestLoaders::declaredSizeBeyondTheFile()
{
    QFETCH(TLevelFile, loader);
    QFETCH(int, e);
    QFETCH(QString, message);
    // A 36-byte file: the header and one tag (or a few waypoint bytes).
    TBytes bytes;
    // The length must be checked before a grid is sized: e = 14 declares 16384 × 16384 =
    // 268,435,456 segments, 128 GiB at 512 bytes each for their bits alone. Both branches come to
    // 36 bytes, 8 + 28 or 32 + 4. The second argument of MapHeader is 0 for a segment map and not
    // 0 for an info map.
    if (loader == Waypoints)
        bytes = Concat(WaypointHeader(1 << (e % 32)), TBytes(28, 0));
    else
        bytes = Concat(MapHeader(e, loader == SegmentMap ? 0 : 1), TBytes(4, 0));
    QCOMPARE(bytes.size(), std::size_t(36));
    const std::string path = PutFile(Dir, QStringLiteral("huge.raw"), bytes);

    TMapStore store;
    // Without a matching count the waypoints and the info map would be refused as not matching,
    // before their length mattered.
    store.SegmentCount = CountFromExponent(e); // what the segment map of that level would set
    const int descriptors = OpenDescriptors();
    QCOMPARE(ErrorOf([&] { LoadLevelFile(store, loader, path); }), message);
    QCOMPARE(OpenDescriptors(), descriptors);
    QVERIFY(store.Segments.Empty());
    QVERIFY(store.WaypointSegments.Empty());
    QVERIFY(store.InfoSegments.Empty());
    if (loader == SegmentMap)
        QCOMPARE(store.SegmentCount, CountFromExponent(e));
}

void TestLoaders::levelOverTheCeiling()
{
    // 2048 × 2048 segments of tag 0: a 16 MiB file that holds its count, whose store
    // would need 6 GiB. The file is sparse, so it costs no disk.
    const std::uint32_t n = 2048;
    QVERIFY(StoreBytes(n) > StoreLimitBytes());
    // At 1552 bytes a segment, 4,194,304 segments come to 6,509,559,808 bytes, which is the 6208
    // MiB of the message below.
    QCOMPARE(StoreBytes(n), 2048ull * 2048 * 1552);
    QCOMPARE(StoreBytes(0xFFFFFFFFu), UINT64_MAX); // would wrap: saturates instead
    const std::string path = PutFile(Dir, QStringLiteral("ceiling.raw"), MapHeader(11, 0));
    // Lengthens the file from its 32-byte header to 16,777,248 bytes. The added part reads as
    // zeros, so the records are all tags of 0 and the length fits the count; only the memory limit
    // is left to refuse the level.
    QVERIFY(::truncate(path.c_str(), off_t(32 + 4ull * n * n)) == 0);

    TMapStore store;
    const QString message = ErrorOf([&] { LoadSegmentMap(store, path); });
    QVERIFY2(message.startsWith(QStringLiteral("This level is too large to view: "
                                               "2048 \u00d7 2048 segments need 6208 MiB")),
             qPrintable(message));
    QVERIFY(store.Segments.Empty());
    QCOMPARE(store.SegmentCount, n);
}

void TestLoaders::zeroCountLevelLoadsEmpty()
{
    // e = 26 gives a count of 0: the loaders accept it and read no record.
    TMapStore store;
    LoadSegmentMap(store, PutFile(Dir, QStringLiteral("zero.raw"), MapHeader(26, 0)));
    LoadWaypoints(store, PutFile(Dir, QStringLiteral("zerowp.raw"), WaypointHeader(0)));
    // -6 and 26 agree in their low five bits, so this header too declares a count of 0 and matches
    // the store.
    LoadInfoMap(store, PutFile(Dir, QStringLiteral("zeroinfo.raw"), MapHeader(-6, 5)));
    QCOMPARE(store.SegmentCount, 0u);
    QVERIFY(store.Segments.Empty());
}

/* A level of no segments loads in the readers but is refused as a level, after its map. */
void TestLoaders::levelOfNoSegments()
{
    const std::string map = PutFile(Dir, QStringLiteral("none.raw"), MapHeader(27, 0));
    TMapStore store;
    LoadSegmentMap(store, map);
    const QString nothing = QStringLiteral("This segment map describes a level of 0 \u00d7 0 "
                                           "segments: there is nothing to view");
    QCOMPARE(ErrorOf([&] { CheckLevelHasSegments(store); }), nothing);
    TMapStore fresh;
    try {
        // The waypoints and the info map belong to the 4 × 4 level: had LoadLevel gone on past the
        // segment map, the text would be "Files don't match". The try block is there because
        // ErrorOf gives only the text, and File and CountRead are checked too.
        LoadLevel(fresh, {map, Paths.Waypoints, Paths.InfoMap});
        QFAIL("a level of no segments loaded");
    } catch (const ELevelError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), nothing);
        QVERIFY(e.File == SegmentMap);
        QVERIFY(e.CountRead);
    }
    QCOMPARE(ErrorOf([&] { CheckLevelHasSegments(StoreAfter(Paths)); }), QString());
}

// Clear is called on a store never filled, on one holding a segment map and on one just cleared.
// Resizing afterwards shows that a cleared store can be used again and that a new cell starts at
// zero.
void TestLoaders::clearIsHarmlessTwice()
{
    TMapStore store;
    store.Clear();
    LoadSegmentMap(store, Paths.SegmentMap);
    store.Clear();
    store.Clear();
    QVERIFY(store.Segments.Empty());
    // A 1 × 1 grid holds exactly [0][0].
    store.Segments.Resize(1);
    QCOMPARE(store.Segments.Rows(), 1u);
    QVERIFY(store.Segments[0][0] == TSegmentBits{});
}

QTEST_GUILESS_MAIN(TestLoaders)
#include "tst_loaders.moc"
