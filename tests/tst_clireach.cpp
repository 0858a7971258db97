#include "FixtureWriter.h"
#include "TestSupport.h"

#include <QtTest>

#include <sys/resource.h>

/*
 * corvane-cli reach on a level drawn so that every finding is known (the reach itself is
 * tested against a flood in tst_reach): its lines, its JSON Lines, its options and its exit
 * statuses, which are a lint tool's.
 */
class TestCliReach : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saysWhatIsWrong_data();
    void saysWhatIsWrong();
    void refusals_data();
    void refusals();
    void findByReach_data();
    void findByReach();
    void shortOfMemory_data();
    void shortOfMemory();

private:
    /* corvane-cli's command with arguments, run in the folder of the levels. */
    TRun Cli(const char *command, const QStringList &arguments) const
    {
        return RunToEnd(QStringLiteral(CORVANE_CLI_BINARY),
                        QStringList{QLatin1String(command)} + arguments, Dir.path());
    }

    QTemporaryDir Dir;
};

namespace {

void SetCell(TLevel &level, int cx, int cy)
{
    const std::size_t i = std::size_t(cy / 64) * level.Count + std::size_t(cx / 64);
    level.SegmentTags[i] = 2; // its bits stored as they are
    TSegmentBits &bits = level.Segments[i];
    bits[std::size_t(8 * (cy % 64) + (cx % 64) / 8)] |= std::uint8_t(1u << (cx % 8));
}

void PlaceWaypoint(TLevel &level, int cx, int cy, unsigned k)
{
    TWaypointRecord &record =
        level.Waypoints[std::size_t(cy / 64) * level.Count + std::size_t(cx / 64)];
    record.WP[k - 1].Column = std::uint8_t(cx % 64);
    record.WP[k - 1].Row = std::uint8_t(cy % 64);
}

void Write(const QString &folder, const TLevel &level)
{
    QVERIFY(QDir().mkpath(folder));
    WriteLevel(QFile::encodeName(folder).toStdString(), level);
}

} // namespace

/*
 * "rooms": 2 × 2 segments, a wall along cell row 100 with no door. Below it, 100 rows of
 * 128 cells with three waypoints; above it, 27 rows with one, waypoint 2 of segment 0, 1,
 * and one waypoint on the wall. "fine": the same without the wall.
 */
void TestCliReach::initTestCase()
{
    QVERIFY(Dir.isValid());
    TLevel level = EmptyLevel(1);
    PlaceWaypoint(level, 10, 10, 1);
    PlaceWaypoint(level, 100, 20, 1);
    PlaceWaypoint(level, 70, 90, 3);
    PlaceWaypoint(level, 5, 120, 2);
    TLevel fine = level;
    Write(Dir.filePath(QStringLiteral("fine")), fine);
    for (int x = 0; x < 128; ++x)
        SetCell(level, x, 100);
    PlaceWaypoint(level, 120, 100, 4);
    Write(Dir.filePath(QStringLiteral("rooms")), level);
}

void TestCliReach::saysWhatIsWrong_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("status");
    QTest::newRow("rooms") << QStringList{"rooms"}
                           << QByteArray("waypoint 2 of segment 0, 1 (cell 5, 120) is apart: its "
                                         "region has 3,456 cells and 1 waypoint\n"
                                         "waypoint 4 of segment 1, 1 (cell 120, 100) is on a "
                                         "blocked cell\n"
                                         "5 waypoints: 3 in the main region of 12,800 cells, 1 "
                                         "apart in 1 other region, 1 on blocked cells; 0 open "
                                         "cells in 0 segments no waypoint reaches\n")
                           << 1;
    QTest::newRow("rooms, json")
        << QStringList{"rooms", "--json"}
        << QByteArray("{\"waypoint\":[0,1,2],\"cell\":[5,120],\"problem\":\"apart\",\"region\":{"
                      "\"cells\":3456,\"waypoints\":1}}\n"
                      "{\"waypoint\":[1,1,4],\"cell\":[120,100],\"problem\":\"blocked\"}\n"
                      "{\"summary\":true,\"waypoints\":5,\"main\":{\"cells\":12800,\"waypoints\":"
                      "3},\"apart\":1,\"regions_apart\":1,\"blocked\":1,\"unreached\":{\"cells\":"
                      "0,\"segments\":0}}\n")
        << 1;
    // The wall is then the one open row: every waypoint but the one on it stands on a wall.
    QTest::newRow("rooms, set cells open")
        << QStringList{"--open", "set", "rooms"}
        << QByteArray("waypoint 2 of segment 0, 1 (cell 5, 120) is on a blocked cell\n"
                      "waypoint 3 of segment 1, 1 (cell 70, 90) is on a blocked cell\n"
                      "waypoint 1 of segment 0, 0 (cell 10, 10) is on a blocked cell\n"
                      "waypoint 1 of segment 1, 0 (cell 100, 20) is on a blocked cell\n"
                      "5 waypoints: 1 in the main region of 128 cells, 0 apart in 0 other "
                      "regions, 4 on blocked cells; 0 open cells in 0 segments no waypoint "
                      "reaches\n")
        << 1;
    QTest::newRow("fine") << QStringList{"fine", "--diagonal"}
                          << QByteArray("4 waypoints: 4 in the main region of 16,384 cells, 0 "
                                        "apart in 0 other regions, 0 on blocked cells; 0 open "
                                        "cells in 0 segments no waypoint reaches\n")
                          << 0;
    QTest::newRow("fine, file by file")
        << QStringList{"--segment-map", "fine/Infantry1Level0Map.raw",
                       "--waypoints",   "fine/Infantry.raw",
                       "--info-map",    "fine/InfantryInfo.raw",
                       "--json",        "--open=clear"}
        << QByteArray("{\"summary\":true,\"waypoints\":4,\"main\":{\"cells\":16384,"
                      "\"waypoints\":4},\"apart\":0,\"regions_apart\":0,\"blocked\":0,"
                      "\"unreached\":{\"cells\":0,\"segments\":0}}\n")
        << 0;
}

void TestCliReach::saysWhatIsWrong()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    QFETCH(int, status);
    const TRun run = Cli("reach", arguments);
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.Out, out);
    QCOMPARE(run.Status, status);
}

void TestCliReach::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("err"); // its start
    QTest::newRow("a level that does not load")
        << QStringList{"missing"}
        << QByteArray("corvane-cli: missing: No such file or directory\n");
    QTest::newRow("open neither set nor clear")
        << QStringList{"rooms", "--open", "walls"}
        << QByteArray("corvane-cli: --open takes set or clear; \"walls\" is not that.\nTry "
                      "'corvane-cli reach --help' for more information.\n");
    // The level taken for the rule's value: the rule is what is wrong.
    QTest::newRow("open without its value")
        << QStringList{"--open", "rooms"}
        << QByteArray("corvane-cli: --open takes set or clear; \"rooms\" is not that.\n");
    QTest::newRow("open twice") << QStringList{"rooms", "--open", "set", "--open", "clear"}
                                << QByteArray("corvane-cli: --open is given 2 times; it takes one "
                                              "value.\n\nUsage: corvane-cli reach");
    QTest::newRow("two levels") << QStringList{"rooms", "fine"}
                                << QByteArray("corvane-cli: reach takes one level; 2 were given.");
    QTest::newRow("no level") << QStringList{} << QByteArray("corvane-cli: no level given.");
}

void TestCliReach::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, err);
    const TRun run = Cli("reach", arguments);
    QVERIFY2(run.Err.startsWith(err), run.Err.constData());
    QCOMPARE(run.Out, QByteArray());
    QCOMPARE(run.Status, 2);
}

/* find's quantities of the reach: the segments to fix, as reach lists them. */
void TestCliReach::findByReach_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("status");
    QTest::newRow("the segments to fix")
        << QStringList{"rooms", "blocked > 0 or apart > 0"}
        << QByteArray("segment 0, 1\nsegment 1, 1\n2 of 4 segments match\n") << 0;
    QTest::newRow("json, each kind")
        << QStringList{"--json", "rooms", "apart || blocked"}
        << QByteArray("{\"segment\":[0,1],\"apart\":1,\"blocked\":0}\n"
                      "{\"segment\":[1,1],\"apart\":0,\"blocked\":1}\n"
                      "{\"summary\":true,\"matches\":2,\"segments\":4}\n")
        << 0;
    // Set cells open: the wall is the one open row, and the waypoints below it on walls.
    QTest::newRow("with reach's rules")
        << QStringList{"--open", "set", "--diagonal", "rooms", "blocked and y = 0"}
        << QByteArray("segment 0, 0\nsegment 1, 0\n2 of 4 segments match (reach: set cells "
                      "open, diagonal moves)\n")
        << 0;
    QTest::newRow("unreached: none")
        << QStringList{"fine", "unreached > 0"} << QByteArray("0 of 4 segments match\n") << 1;
    QTest::newRow("rules for a query that needs none")
        << QStringList{"--diagonal", "rooms", "set > 0"} << QByteArray() << 2;
}

void TestCliReach::findByReach()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    QFETCH(int, status);
    const TRun run = Cli("find", arguments);
    QCOMPARE(run.Out, out);
    QCOMPARE(run.Status, status);
    if (status == 2)
        QVERIFY2(run.Err.startsWith("corvane-cli: --open and --diagonal are the rules of blocked, "
                                    "apart and unreached; the query names none of them.\n"),
                 run.Err.constData());
    else
        QCOMPARE(run.Err, QByteArray());
}

void TestCliReach::shortOfMemory_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("reach") << "reach" << QStringList{"big"};
    QTest::newRow("find, a reach quantity") << "find" << QStringList{"big", "blocked > 0"};
    QTest::newRow("find, json") << "find" << QStringList{"--json", "big", "apart > 0"};
}

/* Where the level loads but its reach does not fit, the command says so and gives the status
 * of trouble: never find's "nothing matched", which a script would read as a clean level. */
void TestCliReach::shortOfMemory()
{
    if (UnderAddressSanitizer)
        QSKIP("AddressSanitizer reserves more address space than any limit lets through");
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    // 256 × 256 open segments and one waypoint: small files, a 96 MiB store, and a reach
    // that needs 32 MiB more for the cells it has reached.
    const QString big = Dir.filePath(QStringLiteral("big"));
    if (!QFileInfo::exists(big)) {
        TLevel level = EmptyLevel(8);
        PlaceWaypoint(level, 10, 10, 1);
        Write(big, level);
    }
    auto limited = [&](const QString &what, const QStringList &args, rlim_t mib) {
        return RunToEnd(QStringLiteral(CORVANE_CLI_BINARY), QStringList{what} + args, Dir.path(),
                        WithoutDisplay(), QString(), [mib] {
                            const rlimit cap{mib << 20, mib << 20};
                            ::setrlimit(RLIMIT_AS, &cap);
                        });
    };
    // The least address space, in MiB, in which the whole level loads and stays.
    const QStringList check{QStringLiteral("big")};
    rlim_t low = 16, high = 8192;
    QCOMPARE(limited(QStringLiteral("check"), check, high).Status, 0);
    while (high - low > 1) {
        const rlim_t mid = (low + high) / 2;
        if (limited(QStringLiteral("check"), check, mid).Status == 0)
            high = mid;
        else
            low = mid;
    }
    const TRun run = limited(command, arguments, high + 12);
    QCOMPARE(run.Out, QByteArray());
    QCOMPARE(QString::fromUtf8(run.Err),
             QString::fromUtf8("corvane-cli: big: not enough memory to work out the reach of a "
                               "level of 256 \u00d7 256 segments\n"));
    QCOMPARE(run.Status, 2);
}

QTEST_GUILESS_MAIN(TestCliReach)
#include "tst_clireach.moc"
