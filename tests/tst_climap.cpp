/*
 * Has the built program render maps to PNG files and compares them pixel by pixel with images that
 * the drawing code makes in this process. initTestCase writes a level and a base that differs in
 * one segment, then loads both back, so the two sides work from the same files. For each row a
 * test runs the program, builds the layers and the view that the options should lead to, and
 * passes them to Expected. The layers hold pointers to a base, a change list, matches and a reach
 * that the test itself owns. Refused options are checked by exit status, message and the absence
 * of a picture.
 */
#include "ChangeBase.h"
#include "Compare.h"
#include "FixtureWriter.h"
#include "MapPicture.h"
#include "Reach.h"
#include "TestSupport.h"

#include <QImage>
#include <QtTest>

/*
 * corvane-cli render --map: the view it writes is the drawing's for the options given (the
 * drawing's own rules are tested against a reference in tst_map), and every option it does
 * not take is a usage error that writes nothing.
 */
class TestCliMap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writesTheView_data();
    void writesTheView();
    void marksTheMatches_data();
    void marksTheMatches();
    void usageErrors_data();
    void usageErrors();
    // Has to stay below usageErrors: Qt Test runs the slots in the order of declaration, and this
    // one ends by writing never.png, which usageErrors needs to be absent.
    void aScaleTheLevelDoesNotHave();
    void atTheOverviewsSizeItIsTheOverview();

private:
    TRun Cli(QStringList arguments);
    QString Folder(const QString &name) const { return Dir.filePath(name); }

    // Shared by all the tests: the pictures they write stay here until the test object is
    // destroyed.
    QTemporaryDir Dir;
    // Loaded once by initTestCase and only read afterwards, to work out the expected pictures.
    TMapStore Level, Base;
};

namespace {

constexpr std::int32_t LevelExponent = 2; // 4 × 4 segments, 256 cells a side

// Draws what the program should have written for a view and its layers. The layers' pointers are
// followed during the call, so what they point to must still be alive.
QImage Expected(const TMapStore &store, const Views::TMapView &view,
                const Views::TMapLayers &layers)
{
    Views::TMapCounts counts;
    counts.Build(store);
    // The pixels start uninitialised, so two pictures compare equal only if the drawing paints the
    // whole view.
    QImage image(view.Width, view.Height, QImage::Format_RGB32);
    // The drawing takes its stride in pixels, while QImage gives bytes; at 4 bytes a pixel, a
    // width of 90 has 360 bytes a line and a stride of 90.
    Views::DrawMap({reinterpret_cast<TPixel *>(image.bits()), view.Width, view.Height,
                    image.bytesPerLine() / 4},
                   store, &counts, view, layers);
    return image;
}

} // namespace

void TestCliMap::initTestCase()
{
    QVERIFY(Dir.isValid());
    TLevel base = MixedLevel(LevelExponent, 11);
    // Copied before the change below, so the two levels are equal everywhere else.
    TLevel level = base;
    const std::size_t changed = std::size_t(1) * 4 + 2; // segment (2, 1)
    level.SegmentTags[changed] = 2; // a payload, whatever the tag was
    // An XOR with a value other than 0 is sure to alter the byte, whatever the generated level
    // held there.
    level.Segments[changed][7] ^= 0x5A;
    QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("base")));
    QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("level")));
    WriteLevel(QFile::encodeName(Folder(QStringLiteral("base"))).toStdString(), base);
    WriteLevel(QFile::encodeName(Folder(QStringLiteral("level"))).toStdString(), level);
    // Loading the written folders, rather than using the levels in memory, gives the expected
    // pictures the same input as the program has.
    LoadLevel(Level,
              LevelPathsInFolder(QFile::encodeName(Folder(QStringLiteral("level"))).toStdString()));
    LoadLevel(Base,
              LevelPathsInFolder(QFile::encodeName(Folder(QStringLiteral("base"))).toStdString()));
}

// The child gets the temporary directory to run in, so rows can say level and --compare=base
// without a path.
TRun TestCliMap::Cli(QStringList arguments)
{
    arguments.prepend(QStringLiteral("render"));
    return RunToEnd(QStringLiteral(CORVANE_CLI_BINARY), arguments, Dir.path());
}

// Each row pairs the options with what they should come to: the scale as a power of two, the
// centre in cells, the size in pixels and the layers as bits. An exponent of 4 is scale 16, and -6
// is scale 1/64.
void TestCliMap::writesTheView_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<qint64>("x");
    QTest::addColumn<qint64>("y");
    QTest::addColumn<QSize>("size");
    // A bit each: info, waypoints, grid, changes, current, reach, its --open set, --diagonal.
    QTest::addColumn<int>("layers");
    // The defaults: 1024 × 1024, the largest scale at which 256 cells fit (4), the centre.
    QTest::newRow("defaults") << QStringList{} << 2 << qint64(128) << qint64(128)
                              << QSize(1024, 1024) << 0;
    // The shorter side decides: 256 cells take 128 pixels at 1/2, too many for a height of 100,
    // and 64 at 1/4, so the exponent is -2.
    QTest::newRow("defaults of a wide view") << QStringList{QStringLiteral("--size=700,100")} << -2
                                             << qint64(128) << qint64(128) << QSize(700, 100) << 0;
    // The centre may lie outside the level, here 3 cells below 0 in y, and the size may be odd.
    QTest::newRow("scale, centre, size")
        << QStringList{QStringLiteral("--scale=16"), QStringLiteral("--centre=130,-3"),
                       QStringLiteral("--size=90,61")}
        << 4 << qint64(130) << qint64(-3) << QSize(90, 61) << 0;
    QTest::newRow("zoomed out") << QStringList{QStringLiteral("--scale"), QStringLiteral("1/64"),
                                               QStringLiteral("--size"), QStringLiteral("33,7")}
                                << -6 << qint64(128) << qint64(128) << QSize(33, 7) << 0;
    // Read from the right, the bits are info off, then waypoints, grid, changes and current on.
    QTest::newRow("every layer") << QStringList{QStringLiteral("--scale=4"),
                                                QStringLiteral("--size=600,500"),
                                                QStringLiteral("--waypoints"),
                                                QStringLiteral("--grid"),
                                                QStringLiteral("--segment=2,1"),
                                                QStringLiteral("--compare=base")}
                                 << 2 << qint64(128) << qint64(128) << QSize(600, 500) << 0b11110;
    // The outline is on segment (0, 3) here, not (2, 1): writesTheView picks the expected one by
    // the info bit.
    QTest::newRow("the info map, every layer")
        << QStringList{QStringLiteral("--info"),         QStringLiteral("--scale=1/2"),
                       QStringLiteral("--size=100,100"), QStringLiteral("--waypoints"),
                       QStringLiteral("--grid"),         QStringLiteral("--segment=0,3"),
                       QStringLiteral("--compare=base")}
        << -1 << qint64(128) << qint64(128) << QSize(100, 100) << 0b11111;
    // The options are still accepted; --plain only keeps their layers out of the picture, so the
    // expected bits are 0.
    QTest::newRow("plain: the layers asked for are left out")
        << QStringList{QStringLiteral("--plain"),        QStringLiteral("--scale=4"),
                       QStringLiteral("--size=600,500"), QStringLiteral("--waypoints"),
                       QStringLiteral("--grid"),         QStringLiteral("--segment=2,1"),
                       QStringLiteral("--compare=base")}
        << 2 << qint64(128) << qint64(128) << QSize(600, 500) << 0;
    QTest::newRow("the reach") << QStringList{QStringLiteral("--scale=2"),
                                              QStringLiteral("--size=400,300"),
                                              QStringLiteral("--reach")}
                               << 1 << qint64(128) << qint64(128) << QSize(400, 300) << 0b100000;
    // 0b11110000 is 16 + 32 + 64 + 128: the outline, the reach, open where set, and diagonal
    // steps.
    QTest::newRow("the reach by other rules, zoomed out, under the outline")
        << QStringList{QStringLiteral("--scale=1/4"),  QStringLiteral("--size=90,80"),
                       QStringLiteral("--reach"),      QStringLiteral("--open"),
                       QStringLiteral("set"),          QStringLiteral("--diagonal"),
                       QStringLiteral("--segment=2,1")}
        << -2 << qint64(128) << qint64(128) << QSize(90, 80) << 0b11110000;
    // Named file by file, --waypoints names the waypoint file; the layer is spelt in full.
    const QString level = QStringLiteral("level/");
    QTest::newRow("file by file") << QStringList{QStringLiteral("--scale=4"),
                                                 QStringLiteral("--size=300,300"),
                                                 QStringLiteral("--segment-map"),
                                                 level + QLatin1String(SegmentMapFileName),
                                                 QStringLiteral("--waypoints"),
                                                 level + QLatin1String(WaypointsFileName),
                                                 QStringLiteral("--info-map"),
                                                 level + QLatin1String(InfoMapFileName),
                                                 QStringLiteral("--waypoint-markers")}
                                  << 2 << qint64(128) << qint64(128) << QSize(300, 300) << 0b00010;
}

// Works out the expected layers from the row's bits, not from its options, so the two have to be
// kept in step when a row is added.
void TestCliMap::writesTheView()
{
    QFETCH(QStringList, options);
    QFETCH(int, exponent);
    QFETCH(qint64, x);
    QFETCH(qint64, y);
    QFETCH(QSize, size);
    QFETCH(int, layers);
    const QString png = Folder(QStringLiteral("map.png"));
    QStringList arguments{QStringLiteral("--map"), QStringLiteral("-o"), png};
    // With the three files named one by one, the folder must not be given as well.
    if (!options.contains(QStringLiteral("--segment-map")))
        arguments << QStringLiteral("level");
    const TRun run = Cli(arguments + options);
    QVERIFY2(run.Status == 0, run.Err.constData());
    QCOMPARE(run.Err, QByteArray());

    Views::TMapLayers drawn;
    drawn.Info = (layers & 1) != 0;
    drawn.Waypoints = (layers & 2) != 0;
    drawn.Grid = (layers & 4) != 0;
    // Both are declared outside the block below because drawn keeps pointers to them until the
    // last Expected call.
    TChangeBase base;
    TComparison comparison;
    if (layers & 8) {
        base.Reset(Level.SegmentCount);
        comparison = CompareLevels(Base, Level);
        for (const TSegmentChange &change : comparison.Changes) {
            const TSegmentPos at = change.At;
            // Only the changed segments are kept, each with the base's three parts: segment,
            // waypoints and info. The rest of the base is the same as the level.
            base.Keep(at,
                      {Base.Segments[at.Y][at.X], Base.WaypointSegments[at.Y][at.X],
                       Base.InfoSegments[at.Y][at.X]});
        }
        // Guards the fixture: segment (2, 1) is the one difference, and without it the changes
        // layer would have nothing to show.
        QCOMPARE(comparison.Changes.size(), std::size_t(1));
        drawn.Base = &base;
        drawn.Changed = &comparison.Changes;
    }
    // Stands for the row's --segment, which is not parsed here: a new row with this bit must use
    // 0,3 with the info map and 2,1 without it.
    if (layers & 16)
        drawn.Current = drawn.Info ? TSegmentPos{0, 3} : TSegmentPos{2, 1};
    const Views::TMapView view =
        Views::MapViewAt(Level.SegmentCount, exponent, x, y, size.width(), size.height());
    // A PNG may load in another format, and QImage counts pictures of different formats as
    // unequal. If the file is missing, the image is null and the size check below fails.
    const QImage got = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(got.size(), size);
    if (layers & 32) {
        // Drawn before the reach is added to the layers, so it shows the same view without it.
        const QImage without = Expected(Level, view, drawn);
        // The two rules are open where set and diagonal steps, from bits 64 and 128. The result is
        // optional, so it is checked before it is used.
        const std::optional<TReach> reach =
            WorkOutReach(Level, {(layers & 64) != 0, (layers & 128) != 0}, {}, true);
        QVERIFY(reach);
        // The pointer is to a local of this block, which is why the comparison and the return
        // happen inside it.
        drawn.Reach = &*reach;
        QVERIFY(got == Expected(Level, view, drawn));
        QVERIFY(got != without); // the view shows some of the layer
        return;
    }
    QVERIFY(got == Expected(Level, view, drawn));
}

// The column x = 1 and the row y = 2 have 4 segments each and share (1, 2), so the query matches
// 7. They are listed from the top row down.
void TestCliMap::marksTheMatches_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("found"); // the matches by construction, in reading order
    QTest::addColumn<bool>("changes");
    const QString rowAndColumn = QStringLiteral("1,3 0,2 1,2 2,2 3,2 1,1 1,0");
    QTest::newRow("outlines") << QStringList{QStringLiteral("--scale=2"),
                                             QStringLiteral("--find=x = 1 or y = 2")}
                              << rowAndColumn << false;
    // A segment is 64 cells wide, which leaves 2 pixels at 1/32.
    QTest::newRow("squares, zoomed out")
        << QStringList{QStringLiteral("--scale=1/32"), QStringLiteral("--find"),
                       QStringLiteral("x = 1 or y = 2")}
        << rowAndColumn << false;
    QTest::newRow("changed") << QStringList{QStringLiteral("--scale=1"),
                                            QStringLiteral("--compare=base"),
                                            QStringLiteral("--find=changed = 1")}
                             << QStringLiteral("2,1") << true;
    // The query is accepted but its matches are not drawn, so the list of expected marks is empty.
    QTest::newRow("plain leaves them out")
        << QStringList{QStringLiteral("--plain"), QStringLiteral("--find=x = 1")} << QString()
        << false;
}

void TestCliMap::marksTheMatches()
{
    QFETCH(QStringList, options);
    QFETCH(QString, found);
    QFETCH(bool, changes);
    const QString png = Folder(QStringLiteral("found.png"));
    const TRun run = Cli(QStringList{QStringLiteral("level"), QStringLiteral("--map"),
                                     QStringLiteral("--size=300,300"), QStringLiteral("-o"), png}
                         + options);
    QVERIFY2(run.Status == 0, run.Err.constData());
    std::vector<TSegmentPos> matches;
    // Without SkipEmptyParts an empty list would split into one empty part, which reads as 0,0 and
    // would mark a segment that was not found.
    for (const QString &pair : found.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        matches.push_back({pair.section(QLatin1Char(','), 0, 0).toUInt(),
                           pair.section(QLatin1Char(','), 1, 1).toUInt()});
    Views::TMapLayers drawn;
    drawn.Found = &matches;
    TChangeBase base;
    TComparison comparison;
    // The changed query comes with --compare, which draws the changes as well as the marks, so the
    // expected picture needs both.
    if (changes) {
        base.Reset(Level.SegmentCount);
        comparison = CompareLevels(Base, Level);
        // There is an element to take because initTestCase changed exactly one segment.
        const TSegmentPos at = comparison.Changes.front().At;
        base.Keep(at,
                  {Base.Segments[at.Y][at.X], Base.WaypointSegments[at.Y][at.X],
                   Base.InfoSegments[at.Y][at.X]});
        drawn.Base = &base;
        drawn.Changed = &comparison.Changes;
    }
    // contains compares whole list elements, so --scale=1/32 is not taken for --scale=1 and falls
    // through to -5. The plain row gives no scale: 256 cells fit in 300 pixels at 1 but not at 2,
    // so its exponent is 0. A row with another scale needs a branch of its own.
    const int e = options.contains(QStringLiteral("--scale=2")) ? 1
        : options.contains(QStringLiteral("--scale=1"))         ? 0
        : options.contains(QStringLiteral("--plain"))           ? 0
                                                                : -5;
    const QImage want =
        Expected(Level, Views::MapViewAt(Level.SegmentCount, e, 128, 128, 300, 300), drawn);
    QVERIFY(QImage(png).convertToFormat(QImage::Format_RGB32) == want);
}

// The form tells how much follows the message: nothing, a pointer to the help, or the usage text
// itself.
void TestCliMap::usageErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("says");
    // 0: one line; 1: one line and where the help is; 2: the line and the help.
    QTest::addColumn<int>("form");
    const QString map = QStringLiteral("--map");
    QTest::newRow("scale 3") << QStringList{map, QStringLiteral("--scale=3")}
                             << QStringLiteral("--scale takes a power of two") << 1;
    // The scale is a power of two but above 16, which writesTheView_data shows to be accepted.
    QTest::newRow("scale 32") << QStringList{map, QStringLiteral("--scale=32")}
                              << QStringLiteral("--scale takes a power of two") << 1;
    QTest::newRow("scale 1/8192") << QStringList{map, QStringLiteral("--scale=1/8192")}
                                  << QStringLiteral("--scale takes a power of two") << 1;
    QTest::newRow("scale 0") << QStringList{map, QStringLiteral("--scale=0")}
                             << QStringLiteral("--scale takes a power of two") << 1;
    QTest::newRow("size 0") << QStringList{map, QStringLiteral("--size=0,10")}
                            << QStringLiteral("--size takes W,H") << 1;
    // One pixel over the limit in the second number alone, so each side is checked and not just
    // the first.
    QTest::newRow("size over 16,384") << QStringList{map, QStringLiteral("--size=10,16385")}
                                      << QStringLiteral("--size takes W,H") << 1;
    QTest::newRow("size of one number")
        << QStringList{map, QStringLiteral("--size=10")} << QStringLiteral("--size takes W,H") << 1;
    QTest::newRow("centre not whole") << QStringList{map, QStringLiteral("--centre=1.5,2")}
                                      << QStringLiteral("--centre takes X,Y") << 1;
    QTest::newRow("centre of three") << QStringList{map, QStringLiteral("--centre=1,2,3")}
                                     << QStringLiteral("--centre takes X,Y") << 1;
    QTest::newRow("centre beyond 32 bits")
        << QStringList{map, QStringLiteral("--centre=1,99999999999")}
        << QStringLiteral("--centre takes X,Y") << 1;
    QTest::newRow("two scales") << QStringList{map, QStringLiteral("--scale=1"),
                                               QStringLiteral("--scale=2")}
                                << QStringLiteral("--scale is given 2 times") << 2;
    QTest::newRow("map and overview")
        << QStringList{map, QStringLiteral("--overview")} << QStringLiteral("not both") << 2;
    QTest::newRow("a map option without --map")
        << QStringList{QStringLiteral("--overview"), QStringLiteral("--grid")}
        << QStringLiteral("--grid is an option of the map") << 2;
    QTest::newRow("the reach without --map")
        << QStringList{QStringLiteral("--overview"), QStringLiteral("--reach")}
        << QStringLiteral("--reach is an option of the map") << 2;
    // An option that only qualifies another is refused without it, instead of being silently
    // ignored.
    QTest::newRow("the reach's rules without the reach")
        << QStringList{map, QStringLiteral("--diagonal")}
        << QStringLiteral("--open and --diagonal are the rules of the map's --reach") << 2;
    QTest::newRow("the reach's --open of neither")
        << QStringList{map, QStringLiteral("--reach"), QStringLiteral("--open=both")}
        << QStringLiteral("--open takes set or clear") << 1;
    QTest::newRow("find, a malformed query")
        << QStringList{map, QStringLiteral("--find=set >")}
        << QStringLiteral("--find: query \"set >\": at 6: expected a number after \">\".") << 1;
    QTest::newRow("find changed without a base")
        << QStringList{map, QStringLiteral("--find=changed = 1")}
        << QStringLiteral("names changed, which needs a base: give --compare BASE.") << 1;
    QTest::newRow("two finds") << QStringList{map, QStringLiteral("--find=x = 1"),
                                              QStringLiteral("--find=x = 2")}
                               << QStringLiteral("--find is given 2 times") << 2;
    // Columns run from 0 to 3, so 4 is the first one outside. The option reads well and fails only
    // against this level's size, so no help is offered.
    QTest::newRow("outline outside the level")
        << QStringList{map, QStringLiteral("--segment=4,0")}
        << QStringLiteral("segment 4, 0 lies outside the level of 4 \u00d7 4 segments") << 0;
    QTest::newRow("an outline that does not read")
        << QStringList{map, QStringLiteral("--segment=4")} << QStringLiteral("--segment takes X,Y")
        << 1;
    // There is no --map here: the value is checked whichever picture is asked for.
    QTest::newRow("a window's segment that does not read")
        << QStringList{QStringLiteral("--segment=a,b")} << QStringLiteral("--segment takes X,Y")
        << 1;
}

// Gives an output path each time, so that a picture written in spite of the error would be found
// at the end.
void TestCliMap::usageErrors()
{
    QFETCH(QStringList, options);
    QFETCH(QString, says);
    QFETCH(int, form);
    const QString png = Folder(QStringLiteral("never.png"));
    const TRun run = Cli(QStringList{QStringLiteral("level"), QStringLiteral("-o"), png} + options);
    QCOMPARE(run.Status, 2);
    QVERIFY2(QString::fromUtf8(run.Err).contains(says), run.Err.constData());
    const QStringList lines = QString::fromUtf8(run.Err).split(QLatin1Char('\n'));
    QVERIFY2(lines.first().startsWith(QStringLiteral("corvane-cli: ")), run.Err.constData());
    // Stricter than the check above: the reason has to be in the first line, not somewhere in the
    // usage text.
    QVERIFY2(lines.first().contains(says), run.Err.constData());
    // Splitting at line feeds leaves an empty last part after the final one, so a single line
    // counts as 2.
    if (form == 0)
        QCOMPARE(lines.size(), 2); // the line and its line feed
    if (form == 1)
        QCOMPARE(lines.mid(1),
                 (QStringList{QStringLiteral("Try 'corvane-cli render --help' for "
                                             "more information."),
                              QString()}));
    // The size is tested first, so that lines[2] is read only if it exists.
    if (form == 2)
        QVERIFY2(lines.size() > 3
                     && lines[2].startsWith(QStringLiteral("Usage: corvane-cli render")),
                 run.Err.constData());
    QVERIFY(!QFile::exists(png));
}

// Tests both sides of the limit: 1/512 is refused and 1/256, the smallest scale for this level, is
// drawn.
void TestCliMap::aScaleTheLevelDoesNotHave()
{
    // 256 cells a side are one pixel at 1/256: there is nothing smaller to show.
    const QString png = Folder(QStringLiteral("never.png"));
    const TRun run = Cli({QStringLiteral("level"), QStringLiteral("--map"),
                          QStringLiteral("--scale=1/512"), QStringLiteral("-o"), png});
    QCOMPARE(run.Status, 2);
    QCOMPARE(QString::fromUtf8(run.Err),
             QStringLiteral("corvane-cli: the whole level of 4 \u00d7 4 segments is one pixel at "
                            "scale 1/256; --scale takes nothing smaller.\n"));
    QVERIFY(!QFile::exists(png));
    const TRun smallest = Cli({QStringLiteral("level"), QStringLiteral("--map"),
                               QStringLiteral("--scale=1/256"), QStringLiteral("-o"), png});
    QCOMPARE(smallest.Status, 0);
    // The scale does not shrink the picture: it keeps the default size, with the level as one
    // pixel in it.
    QCOMPARE(QImage(png).size(), QSize(1024, 1024));
}

// No scale is given, so the default applies: at 2 the 256 cells fill the 512 pixels exactly, with
// no margin around the level, and both pictures must agree in each pixel.
void TestCliMap::atTheOverviewsSizeItIsTheOverview()
{
    const QString map = Folder(QStringLiteral("whole.png")),
                  overview = Folder(QStringLiteral("o.png"));
    QCOMPARE(Cli({QStringLiteral("level"), QStringLiteral("--map"),
                  QStringLiteral("--size=512,512"), QStringLiteral("-o"), map})
                 .Status,
             0);
    QCOMPARE(
        Cli({QStringLiteral("level"), QStringLiteral("--overview"), QStringLiteral("-o"), overview})
            .Status,
        0);
    // Both are brought to one format first, since the two files may load in different ones.
    QCOMPARE(QImage(map).convertToFormat(QImage::Format_RGB32),
             QImage(overview).convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(TestCliMap)
#include "tst_climap.moc"
