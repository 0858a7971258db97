/*
 * Runs the built command line program as a child process in a temporary folder and checks its exit
 * status, both output streams and the files it leaves. Levels are built in memory, written out by
 * WriteFolder and passed to the program by bare name, relative to that folder, which is its
 * working directory. Overviews are checked against a slow reference drawn in this file, and
 * segment pictures against a TfrmMain created in the test process. initTestCase must run first,
 * since data rows and tests share the level named by Good. The last tests start a writing command,
 * interrupt it or limit its file size, and then check that the folder is back as it was set up.
 */
#include "AppTestMain.h"
#include "Image.h"
#include "Main.h"
#include "Overview.h"
#include "TestSupport.h"
#include "Views.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <csignal>
#include <functional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

/*
 * corvane-cli as a shell meets it: the real program, run with no display at all, its exit
 * status, its standard output parsed as JSON, its pictures against the viewer's own.
 */
class TestCli : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs private slots in the order they are declared, with initTestCase first. A slot
    // called X_data fills the rows for X and is not run as a test of its own, so the two names
    // have to be changed together.
    void initTestCase();

    void helpAndVersion_data();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();

    void checkGoodAndBrokenLevelsInOneCall();
    void checkText();
    void checkFileByFile();
    void outputThatCannotBeWritten();

    void infoCountsALevelKnownByConstruction();
    void infoOfABrokenLevelReportsAsCheck();

    void renderSegment_data();
    void renderSegment();
    void renderOverview_data();
    void renderOverview();
    void failedRenderLeavesTheTargetAlone();
    void renderOutputs_data();
    void renderOutputs();
    void fullDiskLeavesTheTargetAlone_data();
    void fullDiskLeavesTheTargetAlone();
    void closedStandardOutputIsSaid();
    void platformThatCannotStart_data();
    void platformThatCannotStart();
    void standardErrorCarriesOnlyOurs();
    void namesThatAreNotUtf8();
    void diff_data();
    void diff();
    void diffOfALevelThatDoesNotLoad();
    void renderWithChanges();
    void aMissingFolderIsSaidOnce_data();
    void aMissingFolderIsSaidOnce();
    void installedLayoutDrawsTheWindow();
    void damagedViewer_data();
    void damagedViewer();
    void signalsLeaveNothingBehind_data();
    void signalsLeaveNothingBehind();
    void aFileSizeLimitIsAWriteError_data();
    void aFileSizeLimitIsAWriteError();

private:
    // The program is started with Dir as its working directory, so arguments can be short relative
    // names and its messages can be compared with those same names. The default environment is the
    // one without a display; tests that need another pass their own.
    TRun Cli(const QStringList &arguments, const QString &stdoutFile = QString(),
             const QProcessEnvironment &env = WithoutDisplay());
    /* A command line for /bin/sh in the test's folder, for what QProcess cannot say: bytes
     * that are not UTF-8, a closed stream. */
    TRun Shell(const QString &command);
    // A path for the test's own file access. Commands mostly get the bare name instead, because
    // the program repeats in its messages the path it was given.
    QString Folder(const QString &name) const { return Dir.filePath(name); }
    // Hands back the bare name it was given, not the full path, so the result can go straight into
    // an argument list and into the expected output.
    QString WriteFolder(const QString &name, const TLevel &level);
    /* corvane-cli copied into a bin folder of its own, as installed; the viewer's place beside
     * it is left to the caller. */
    QString Install(const QString &name);

    /* A command of the table below, set up in a folder of its own. */
    struct TWriter {
        // The complete command line after the program's name, with paths already made to fit the
        // writer's folder.
        QStringList Arguments;
        QString Watched; // the folder its temporary files are made in
        // Compares the writer's folder with the state SetUpWriter left it in. It is to be called
        // once the program has ended, since temporaries are expected while it runs.
        std::function<void()> CheckNothingLeft;
    };
    // The folder should be fresh for each row: the checks it returns list the folder's whole
    // content, so a leftover of another row would fail them.
    TWriter SetUpWriter(const QString &command, const QString &folder, bool fifo);
    /* Starts the writer in the test's folder; setUp runs in the child before the program. */
    void StartWriter(QProcess &program, const TWriter &writer, const std::function<void()> &setUp);
    // Fills Large and LargePictures on the first call and returns at once on later ones, so the
    // cost is paid only when a test needs a slow command.
    void WriteLargeLevel();

    // Everything the tests make lives in here, apart from what is drawn in memory. It is removed
    // with the test object, which is why mounts and names it cannot spell are cleaned up by their
    // own guards first.
    QTemporaryDir Dir;
    // Bare name of a sound level of 4 × 4 segments, set by initTestCase. Tests read it and compare
    // with it, so none may change its files.
    QString Good;
    QString Large, LargePictures; // made by WriteLargeLevel, for the tests that need them
};

namespace {

// A line that does not parse gives a warning with the line's text and an empty object. The
// caller's next comparison of a value then fails, and the log shows what was really printed.
QJsonObject Json(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not a JSON object: %s", line.constData());
    return document.object();
}

/* Whether level cell (column, row) is set, row 0 at the bottom: bit column % 8 of byte
 * 8 · (row % 64) + (column % 64) / 8 of its segment's record. */
bool CellSet(const TMapStore &store, std::int64_t column, std::int64_t row)
{
    // Column 70, row 3 lies in segment column 1, segment row 0. Its byte is 8 · 3 + (70 % 64) / 8
    // = 24 and its bit 70 % 8 = 6. The division by 8 applies to the column's remainder only, since
    // % and / bind equally and group from the left.
    const TSegmentBits &bits = store.Segments[std::uint32_t(row / 64)][std::uint32_t(column / 64)];
    return (bits[std::size_t(8 * (row % 64) + column % 64 / 8)] >> (column % 8)) & 1;
}

/*
 * The overview as the README gives its rule, a pixel at a time: 512 pixels a side up to
 * 512 × 512 segments and a pixel a segment beyond, the level's top row at the top. Where a
 * cell has pixels, it is a square of them, white where set and black where clear; where
 * not, a pixel covers g × g cells, g = 64 · n / 512, and is the grey (255 · set + g²/2) / g².
 * Nothing of the drawing's is used.
 */
QImage ReferenceOverview(const TMapStore &store)
{
    // The count must be at least 1, because cells is a divisor below. With 4 segments a side there
    // are 256 cells and 512 pixels; with 128 there are 8192 cells and still 512 pixels.
    const std::int64_t n = store.SegmentCount, cells = 64 * n;
    const std::int64_t side = std::max<std::int64_t>(n, 512);
    // At most one of q and g is above 1, as the integer division that comes out as 0 is lifted to
    // 1. For 4 segments q = 512 / 256 = 2 and g = 1; for 8 both are 1; for 128, q is 1 and g =
    // 8192 / 512 = 16.
    const std::int64_t q = std::max<std::int64_t>(1, side / cells); // pixels a side of a cell
    const std::int64_t g = std::max<std::int64_t>(1, cells / side); // cells a side of a pixel
    QImage picture(QSize{int(side), int(side)}, QImage::Format_RGB32);
    for (std::int64_t py = 0; py < side; ++py)
        for (std::int64_t px = 0; px < side; ++px) {
            // The count starts again for each pixel: it is the number of set cells among the g × g
            // cells that this pixel covers.
            std::int64_t set = 0;
            // The division comes before the multiplication, so the pixels of one cell's square
            // share a range. With q = 2 and g = 1, pixels 4 and 5 both give cell 2; with q = 1 and
            // g = 16, pixel 5 gives cells 80 to 95.
            for (std::int64_t fromTop = py / q * g; fromTop < (py / q + 1) * g; ++fromTop)
                for (std::int64_t column = px / q * g; column < (px / q + 1) * g; ++column)
                    set += CellSet(store, column, cells - 1 - fromTop);
            // Adding half of g² before dividing rounds to the nearest grey. One set cell of 2 × 2
            // gives (255 + 2) / 4 = 64, and a full 16 × 16 block gives 65408 / 256 = 255, so white
            // stays white. With g = 1 the half is 0 and the result is 0 or 255.
            const int grey = int((255 * set + g * g / 2) / (g * g));
            picture.setPixel(int(px), int(py), qRgb(grey, grey, grey));
        }
    return picture;
}

} // namespace

TRun TestCli::Cli(const QStringList &arguments, const QString &stdoutFile,
                  const QProcessEnvironment &env)
{
    return RunToEnd(QStringLiteral(CORVANE_CLI_BINARY), arguments, Dir.path(), env, stdoutFile);
}

TRun TestCli::Shell(const QString &command)
{
    // The command goes to the shell as one argument, so the shell alone splits it. Callers have to
    // quote paths in it themselves.
    return RunToEnd(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, Dir.path());
}

QString TestCli::WriteFolder(const QString &name, const TLevel &level)
{
    QDir().mkpath(Folder(name));
    // The path is converted with encodeName because WriteLevel takes the file system's bytes, not
    // a QString.
    WriteLevel(QFile::encodeName(Folder(name)).toStdString(), level);
    return name;
}

// Starts from an empty folder each time, so rows that call it one after another do not see the
// viewer an earlier row put there. A failure only warns; the test then fails when it runs the
// missing copy.
QString TestCli::Install(const QString &name)
{
    const QString bin = Folder(name + QStringLiteral("/bin"));
    // QFile::copy refuses to replace a file that exists, so without this a second call with the
    // same name would fail.
    QDir(Folder(name)).removeRecursively();
    if (!QDir().mkpath(bin)
        || !QFile::copy(QStringLiteral(CORVANE_CLI_BINARY), bin + QStringLiteral("/corvane-cli")))
        qWarning("cannot lay out %s", qPrintable(bin));
    return bin;
}

// If either step fails Qt Test runs no test function, which is right here: the other tests rely on
// the folder and on Good being there.
void TestCli::initTestCase()
{
    QVERIFY(Dir.isValid());
    Good = WriteFolder(QStringLiteral("good"), MixedLevel(2, 40));
}

void TestCli::helpAndVersion_data()
{
    // "start" must begin the output, "lacks" must not occur in it and "has" must. An empty "lacks"
    // or "has" switches that check off for the row.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("lacks");
    QTest::addColumn<QString>("has");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")}
                             << QStringLiteral("corvane-cli 1.0\n") << QString() << QString();
    QTest::newRow("help") << QStringList{QStringLiteral("--help")}
                          << QStringLiteral("Usage: corvane-cli check|info|diff|find|reach|"
                                            "render|export|import [options] LEVEL...\n")
                          << QString() << QString();
    // These three are checked up to "[options]" only, so the row does not depend on how each
    // command spells the rest of its usage line.
    for (const char *command : {"check", "info", "render"})
        QTest::newRow(command)
            << QStringList{QLatin1String(command), QStringLiteral("--help")}
            << QStringLiteral("Usage: corvane-cli %1 [options]").arg(QLatin1String(command))
            << QString() << QString();
    QTest::newRow("export") << QStringList{QStringLiteral("export"), QStringLiteral("--help")}
                            << QStringLiteral("Usage: corvane-cli export [options] LEVEL DIR\n")
                            << QStringLiteral("The folder of the pictures and table, and")
                            << QString();
    // find's exit statuses are grep's: the other commands' do not follow its help.
    QTest::newRow("find") << QStringList{QStringLiteral("find"), QStringLiteral("--help")}
                          << QStringLiteral("Usage: corvane-cli find [options] LEVEL QUERY\n")
                          << QStringLiteral("2 for a usage error") << QString();
    // reach's are a lint tool's.
    QTest::newRow("reach") << QStringList{QStringLiteral("reach"), QStringLiteral("--help")}
                           << QStringLiteral("Usage: corvane-cli reach [options] LEVEL\n")
                           << QStringLiteral("2 for a usage error") << QString();
    // import writes a level into a folder: no files one by one, DIR first.
    QTest::newRow("import") << QStringList{QStringLiteral("import"), QStringLiteral("--help")}
                            << QStringLiteral("Usage: corvane-cli import [options] DIR LEVEL\n")
                            << QStringLiteral("--segment-map") << QString();
    // --json says what each command writes: find and diff a line per segment, not per level.
    QTest::newRow("find's --json")
        << QStringList{QStringLiteral("find"), QStringLiteral("--help")}
        << QStringLiteral("Usage: corvane-cli find ") << QStringLiteral("one object per level")
        << QStringLiteral("--json JSON Lines on standard output: one object per matching segment");
    // The same pair of checks as for find: the general wording must be gone, and the command's own
    // wording must be there.
    QTest::newRow("diff's --json")
        << QStringList{QStringLiteral("diff"), QStringLiteral("--help")}
        << QStringLiteral("Usage: corvane-cli diff ") << QStringLiteral("one object per level")
        << QStringLiteral("--json JSON Lines on standard output: one object per changed segment");
}

void TestCli::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, start);
    QFETCH(QString, lacks);
    QFETCH(QString, has);
    const TRun run = Cli(arguments);
    QCOMPARE(run.Status, 0);
    QVERIFY2(QString::fromUtf8(run.Out).startsWith(start), run.Out.constData());
    if (!lacks.isEmpty())
        QVERIFY2(!QString::fromUtf8(run.Out).contains(lacks), run.Out.constData());
    // simplified() turns each run of spaces and line breaks into one space, so the phrase is found
    // wherever the help text wraps it.
    if (!has.isEmpty())
        QVERIFY2(QString::fromUtf8(run.Out).simplified().contains(has), run.Out.constData());
    // Help and version were asked for, so they belong on standard output and leave standard error
    // empty.
    QCOMPARE(run.Err, QByteArray());
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    // No f.raw is made in the test's folder. The rows that use it expect complaints about the
    // arguments, not about a file that cannot be opened.
    const QString m = QStringLiteral("--segment-map"), w = QStringLiteral("--waypoints"),
                  i = QStringLiteral("--info-map"), f = QStringLiteral("f.raw");
    QTest::newRow("no command") << QStringList{} << QStringLiteral("no command");
    QTest::newRow("unknown command")
        << QStringList{QStringLiteral("show"), Good} << QStringLiteral("unknown command");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("check"), QStringLiteral("--fast"), Good}
        << QStringLiteral("Unknown option");
    QTest::newRow("no level") << QStringList{QStringLiteral("check"), QStringLiteral("--json")}
                              << QStringLiteral("no level");
    // A level is named either by its folder or by its three files. This row gives both forms
    // complete, so the mix itself is what is refused.
    QTest::newRow("folder and files")
        << QStringList{QStringLiteral("check"), Good, m, f, w, f, i, f}
        << QStringLiteral("not both");
    // The info map is the file left out here; the command must not go on with two.
    QTest::newRow("two of the files")
        << QStringList{QStringLiteral("info"), m, f, w, f} << QStringLiteral("needs all three");
    QTest::newRow("info of two levels")
        << QStringList{QStringLiteral("info"), Good, Good} << QStringLiteral("takes one level");
    QTest::newRow("render without -o")
        << QStringList{QStringLiteral("render"), Good, QStringLiteral("--overview")}
        << QStringLiteral("-o FILE.png");
    // The opposite of the row before: there the output is missing, here there are two pictures
    // asked for and one file to put them in.
    QTest::newRow("render with both")
        << QStringList{QStringLiteral("render"),     Good,
                       QStringLiteral("-o"),         QStringLiteral("x.png"),
                       QStringLiteral("--overview"), QStringLiteral("--segment"),
                       QStringLiteral("1,1")}
        << QStringLiteral("one of");
    QTest::newRow("render, bad segment")
        << QStringList{QStringLiteral("render"),    Good,
                       QStringLiteral("-o"),        QStringLiteral("x.png"),
                       QStringLiteral("--segment"), QStringLiteral("1")}
        << QStringLiteral("--segment takes X,Y");
    // The empty string follows a good level, so it must be noticed as an argument in its own right
    // and not be dropped.
    QTest::newRow("an empty folder") << QStringList{QStringLiteral("check"), Good, QString()}
                                     << QStringLiteral("an empty path names no level");
    QTest::newRow("an empty file") << QStringList{QStringLiteral("render"),
                                                  m,
                                                  QString(),
                                                  w,
                                                  f,
                                                  i,
                                                  f,
                                                  QStringLiteral("-o"),
                                                  QStringLiteral("x.png"),
                                                  QStringLiteral("--overview")}
                                   << QStringLiteral("an empty path names no level");
    // The base given is the level itself and would load, so it is the repeated option that has to
    // be counted and refused.
    QTest::newRow("render, two bases")
        << QStringList{QStringLiteral("render"),    Good,
                       QStringLiteral("--compare"), Good,
                       QStringLiteral("--compare"), Good,
                       QStringLiteral("-o"),        QStringLiteral("x.png"),
                       QStringLiteral("--overview")}
        << QStringLiteral("--compare takes one base; it was given 2 times");
    // Good has segments 0 to 3 in each direction, so X = 4 is the first value outside. This row is
    // the one here that needs the level's size, and it still counts as a usage error with status
    // 2.
    QTest::newRow("render outside the level")
        << QStringList{QStringLiteral("render"),    Good,
                       QStringLiteral("-o"),        QStringLiteral("x.png"),
                       QStringLiteral("--segment"), QStringLiteral("4,0")}
        << QStringLiteral("segment 4, 0 lies outside the level of 4 \u00d7 4 segments");
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const TRun run = Cli(arguments);
    // Status 2 tells a wrong command line from a level that fails to load, for which check and
    // render give 1.
    QCOMPARE(run.Status, 2);
    QCOMPARE(run.Out, QByteArray());
    QVERIFY2(QString::fromUtf8(run.Err).contains(says), run.Err.constData());
    // The render rows name x.png as their output. A command refused for its arguments must not
    // have created it.
    QVERIFY(!QFile::exists(Folder(QStringLiteral("x.png"))));
}

/* Good levels and one broken in each way at each file, in one call; each line is parsed. */
void TestCli::checkGoodAndBrokenLevelsInOneCall()
{
    struct TCase {
        QString Name;
        TLevelFile File;
        QString Message; // "%1" stands for the failing file's path
        int Segments; // -1: none reported
    };
    std::vector<TCase> cases;
    // Writes a sound level, then replaces or removes one of its three files, so the expected
    // message can come from that file alone. Empty bytes mean the file is removed, not that it is
    // left with no content. The case is recorded in the order of the calls, which is also the
    // order of the arguments later.
    auto broken = [&](const QString &name, TLevelFile file, const TBytes &bytes,
                      const QString &message, int segments) {
        const TLevel level = MixedLevel(2, 41);
        WriteFolder(name, level);
        const QString path =
            Folder(name) + QLatin1Char('/') + QLatin1String(LevelFileBaseName(file));
        if (bytes.empty())
            QFile::remove(path);
        else
            WriteFile(QFile::encodeName(path).toStdString(), bytes);
        cases.push_back({name, file, message, segments});
    };
    // Built with the same arguments as the level inside the lambda, so a cut file is the sound one
    // less its last byte and nothing else differs.
    const TLevel level = MixedLevel(2, 41);
    // Takes its bytes by value, so the caller's file is not shortened. The count to drop must not
    // exceed the size, as the subtraction is unsigned.
    auto cut = [](TBytes bytes, std::size_t less) {
        bytes.resize(bytes.size() - less);
        return bytes;
    };
    // The segment map is the file that gives the level's size. While it is missing, is another
    // kind of file or has too short a header, no segment count can be reported, hence -1 in these
    // rows.
    broken(QStringLiteral("no segment map"), TLevelFile::SegmentMap, {},
           QStringLiteral("Error opening file: %1"), -1);
    broken(QStringLiteral("info map first"), TLevelFile::SegmentMap, InfoMapFile(level),
           QStringLiteral("You loaded the Info map!"), -1);
    broken(QStringLiteral("short header"), TLevelFile::SegmentMap, TBytes(31, 0),
           QStringLiteral("Error reading file"), -1);
    // Here the header is whole and only the last byte is missing, so the size of 4 is known and
    // reported along with the error.
    broken(QStringLiteral("cut segment map"), TLevelFile::SegmentMap, cut(SegmentMapFile(level), 1),
           QStringLiteral("Error reading file"), 4);
    // A count of 0 is reported as 0, which is not the same as leaving it out: the file was read,
    // and the level it describes is empty.
    broken(
        QStringLiteral("no segments"), TLevelFile::SegmentMap, MapHeader(26, 0),
        QStringLiteral(
            "This segment map describes a level of 0 \u00d7 0 segments: there is nothing to view"),
        0);
    // Waypoints of an 8 × 8 level beside a segment map of 4 × 4: the file is sound in itself, and
    // it is the comparison of the two that fails.
    broken(QStringLiteral("other waypoints"), TLevelFile::Waypoints, WaypointFile(MixedLevel(3, 1)),
           QStringLiteral("Files don't match"), 4);
    broken(QStringLiteral("cut waypoints"), TLevelFile::Waypoints, cut(WaypointFile(level), 1),
           QStringLiteral("Error reading waypoint file"), 4);
    broken(QStringLiteral("segment map last"), TLevelFile::InfoMap, SegmentMapFile(level),
           QStringLiteral("You didn't load the Info map!"), 4);
    broken(QStringLiteral("cut info map"), TLevelFile::InfoMap, cut(InfoMapFile(level), 1),
           QStringLiteral("Error reading info file"), 4);
    broken(QStringLiteral("other info map"), TLevelFile::InfoMap, InfoMapFile(MixedLevel(1, 1)),
           QStringLiteral("Files don't match"), 4);

    // Good stands first and last, so the run also shows that broken levels in between neither end
    // the call nor spoil the level after them.
    QStringList arguments{QStringLiteral("check"), QStringLiteral("--json"), Good};
    for (const TCase &c : cases)
        arguments.append(c.Name);
    arguments.append(Good);
    const TRun run = Cli(arguments);
    QCOMPARE(run.Status, 1);
    QCOMPARE(run.Err, QByteArray());
    const QList<QByteArray> lines = run.Out.trimmed().split('\n');
    // One line for each case and one for each of the two good levels. Case k is therefore at line
    // k + 1.
    QCOMPARE(lines.size(), int(cases.size()) + 2);

    for (const QByteArray &line : {lines.first(), lines.last()}) {
        const QJsonObject ok = Json(line);
        QCOMPARE(ok.value(QStringLiteral("level")).toString(), Good);
        QCOMPARE(ok.value(QStringLiteral("ok")), QJsonValue(true));
        QCOMPARE(ok.value(QStringLiteral("segments")).toInt(), 4);
        // A sound level's object has no message at all, so a script may test for the key's
        // presence.
        QVERIFY(!ok.contains(QStringLiteral("message")));
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const TCase &c = cases[k];
        const QJsonObject bad = Json(lines[int(k) + 1]);
        // The expected path joins the folder as it was given and the file's own name; it is
        // relative because the argument was.
        const QString path = c.Name + QLatin1Char('/') + QLatin1String(LevelFileBaseName(c.File));
        QCOMPARE(bad.value(QStringLiteral("level")).toString(), c.Name);
        QCOMPARE(bad.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(bad.value(QStringLiteral("file")).toString(),
                 QLatin1String(LevelFileName(c.File)));
        QCOMPARE(bad.value(QStringLiteral("path")).toString(), path);
        // Only a message with a "%1" goes through arg(), since arg() on a text without a place
        // marker prints a warning.
        QCOMPARE(bad.value(QStringLiteral("message")).toString(),
                 c.Message.contains(QStringLiteral("%1")) ? c.Message.arg(path) : c.Message);
        // The key must be absent when no size was read, rather than present with some made-up
        // number. The value is looked at only when it should be there, because toInt() of a
        // missing key gives 0 and would hide the difference from an empty level.
        QCOMPARE(bad.contains(QStringLiteral("segments")), c.Segments >= 0);
        if (c.Segments >= 0)
            QCOMPARE(bad.value(QStringLiteral("segments")).toInt(), c.Segments);
    }

    // Only good levels: status 0.
    QCOMPARE(Cli({QStringLiteral("check"), Good, Good}).Status, 0);
}

void TestCli::checkText()
{
    WriteFolder(QStringLiteral("text bad"), MixedLevel(2, 2));
    // Taking away the waypoints leaves a segment map that loads, so the text has to name the
    // second file of the level.
    QFile::remove(Folder(QStringLiteral("text bad/Infantry.raw")));
    const TRun run = Cli({QStringLiteral("check"), Good, QStringLiteral("text bad")});
    QCOMPARE(run.Status, 1);
    // The file's path appears twice in the broken level's line: once as the place of the trouble
    // and once within the message itself. The folder name has a space in it to show that it is
    // printed plainly, without quotes.
    QCOMPARE(QString::fromUtf8(run.Out),
             QStringLiteral("good: ok, 4 \u00d7 4 segments\n"
                            "text bad: waypoints text bad/Infantry.raw: Error opening file: text "
                            "bad/Infantry.raw\n"));
}

void TestCli::checkFileByFile()
{
    const QString dir = Good + QLatin1Char('/');
    // The options come in another order than the files are read in, and the segment map is given
    // again as the waypoints. The level has no folder to be named by here, so the expected "level"
    // is the segment map's path.
    const TRun run =
        Cli({QStringLiteral("check"), QStringLiteral("--json"), QStringLiteral("--info-map"),
             dir + QStringLiteral("InfantryInfo.raw"), QStringLiteral("--segment-map"),
             dir + QStringLiteral("Infantry1Level0Map.raw"), QStringLiteral("--waypoints"),
             dir + QStringLiteral("Infantry1Level0Map.raw")});
    QCOMPARE(run.Status, 1);
    const QJsonObject line = Json(run.Out.trimmed());
    QCOMPARE(line.value(QStringLiteral("level")).toString(),
             dir + QStringLiteral("Infantry1Level0Map.raw"));
    QCOMPARE(line.value(QStringLiteral("file")).toString(), QStringLiteral("waypoints"));
    QCOMPARE(line.value(QStringLiteral("message")).toString(), QStringLiteral("Files don't match"));
}

void TestCli::outputThatCannotBeWritten()
{
    // /dev/full accepts being opened and fails each write for lack of space. The level is sound,
    // so status 1 can only come from the lost output.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    const TRun run = Cli({QStringLiteral("check"), Good}, QStringLiteral("/dev/full"));
    QCOMPARE(run.Status, 1);
    QVERIFY2(run.Err.contains("cannot write the output"), run.Err.constData());
}

void TestCli::infoCountsALevelKnownByConstruction()
{
    TLevel level = EmptyLevel(1); // 2 × 2
    // One tag for each segment in index order: 0 is counted as clear, 1 as set, and both 2 and -1
    // as stored with a payload. That is where the expected counts of 1, 1 and 2 come from.
    level.SegmentTags = {0, 1, 2, -1};
    level.Segments[2][0] = 0x07; // 3 cells
    level.Segments[3][100] = 0xFF; // 8 cells
    level.Segments[3][200] = 0x03; // 2 cells
    // A waypoint counts as present when either of its two six-bit values is not 0 in some segment.
    // Waypoint 2 below has {0, 5}, so one value is enough, and waypoint 3 is left unset
    // throughout, which gives 1, 1, 0, 1.
    level.Waypoints[0].WP[0] = {1, 0}; // waypoint 1 present
    level.Waypoints[1].WP[0] = {0x40, 0x80}; // absent: both six-bit values 0
    level.Waypoints[1].WP[1] = {0, 5}; // waypoint 2 present
    level.Waypoints[2].WP[3] = {63, 63}; // waypoint 4 present
    // The third segment holds the only info payload. The first is set as a whole, and the two with
    // tag 0 are clear.
    level.InfoTags = {1, 0, 7, 0};
    // Ten cells of value 1 and then three of value 2, so the third segment keeps 1024 - 13 = 1011
    // cells of value 0.
    for (int c = 0; c < 10; ++c)
        level.Info[2][std::size_t(c)] = 1;
    for (int c = 10; c < 13; ++c)
        level.Info[2][std::size_t(c)] = 2;
    NormaliseLevel(level);
    WriteFolder(QStringLiteral("known"), level);

    const TRun run =
        Cli({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("known")});
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Err, QByteArray());
    const QJsonObject info = Json(run.Out.trimmed());
    QCOMPARE(info.value(QStringLiteral("level")).toString(), QStringLiteral("known"));
    QCOMPARE(info.value(QStringLiteral("segments")).toInt(), 2);

    const QJsonObject map = info.value(QStringLiteral("segment_map")).toObject();
    QCOMPARE(map.value(QStringLiteral("path")).toString(),
             QStringLiteral("known/Infantry1Level0Map.raw"));
    // The size comes from the same builder that the level is written with, so it stays right if
    // the fixture above is changed.
    QCOMPARE(map.value(QStringLiteral("bytes")).toInt(), int(SegmentMapFile(level).size()));
    QCOMPARE(map.value(QStringLiteral("clear")).toInt(), 1);
    QCOMPARE(map.value(QStringLiteral("set")).toInt(), 1);
    QCOMPARE(map.value(QStringLiteral("payload")).toInt(), 2);
    // The segment with tag 1 counts as full, 64 × 64 = 4096 cells, although it has no payload. The
    // third segment adds 3 and the fourth 8 + 2, which makes 4109.
    QCOMPARE(map.value(QStringLiteral("set_cells")).toInt(), 4096 + 3 + 8 + 2);

    const QJsonObject waypoints = info.value(QStringLiteral("waypoints")).toObject();
    // An 8-byte header and 16 bytes for each of the 4 segments, 72 in all.
    QCOMPARE(waypoints.value(QStringLiteral("bytes")).toInt(), 8 + 4 * 16);
    QCOMPARE(waypoints.value(QStringLiteral("present")).toArray(), (QJsonArray{1, 1, 0, 1}));

    const QJsonObject infoMap = info.value(QStringLiteral("info_map")).toObject();
    QCOMPARE(infoMap.value(QStringLiteral("bytes")).toInt(), int(InfoMapFile(level).size()));
    QCOMPARE(infoMap.value(QStringLiteral("clear")).toInt(), 2);
    QCOMPARE(infoMap.value(QStringLiteral("set")).toInt(), 1);
    QCOMPARE(infoMap.value(QStringLiteral("payload")).toInt(), 1);
    // Counts of the values 0 to 3 over 4 segments of 1024 cells. The two clear segments and the
    // rest of the third give 3059 zeros, the third gives 10 ones and 3 twos, and the segment set
    // as a whole gives 1024 threes. The sum is 4096.
    QCOMPARE(infoMap.value(QStringLiteral("values")).toArray(),
             (QJsonArray{1024 + 1024 + (1024 - 13), 10, 3, 1024}));

    const TRun text = Cli({QStringLiteral("info"), QStringLiteral("known")});
    QCOMPARE(text.Status, 0);
    // The total is 4 segments of 4096 cells; the set cells are the 4109 added up above.
    QVERIFY2(text.Out.contains("set cells: 4109 of 16384"), text.Out.constData());
}

void TestCli::infoOfABrokenLevelReportsAsCheck()
{
    WriteFolder(QStringLiteral("info bad"), MixedLevel(2, 3));
    // Ten bytes are too few for an info map, while the other two files stay sound, so the error
    // must name the info map.
    WriteFile(QFile::encodeName(Folder(QStringLiteral("info bad/InfantryInfo.raw"))).toStdString(),
              TBytes(10, 1));
    const TRun run =
        Cli({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("info bad")});
    QCOMPARE(run.Status, 1);
    const QJsonObject line = Json(run.Out.trimmed());
    QCOMPARE(line.value(QStringLiteral("ok")), QJsonValue(false));
    QCOMPARE(line.value(QStringLiteral("file")).toString(), QStringLiteral("info map"));
    QCOMPARE(line.value(QStringLiteral("message")).toString(),
             QStringLiteral("Error reading file"));
}

void TestCli::renderSegment_data()
{
    QTest::addColumn<uint>("x");
    QTest::addColumn<uint>("y");
    // Segment row 0 is the bottom row and column 3 the last of 4, so this is a corner, with
    // neighbours missing on two sides. The other row has neighbours on each side.
    QTest::newRow("at the edge") << 3u << 0u;
    QTest::newRow("inside") << 1u << 2u;
}

/* The picture's thirteen image areas are what the viewer draws there, pixel for pixel. */
void TestCli::renderSegment()
{
    QFETCH(uint, x);
    QFETCH(uint, y);
    const QString png = Folder(QStringLiteral("segment %1 %2.png").arg(x).arg(y));
    const TRun run = Cli({QStringLiteral("render"), Good, QStringLiteral("-o"), png,
                          QStringLiteral("--segment"), QStringLiteral("%1,%2").arg(x).arg(y)});
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Out, QByteArray());
    const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
    // The picture has a fixed size, whatever segment is drawn.
    QCOMPARE(picture.size(), QSize(929, 549));

    // The window is never shown. It opens the same level and moves to the same segment, so it
    // serves as the expected picture.
    TfrmMain frm;
    frm.OpenLevel(LevelPathsInFolder(QFile::encodeName(Folder(Good)).toStdString()));
    frm.MoveTo(x, y);
    // The count is checked before the loop, because with no images found the loop would compare
    // nothing and still pass.
    const QList<TImage *> images = frm.findChildren<TImage *>();
    QCOMPARE(images.size(), 13);
    for (TImage *image : images) {
        // Both sides are converted to one format first, since two QImages of different formats
        // compare as unequal even with the same colours. geometry() is relative to an image's
        // parent, so copy() relies on that matching the window's own coordinates.
        const QImage drawn = image->Canvas().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.copy(image->geometry()), drawn);
    }
    // The whole window is compared as well, which covers what lies between the image areas, such
    // as labels and background.
    QCOMPARE(picture, frm.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TestCli::renderOverview_data()
{
    // The level has 2 to the power of this number segments a side, so 7 means 128.
    QTest::addColumn<int>("exponent");
    // A segment's square from 512 pixels down to 4: a cell a square of 8, 2 and 1 pixels,
    // then a pixel the grey of 2 × 2 and of 16 × 16 cells.
    QTest::newRow("1 × 1 segment") << 0;
    QTest::newRow("4 × 4 segments") << 2;
    QTest::newRow("8 × 8 segments") << 3;
    QTest::newRow("16 × 16 segments") << 4;
    QTest::newRow("128 × 128 segments") << 7;
}

/* The overview is the picture its rule gives, pixel for pixel. */
void TestCli::renderOverview()
{
    QFETCH(int, exponent);
    // The exponent is part of the folder's name and of the second argument, so the rows share
    // neither files nor content.
    const QString name = WriteFolder(QStringLiteral("overview %1").arg(exponent),
                                     MixedLevel(exponent, 40 + std::uint32_t(exponent)));
    const QString png = Folder(name + QStringLiteral(".png"));
    const TRun run = Cli(
        {QStringLiteral("render"), QStringLiteral("--overview"), name, QStringLiteral("-o"), png});
    QCOMPARE(run.Status, 0);
    TMapStore store;
    LoadLevel(store, LevelPathsInFolder(QFile::encodeName(Folder(name)).toStdString()));
    // The reference is drawn from the level as loaded back from disk, the same files the program
    // read.
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGB32), ReferenceOverview(store));
}

void TestCli::failedRenderLeavesTheTargetAlone()
{
    const QString target = Folder(QStringLiteral("kept/picture.png"));
    QDir().mkpath(Folder(QStringLiteral("kept")));
    // Three bytes that are no picture, so that even a valid new picture written here by mistake
    // would show.
    WriteFile(QFile::encodeName(target).toStdString(), {'o', 'l', 'd'});
    WriteFolder(QStringLiteral("render bad"), MixedLevel(2, 3));
    QFile::remove(Folder(QStringLiteral("render bad/InfantryInfo.raw")));
    // The option and its value are one argument joined by "=", which lets a single string in the
    // list stand for either kind of picture.
    for (const QString &what : {QStringLiteral("--overview"), QStringLiteral("--segment=0,0")}) {
        const TRun run = Cli({QStringLiteral("render"), QStringLiteral("render bad"), what,
                              QStringLiteral("-o"), target});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(
                     "render bad: info map render bad/InfantryInfo.raw: Error opening file"),
                 run.Err.constData());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
        // A second file in this folder would be a leftover of the attempt.
        QCOMPARE(QDir(Folder(QStringLiteral("kept"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("picture.png")});
    }
    // Here the level is sound and it is the output's folder that is missing; the command must say
    // so and not create it.
    const TRun run =
        Cli({QStringLiteral("render"), Good, QStringLiteral("--overview"), QStringLiteral("-o"),
             Folder(QStringLiteral("no such folder/picture.png"))});
    QCOMPARE(run.Status, 1);
    QVERIFY2(run.Err.contains("cannot write"), run.Err.constData());
}

void TestCli::renderOutputs_data()
{
    // Relative to the test's folder except for /dev/stdout. The name "device" is special: the test
    // makes a device node there before it runs the command.
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says"); // on standard error; empty: nothing at all
    QTest::newRow("the level's own file")
        << QStringLiteral("own/Infantry1Level0Map.raw") << 1
        << QStringLiteral("corvane-cli: will not write over own/Infantry1Level0Map.raw: "
                          "it is one of the files being read\n");
    QTest::newRow("a link to the level's file")
        << QStringLiteral("link to info") << 1
        << QStringLiteral("corvane-cli: will not write over link to info: it is one of the files "
                          "being read\n");
    QTest::newRow("a folder") << QStringLiteral("own") << 1
                              << QStringLiteral("corvane-cli: cannot write own: it is a folder\n");
    QTest::newRow("standard output") << QStringLiteral("/dev/stdout") << 0 << QString();
    QTest::newRow("a device node") << QStringLiteral("device") << 0 << QString();
}

/* Where -o points decides how it is written; nothing of the level's is ever written over. */
void TestCli::renderOutputs()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QString, says);
    const TLevel level = MixedLevel(2, 12);
    // Written afresh for each row, so that damage done by one row could not be taken for the next
    // one's.
    WriteFolder(QStringLiteral("own"), level);
    // QFile::link fails when the name exists, and it does from the second row on. The link's own
    // target is relative, so it is resolved from the folder the link lies in.
    QFile::remove(Folder(QStringLiteral("link to info")));
    QVERIFY(QFile::link(QStringLiteral("own/InfantryInfo.raw"),
                        Folder(QStringLiteral("link to info"))));
    // Making the node takes root, so the row is skipped for other users and not counted as failed.
    if (target == QLatin1String("device")) {
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        QFile::remove(Folder(target));
        // The numbers of /dev/null, so that a write to the node is harmless.
        QCOMPARE(
            ::mknod(QFile::encodeName(Folder(target)).constData(), S_IFCHR | 0666, makedev(1, 3)),
            0);
    }

    const TRun run = Cli({QStringLiteral("render"), QStringLiteral("own"),
                          QStringLiteral("--overview"), QStringLiteral("-o"), target});
    QCOMPARE(run.Status, status);
    // Compared as a whole, not searched: a second line, or a warning on a successful run, fails
    // the test.
    QCOMPARE(QString::fromUtf8(run.Err), says);

    // The level is as it was written, whatever happened.
    for (const TLevelFile file :
         {TLevelFile::SegmentMap, TLevelFile::Waypoints, TLevelFile::InfoMap}) {
        QFile written(Folder(QStringLiteral("own/%1").arg(QLatin1String(LevelFileBaseName(file)))));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The expected bytes are built again from the level in memory, so a change made through
        // the link to the info map is seen here too.
        const TBytes bytes = FileOf(file, level);
        QCOMPARE(written.readAll(),
                 QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    }
    TMapStore store;
    LoadLevel(store,
              LevelPathsInFolder(QFile::encodeName(Folder(QStringLiteral("own"))).toStdString()));
    // The PNG itself arrives on standard output, so a single stray byte of other text before it
    // would keep it from being read as a picture.
    if (target == QLatin1String("/dev/stdout"))
        QCOMPARE(QImage::fromData(run.Out, "PNG").convertToFormat(QImage::Format_RGB32),
                 ReferenceOverview(store));
    if (target == QLatin1String("device")) {
        struct stat st {};
        // lstat looks at the name itself. If the command had replaced the node by a finished file
        // instead of writing into it, this would now be a regular file.
        QCOMPARE(::lstat(QFile::encodeName(Folder(target)).constData(), &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));
    }
}

void TestCli::fullDiskLeavesTheTargetAlone_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("segment") << QStringLiteral("--segment=1,1");
    QTest::newRow("overview") << QStringLiteral("--overview");
}

/* A real full disk: a small tmpfs with a good picture on it and 4 KiB left. */
void TestCli::fullDiskLeavesTheTargetAlone()
{
    QFETCH(QString, what);
    const QString disk = Folder(QStringLiteral("full ") + what);
    QVERIFY(QDir().mkpath(disk));
    const QByteArray mountPoint = QFile::encodeName(disk);
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(
            "cannot mount a tmpfs here (it needs root); tst_output fails the writes by injection");
    // Declared before the QFile objects, so it runs after they are closed. MNT_DETACH takes the
    // mount out of the tree even if something still uses it, which lets the temporary folder be
    // removed when a check fails half-way.
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

    const QString target = disk + QStringLiteral("/picture.png");
    // The first render must work, both to have a good picture at stake and to show that the later
    // failure is due to space alone.
    QCOMPARE(Cli({QStringLiteral("render"), Good, what, QStringLiteral("-o"), target}).Status, 0);
    QFile picture(target);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QByteArray good = picture.readAll();
    picture.close();
    // The picture needs more than the 4096 bytes that will be left, so a second copy of it cannot
    // fit beside the first.
    QVERIFY(good.size() > 4096);

    // Reserves the space to be given back later. The filler then takes the rest, and removing this
    // file leaves a known amount free, not zero: the new file can be created and started, and
    // fails while it is being written.
    WriteFile(QFile::encodeName(disk + QStringLiteral("/slack")).toStdString(), TBytes(4096, 0));
    {
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, '\0');
        // flush() is needed because QFile buffers: write() alone can report success for bytes the
        // disk has no room for. The loop ends at the first block that is refused.
        while (filler.write(block) == block.size() && filler.flush()) {}
    }
    QVERIFY(QFile::remove(disk + QStringLiteral("/slack")));

    const TRun run = Cli({QStringLiteral("render"), Good, what, QStringLiteral("-o"), target});
    QCOMPARE(run.Status, 1);
    QCOMPARE(QString::fromUtf8(run.Err),
             QStringLiteral("corvane-cli: cannot write %1: %2\n")
                 .arg(target, QString::fromUtf8(std::strerror(ENOSPC))));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), good);
    // Hidden files are listed too, so a temporary file left under a dotted name would show up
    // here.
    QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("filler"), QStringLiteral("picture.png")}));
}

void TestCli::closedStandardOutputIsSaid()
{
    // ">&-" closes the stream before the program starts, so its write fails with EBADF. Good is a
    // bare name and works because the shell runs in the test's folder.
    const TRun run =
        Shell(QStringLiteral("'%1' check '%2' >&-").arg(QStringLiteral(CORVANE_CLI_BINARY), Good));
    QCOMPARE(run.Status, 1);
    QCOMPARE(QString::fromUtf8(run.Err),
             QStringLiteral("corvane-cli: cannot write the output to standard output: %1\n")
                 .arg(QString::fromUtf8(std::strerror(EBADF))));
}

void TestCli::platformThatCannotStart_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("says");
    // The window that --segment draws starts a platform; the overview needs none.
    const QStringList render{QStringLiteral("render"), QStringLiteral("good"),
                             QStringLiteral("--segment=0,0"), QStringLiteral("-o"),
                             QStringLiteral("never.png")};
    // The viewer itself is run in two rows. It must report the same reasons in the same words,
    // under its own name.
    const QString cli = QStringLiteral(CORVANE_CLI_BINARY), viewer = QStringLiteral(CORVANE_BINARY);
    QTest::newRow("render, xcb without a display")
        << cli << render << QStringLiteral("xcb")
        << QStringLiteral(
               "corvane-cli: cannot start Qt's platform \"xcb\": no display could be reached\n");
    QTest::newRow("render, no such platform")
        << cli << render << QStringLiteral("bogus")
        << QStringLiteral(
               "corvane-cli: cannot start Qt's platform \"bogus\": there is no such platform\n");
    QTest::newRow("viewer, xcb without a display")
        << viewer << QStringList{} << QStringLiteral("xcb")
        << QStringLiteral(
               "Corvane: cannot start Qt's platform \"xcb\": no display could be reached\n");
    QTest::newRow("viewer, no such platform")
        << viewer << QStringList{QStringLiteral("good")} << QStringLiteral("bogus")
        << QStringLiteral(
               "Corvane: cannot start Qt's platform \"bogus\": there is no such platform\n");
}

/* Exit status 1 and one line of ours, never Qt's abort. */
void TestCli::platformThatCannotStart()
{
    QFETCH(QString, binary);
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, says);
    // Taken from the environment without a display, so "xcb" finds none to connect to. The insert
    // replaces a platform that may already be set there.
    QProcessEnvironment env = WithoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const TRun run = RunToEnd(binary, arguments, Dir.path(), env);
    QCOMPARE(run.Status, 1);
    QCOMPARE(QString::fromUtf8(run.Err), says);
    // Both render rows name never.png; a platform that did not start must not leave even an empty
    // file.
    QVERIFY(!QFile::exists(Folder(QStringLiteral("never.png"))));
}

/* Without a session's runtime folder (cron, ssh, sudo) Qt would have its say. */
void TestCli::standardErrorCarriesOnlyOurs()
{
    QProcessEnvironment env = WithoutDisplay();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const TRun run = Cli({QStringLiteral("render"), Good, QStringLiteral("--segment=1,1"),
                          QStringLiteral("-o"), QStringLiteral("quiet.png")},
                         QString(), env);
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Err, QByteArray());
}

/* A folder whose name is not UTF-8 is opened by its bytes and named by them. */
void TestCli::namesThatAreNotUtf8()
{
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text. A hex escape in C++ goes on for as
    // long as hex digits follow, and here the "n" ends the second one at \xfe.
    const QByteArray name("bad\xff\xfename");
    const QByteArray folder = QFile::encodeName(Dir.path()) + '/' + name;
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    // QTemporaryDir cannot spell the name to remove it either.
    const auto remove = qScopeGuard([&] { std::filesystem::remove_all(folder.toStdString()); });
    WriteLevel(folder.toStdString(), MixedLevel(2, 9));
    const QString bin = QStringLiteral(CORVANE_CLI_BINARY);
    // The doubled backslashes leave \377\376 for the shell's printf, which are the same two bytes
    // in octal. The double quotes around $(...) keep the result as one word.
    const QString spelt = QStringLiteral("\"$(printf 'bad\\377\\376name')\"");

    // Both markers are filled in one arg() call, so a percent sign within the first value is not
    // taken for the second marker.
    const TRun check = Shell(QStringLiteral("'%1' check %2").arg(bin, spelt));
    QCOMPARE(check.Status, 0);
    QCOMPARE(check.Out, name + QByteArray(": ok, 4 \u00d7 4 segments\n"));
    QCOMPARE(check.Err, QByteArray());

    const TRun render =
        Shell(QStringLiteral("'%1' render %2 --overview -o %2/o.png").arg(bin, spelt));
    QCOMPARE(render.Status, 0);
    // QFile cannot spell the name; the bytes are read by the system's own path.
    std::ifstream written((folder + "/o.png").toStdString(), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(written)),
                          std::istreambuf_iterator<char>());
    TMapStore store;
    LoadLevel(store, LevelPathsInFolder(folder.toStdString()));
    QCOMPARE(QImage::fromData(QByteArray::fromStdString(png), "PNG")
                 .convertToFormat(QImage::Format_RGB32),
             ReferenceOverview(store));

    // The new folder exists and is empty, so check gets as far as the segment map and has to print
    // the odd bytes three times, unchanged each time.
    const TRun broken =
        Shell(QStringLiteral("mkdir %2/nothing && '%1' check %2/nothing").arg(bin, spelt));
    QCOMPARE(broken.Status, 1);
    const QByteArray file = name + "/nothing/Infantry1Level0Map.raw";
    QCOMPARE(broken.Out,
             name + "/nothing: segment map " + file + ": Error opening file: " + file + '\n');
}

void TestCli::diff_data()
{
    // The test runs each row twice, with --json and as plain text, and expects the same status
    // from both.
    QTest::addColumn<QString>("level"); // compared with the base "diff base"
    QTest::addColumn<int>("status");
    // Compared as text and not parsed, so the order of the keys and the missing spaces are part of
    // what is tested.
    QTest::addColumn<QStringList>("lines"); // --json: each object, compact, in order
    QTest::newRow("the same") << QStringLiteral("diff same") << 0
                              << QStringList{QStringLiteral(
                                     R"({"added":0,"changed":0,"info":0,"records":0,"removed":0,)"
                                     R"("same":true,"segments":2,"summary":true})")};
    // Segment (0, 1) comes before (1, 0), because the row with the higher Y is at the top and is
    // read first. The summary adds the two up: 3 cells added, 1 removed, 2 info cells, 1 waypoint
    // record, 2 segments changed.
    QTest::newRow("changed")
        << QStringLiteral("diff changed") << 1
        << QStringList{QStringLiteral(R"({"added":0,"info":2,"record":true,"removed":0,)"
                                      R"("segment":[0,1],"waypoints":[1,4]})"),
                       QStringLiteral(R"({"added":3,"info":0,"record":false,"removed":1,)"
                                      R"("segment":[1,0],"waypoints":[]})"),
                       QStringLiteral(R"({"added":3,"changed":2,"info":2,"records":1,)"
                                      R"("removed":1,"same":false,"segments":2,"summary":true})")};
    QTest::newRow("another size")
        << QStringLiteral("diff larger") << 1
        << QStringList{
               QStringLiteral(R"({"message":"Different in size: the base is 2 × 2 segments, )"
                              R"(the level 4 × 4 segments","same":false,"summary":true})")};
}

/* Counts known by construction, in reading order; exit statuses as diff(1) gives them. */
void TestCli::diff()
{
    QFETCH(QString, level);
    QFETCH(int, status);
    QFETCH(QStringList, lines);

    // 2 × 2 segments, indexed by Y · 2 + X: index 1 is segment (1, 0) and index 2 is segment (0,
    // 1).
    TLevel base = EmptyLevel(1);
    base.SegmentTags[1] = 2; // stored with its payload
    base.Segments[1][0] = 0x01; // segment (1, 0): one cell set
    WriteFolder(QStringLiteral("diff base"), base);
    WriteFolder(QStringLiteral("diff same"), base);
    TLevel changed = base;
    // From binary 0001 to 1110: one bit goes and three come, hence "removed" 1 and "added" 3.
    // Starting from a set cell is what makes the two counts differ.
    changed.Segments[1][0] = 0x0E; // that cell cleared, three others set
    changed.InfoTags[2] = 2;
    changed.Info[2][5] = 1; // segment (0, 1): two info cells
    changed.Info[2][6] = 3;
    changed.Waypoints[2].WP[0] = {4, 5}; // waypoint 1 placed
    changed.Waypoints[2].WP[3] = {1, 0}; // waypoint 4 placed
    NormaliseLevel(changed);
    WriteFolder(QStringLiteral("diff changed"), changed);
    WriteFolder(QStringLiteral("diff larger"), EmptyLevel(2));

    const TRun json =
        Cli({QStringLiteral("diff"), QStringLiteral("--json"), QStringLiteral("diff base"), level});
    QCOMPARE(json.Status, status);
    QCOMPARE(json.Err, QByteArray());
    QCOMPARE(QString::fromUtf8(json.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);

    const TRun text = Cli({QStringLiteral("diff"), QStringLiteral("diff base"), level});
    QCOMPARE(text.Status, status);
    const QStringList textLines =
        QString::fromUtf8(text.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The text has one line for each JSON object, so the indexes used below match the rows of the
    // data table.
    QCOMPARE(textLines.size(), lines.size());
    if (level == QLatin1String("diff changed")) {
        QCOMPARE(textLines[0],
                 QStringLiteral("segment 0, 1: 0 cells set, 0 cleared, 2 info cells, "
                                "waypoints 1, 4 moved, record differs"));
        QCOMPARE(textLines[2],
                 QStringLiteral("2 segments changed: 3 cells set, 1 cell cleared, "
                                "2 info cells, 1 waypoint record"));
    }
}

/* A level that does not load is trouble: status 2, never "same" or "different". */
void TestCli::diffOfALevelThatDoesNotLoad()
{
    WriteFolder(QStringLiteral("diff ok"), EmptyLevel(1));
    QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("diff empty")));
    const QString missing = QStringLiteral("diff none: %1\n")
                                .arg(QString::fromLocal8Bit(std::strerror(ENOENT))),
                  empty = QStringLiteral(
                      "diff empty: segment map diff empty/Infantry1Level0Map.raw: Error opening "
                      "file: diff empty/Infantry1Level0Map.raw\n");
    // Each kind of trouble is tried on either side. The base is named first on the command line,
    // and its message is marked with "base", so the user can tell which of the two failed.
    const struct {
        QStringList Pair;
        QString Says;
    } cases[] = {
        {{QStringLiteral("diff ok"), QStringLiteral("diff none")}, missing},
        {{QStringLiteral("diff none"), QStringLiteral("diff ok")},
         QStringLiteral("base ") + missing},
        {{QStringLiteral("diff ok"), QStringLiteral("diff empty")}, empty},
        {{QStringLiteral("diff empty"), QStringLiteral("diff ok")},
         QStringLiteral("base ") + empty},
    };
    for (const auto &c : cases) {
        const TRun run = Cli(QStringList{QStringLiteral("diff")} + c.Pair);
        QCOMPARE(run.Status, 2);
        QCOMPARE(run.Out, QByteArray());
        QCOMPARE(QString::fromUtf8(run.Err), QStringLiteral("corvane-cli: ") + c.Says);
    }
    // The two levels are the same and would give status 0, so losing the output has to change
    // that. For diff it is 2, as 1 already means that the levels differ.
    const TRun closed = Shell(QStringLiteral("'%1' diff 'diff ok' 'diff ok' >&-")
                                  .arg(QStringLiteral(CORVANE_CLI_BINARY)));
    QCOMPARE(closed.Status, 2);
}

/* render --compare: the changes as the viewer shows them, in both pictures. */
void TestCli::renderWithChanges()
{
    TLevel base = EmptyLevel(2); // 4 × 4
    // The tag 2 gives all 16 segments a payload, so the cell set below is the one difference
    // between the two levels.
    base.SegmentTags.assign(16, 2);
    TLevel level = base;
    // Index Y · 4 + X = 1 · 4 + 2 = 6.
    level.Segments[std::size_t(1) * 4 + 2][0] = 0x01; // segment (2, 1), cell (0, 0) set
    WriteFolder(QStringLiteral("cmp base"), base);
    WriteFolder(QStringLiteral("cmp level"), level);
    WriteFolder(QStringLiteral("cmp small"), EmptyLevel(1));

    const QString overview = Folder(QStringLiteral("cmp overview.png"));
    QCOMPARE(Cli({QStringLiteral("render"), QStringLiteral("cmp level"),
                  QStringLiteral("--compare"), QStringLiteral("cmp base"),
                  QStringLiteral("--overview"), QStringLiteral("-o"), overview})
                 .Status,
             0);
    const QImage picture = QImage(overview).convertToFormat(QImage::Format_RGB32);
    const int k = OverviewSegmentSide(4);
    // Rows count from the top in the picture and from the bottom in the level, hence 4 - 1 - Y. A
    // segment is 512 / 4 = 128 pixels a side, so this is pixel (256, 256), the top left corner of
    // the changed segment's square. The changed cell itself is at the bottom left, so the corner
    // shows the mark around the segment.
    QCOMPARE(picture.pixel(2 * k, (4 - 1 - 1) * k), Views::Magenta);
    // The unchanged segment to the left must carry no mark, or the first check would also pass on
    // a picture that is marked all over.
    QVERIFY(picture.pixel(1 * k, (4 - 1 - 1) * k) != Views::Magenta);

    const QString segment = Folder(QStringLiteral("cmp segment.png"));
    QCOMPARE(Cli({QStringLiteral("render"), QStringLiteral("cmp level"),
                  QStringLiteral("--compare"), QStringLiteral("cmp base"),
                  QStringLiteral("--segment=2,1"), QStringLiteral("-o"), segment})
                 .Status,
             0);
    // No level is opened: the window is used only for the place of its image area within the
    // picture.
    TfrmMain frm;
    const QPoint current = frm.imgCurrent->geometry().topLeft();
    const QImage shown = QImage(segment).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.pixel(current + QPoint(0, 63)), Views::Cyan); // cell (0, 0): bottom left

    // The levels load, but their sizes differ, so there are no changes to draw; the command ends
    // with status 1 and not with a picture lacking the marks.
    const TRun sizes =
        Cli({QStringLiteral("render"), QStringLiteral("cmp level"), QStringLiteral("--compare"),
             QStringLiteral("cmp small"), QStringLiteral("--overview"), QStringLiteral("-o"),
             Folder(QStringLiteral("cmp never.png"))});
    QCOMPARE(sizes.Status, 1);
    QCOMPARE(
        QString::fromUtf8(sizes.Err),
        QStringLiteral("corvane-cli: Different in size: the base is 2 \u00d7 2 segments, the level "
                       "4 \u00d7 4 segments\n"));
    QVERIFY(!QFile::exists(Folder(QStringLiteral("cmp never.png"))));

    // The base is read as the level is: none of its files is an output.
    const QString baseFile = Folder(QStringLiteral("cmp base/Infantry.raw"));
    // Read before the command runs, for the comparison at the end; the message alone would not
    // prove that the file was left as it was.
    QFile before(baseFile);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    const TRun over =
        Cli({QStringLiteral("render"), QStringLiteral("cmp level"), QStringLiteral("--compare"),
             QStringLiteral("cmp base"), QStringLiteral("--segment=2,2"), QStringLiteral("-o"),
             QStringLiteral("cmp base/Infantry.raw")});
    QCOMPARE(over.Status, 1);
    QVERIFY2(over.Err.contains("it is one of the files being read"), over.Err.constData());
    QFile after(baseFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
}

void TestCli::aMissingFolderIsSaidOnce_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Decides which stream the whole expected text is compared with. On standard output the line
    // is a report about the level and has no program name in front; on standard error it has one.
    QTest::addColumn<bool>("onStandardOutput"); // check and info report there
    QTest::addColumn<QString>("says");
    const QString none = QStringLiteral("no/such"),
                  reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString said = QStringLiteral("corvane-cli: no/such: %1\n").arg(reason);
    QTest::newRow("check") << QStringList{QStringLiteral("check"), none} << true
                           << QStringLiteral("no/such: %1\n").arg(reason);
    QTest::newRow("info") << QStringList{QStringLiteral("info"), none} << true
                          << QStringLiteral("no/such: %1\n").arg(reason);
    QTest::newRow("render") << QStringList{QStringLiteral("render"), none,
                                           QStringLiteral("--overview"), QStringLiteral("-o"),
                                           QStringLiteral("o.png")}
                            << false << said;
    QTest::newRow("render, the base")
        << QStringList{QStringLiteral("render"),     Good,
                       QStringLiteral("--compare"),  none,
                       QStringLiteral("--overview"), QStringLiteral("-o"),
                       QStringLiteral("o.png")}
        << false << QStringLiteral("corvane-cli: base no/such: %1\n").arg(reason);
    // /dev/zero can be opened and read without end, so the command has to find out that it is no
    // folder instead of reading from it. The expected reason is therefore ENOTDIR and not ENOENT.
    QTest::newRow("a file as the base")
        << QStringList{QStringLiteral("render"),     Good,
                       QStringLiteral("--compare"),  QStringLiteral("/dev/zero"),
                       QStringLiteral("--overview"), QStringLiteral("-o"),
                       QStringLiteral("o.png")}
        << false
        << QStringLiteral("corvane-cli: base /dev/zero: %1\n")
               .arg(QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    QTest::newRow("export") << QStringList{QStringLiteral("export"), none, QStringLiteral("out")}
                            << false << said;
    QTest::newRow("import") << QStringList{QStringLiteral("import"), none, QStringLiteral("out")}
                            << false << said;
}

/* A level's folder that is not there is named once, with the system's reason. */
void TestCli::aMissingFolderIsSaidOnce()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, onStandardOutput);
    QFETCH(QString, says);
    const TRun run = Cli(arguments);
    QCOMPARE(run.Status, 1);
    QCOMPARE(QString::fromUtf8(onStandardOutput ? run.Out : run.Err), says);
    // o.png and out are relative, so they would land in the test's folder. Nothing may be made for
    // a level that was not found.
    QVERIFY(!QFileInfo::exists(Folder(QStringLiteral("o.png"))));
    QVERIFY(!QFileInfo::exists(Folder(QStringLiteral("out"))));
}

/* Copies of both programs, side by side as installed: the picture is the build's. */
void TestCli::installedLayoutDrawsTheWindow()
{
    // A segment's picture is drawn by the viewer program in the same folder as corvane-cli, so
    // both have to be copied for the command to work from there.
    const QString bin = Install(QStringLiteral("installed"));
    QVERIFY(QFile::copy(QStringLiteral(CORVANE_BINARY), bin + QStringLiteral("/Corvane")));
    const QStringList render{QStringLiteral("render"), Good, QStringLiteral("--segment=1,2"),
                             QStringLiteral("-o")};
    const QString built = Folder(QStringLiteral("built.png")),
                  installed = Folder(QStringLiteral("installed.png"));
    QCOMPARE(Cli(render + QStringList{built}).Status, 0);
    const TRun run =
        RunToEnd(bin + QStringLiteral("/corvane-cli"), render + QStringList{installed}, Dir.path());
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Err, QByteArray());
    QFile a(built), b(installed);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The files are compared byte for byte, not just as pictures, so the encoding has to be the
    // same too.
    QCOMPARE(b.readAll(), a.readAll());
}

void TestCli::damagedViewer_data()
{
    // Either one of the names the test knows, or, when it is none of them, the text of a script to
    // be installed as the viewer.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("size"); // truncated: the bytes kept
    QTest::addColumn<QString>("says"); // after "the viewer PATH "; empty: any one line
    const QString cannot = QStringLiteral("cannot be run: ");
    QTest::newRow("missing") << QStringLiteral("missing") << qint64(0)
                             << cannot + QString::fromLocal8Bit(std::strerror(ENOENT));
    // Each well inside the part of the program the system loads.
    for (const qint64 size : {1000, 65536, 262144})
        QTest::newRow(qPrintable(QStringLiteral("cut to %1 bytes").arg(size)))
            << QStringLiteral("truncated") << size << QString();
    // Opening a FIFO that has no writer would block, so the kind of file has to be known before it
    // is read or run.
    QTest::newRow("FIFO") << QStringLiteral("fifo") << qint64(0)
                          << cannot + QStringLiteral("it is not a regular file");
    QTest::newRow("folder") << QStringLiteral("folder") << qint64(0)
                            << cannot + QStringLiteral("it is a folder");
    QTest::newRow("garbage") << QStringLiteral("garbage") << qint64(0)
                             << cannot + QString::fromLocal8Bit(std::strerror(ENOEXEC));
    QTest::newRow("empty") << QStringLiteral("empty") << qint64(0)
                           << cannot + QString::fromLocal8Bit(std::strerror(ENOEXEC));
    QTest::newRow("unreadable") << QStringLiteral("unreadable") << qint64(0)
                                << cannot + QString::fromLocal8Bit(std::strerror(EACCES));
    // The shell sends the signal to itself; $$ is its own process, the one corvane-cli started as
    // the viewer.
    QTest::newRow("killed") << QStringLiteral("#!/bin/sh\nkill -BUS $$\n") << qint64(0)
                            << QStringLiteral("ended with signal SIGBUS");
    QTest::newRow("writes no PNG") << QStringLiteral("#!/bin/sh\necho picture\n") << qint64(0)
                                   << QStringLiteral("wrote no PNG picture");
    // $0 is the script's own path, so it reads the picture that the test puts beside it as
    // "Corvane.png". The first 100 bytes hold a PNG's signature but not its whole content, so
    // looking at the start alone would be fooled.
    QTest::newRow("writes a cut PNG") << QStringLiteral("#!/bin/sh\nhead -c 100 \"$0.png\"\n")
                                      << qint64(0) << QStringLiteral("wrote no PNG picture");
    // The script writes several lines and ends with status 2. The expected message quotes the
    // first line only, which keeps the report to one line.
    QTest::newRow("of another build")
        << QStringLiteral("#!/bin/sh\necho \"Corvane: Unknown option 'render-png'.\" >&2\n"
                          "echo >&2\necho Usage: Corvane >&2\nexit 2\n")
        << qint64(0)
        << QStringLiteral("ended with status 2: Corvane: Unknown option 'render-png'.");
}

/* A damaged, missing or foreign viewer is one line naming it and status 1, at once. */
void TestCli::damagedViewer()
{
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    QFETCH(QString, says);
    const QString bin = Install(QStringLiteral("damaged"));
    const QString viewer = bin + QStringLiteral("/Corvane");
    const QByteArray path = QFile::encodeName(viewer);
    QFile built(QStringLiteral(CORVANE_BINARY));
    QVERIFY(built.open(QIODevice::ReadOnly));
    QFile file(viewer);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0755), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(viewer));
    } else if (kind != QLatin1String("missing")) {
        // Rows from "truncated" to the scripts share this branch, and "empty" writes nothing,
        // which leaves a file of no length.
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("truncated") || kind == QLatin1String("unreadable"))
            file.write(built.read(kind == QLatin1String("truncated") ? size : built.size()));
        else if (kind == QLatin1String("garbage"))
            file.write(QByteArray(4096, '\x5a'));
        else if (kind != QLatin1String("empty"))
            file.write(kind.toUtf8());
        // Linux will not run a file that is still open for writing, so without this the scripts
        // would fail for a reason that is not the one under test. It also flushes what was
        // written.
        file.close();
        QCOMPARE(::chmod(path.constData(), kind == QLatin1String("unreadable") ? 0 : 0755), 0);
    }
    // The cut PNG's script takes the first bytes of a real picture.
    QCOMPARE(Cli({QStringLiteral("render"), Good, QStringLiteral("--segment=0,0"),
                  QStringLiteral("-o"), viewer + QStringLiteral(".png")})
                 .Status,
             0);

    // Other tests and rows use the same name; what may be left of it must not decide the check at
    // the end.
    QFile::remove(Folder(QStringLiteral("never.png")));
    QElapsedTimer clock;
    clock.start();
    const TRun run = RunToEnd(bin + QStringLiteral("/corvane-cli"),
                              {QStringLiteral("render"), Good, QStringLiteral("--segment=1,1"),
                               QStringLiteral("-o"), QStringLiteral("never.png")},
                              Dir.path());
    // Generous for a failure that should show at once, yet short enough to catch a command that
    // waits on the FIFO or for a viewer that is not coming.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(run.Status, 1);
    QCOMPARE(run.Out, QByteArray());
    const QString line = QString::fromUtf8(run.Err);
    const QString start = QStringLiteral("corvane-cli: the viewer %1 ").arg(viewer);
    if (says.isEmpty()) {
        // Exactly one line break, and that at the end, means one complete line.
        QVERIFY2(line.startsWith(start) && line.count(QLatin1Char('\n')) == 1
                     && line.endsWith(QLatin1Char('\n')),
                 qPrintable(line));
    } else {
        QCOMPARE(line, start + says + QLatin1Char('\n'));
    }
    QVERIFY(!QFile::exists(Folder(QStringLiteral("never.png"))));
}

namespace {

/* The hidden files in folder: the temporaries of a write. */
QStringList Hidden(const QString &folder)
{
    // QDir::System adds FIFOs, devices and broken links, which the plain file filter leaves out.
    return QDir(folder).entryList({QStringLiteral(".*")},
                                  QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList Entries(const QString &folder)
{
    // The folder's whole content, hidden and special files included, so nothing left behind goes
    // unseen. QDir sorts by name, and expected lists have to be in that order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

QByteArray Content(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker and not empty bytes, so that a missing file is
    // not taken for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

/* The child as a new program starts: signal at its default, nothing held. */
void DefaultSignal(int signal)
{
    // A blocked signal and an ignored one both stay so in the program that is started next. If the
    // test itself ran with SIGHUP ignored, as under nohup, the child would inherit that and the
    // row would not test the default case.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(signal, SIG_DFL);
}

} // namespace

/* A level of 128 × 128 segments of random bits, whose export takes a while, and its
 * pictures and table. */
void TestCli::WriteLargeLevel()
{
    if (!Large.isEmpty())
        return;
    // Seven doublings give 128 segments a side, 16384 in all.
    Large = WriteFolder(QStringLiteral("large"), MixedLevel(7, 41));
    LargePictures = QStringLiteral("large pictures");
    QCOMPARE(Cli({QStringLiteral("export"), Large, LargePictures}).Status, 0);
}

/*
 * render --map of a large view over an old picture, export into folders it makes, and
 * import --force over an old level. With fifo, the level's info map is a FIFO that nobody
 * reads, where the import waits with the other two files' temporaries made.
 */
TestCli::TWriter TestCli::SetUpWriter(const QString &command, const QString &folder, bool fifo)
{
    WriteLargeLevel();
    // Needed for every writer: render and import have files put in here first, and export is
    // expected to make its own folders below it.
    QDir().mkpath(folder);
    if (command == QLatin1String("render")) {
        const QString picture = folder + QStringLiteral("/picture.png");
        // Old content that is not a picture. The check wants exactly these bytes back and no other
        // file beside them.
        WriteFile(QFile::encodeName(picture).toStdString(), {'o', 'l', 'd'});
        return {{QStringLiteral("render"), Good, QStringLiteral("--map"),
                 QStringLiteral("--size=16384,16384"), QStringLiteral("--scale=1"),
                 QStringLiteral("-o"), picture},
                folder,
                [=] {
                    // The lambda copies the paths it uses, because it runs after this function has
                    // returned.
                    QCOMPARE(Entries(folder), QStringList{QStringLiteral("picture.png")});
                    QCOMPARE(Content(picture), QByteArray("old"));
                }};
    }
    if (command == QLatin1String("export")) {
        // Neither "made" nor "deeper" exists yet. The command has to create both, so after a
        // failure both must be gone again and the folder above must be empty.
        const QString made = folder + QStringLiteral("/made");
        return {{QStringLiteral("export"), Large, made + QStringLiteral("/deeper")},
                made + QStringLiteral("/deeper"),
                [=] { QCOMPARE(Entries(folder), QStringList()); }};
    }
    // In the order QDir sorts them, since the check compares the whole list: after "Infantry" come
    // ".", "1" and "I".
    const QStringList names{QStringLiteral("Infantry.raw"),
                            QStringLiteral("Infantry1Level0Map.raw"),
                            QStringLiteral("InfantryInfo.raw")};
    for (const QString &name : names)
        QFile::copy(Folder(Good) + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
    const QString info = folder + QStringLiteral("/InfantryInfo.raw");
    if (fifo) {
        QFile::remove(info);
        ::mkfifo(QFile::encodeName(info).constData(), 0600);
    }
    return {{QStringLiteral("import"), QStringLiteral("--force"), LargePictures, folder},
            folder,
            [=, this] {
                // The FIFO must still be there under its name, too: the import may not have
                // replaced it.
                QCOMPARE(Entries(folder), names);
                // The FIFO is left out of the comparison of contents, because opening it to read
                // would block without a writer. The other files are compared with Good, from which
                // they were copied.
                for (const QString &name : names)
                    if (!fifo || name != QLatin1String("InfantryInfo.raw"))
                        QCOMPARE(Content(folder + QLatin1Char('/') + name),
                                 Content(Folder(Good) + QLatin1Char('/') + name));
            }};
}

void TestCli::StartWriter(QProcess &program, const TWriter &writer,
                          const std::function<void()> &setUp)
{
    program.setProcessEnvironment(WithoutDisplay());
    program.setWorkingDirectory(Dir.path());
    // The modifier runs in the child between fork and exec, so what it sets holds for the program
    // and not for the test. It should do no more than plain system calls there, without allocating
    // or locking.
    program.setChildProcessModifier(setUp);
    program.start(QStringLiteral(CORVANE_CLI_BINARY), writer.Arguments);
}

void TestCli::signalsLeaveNothingBehind_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal");
    // Signals whose default is to end the process and which a program can catch. SIGKILL cannot be
    // among them, as no program gets to clean up after it.
    const std::pair<const char *, int> ending[] = {
        {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
        {"SIGQUIT", SIGQUIT}, {"SIGPIPE", SIGPIPE}, {"SIGUSR1", SIGUSR1},
        {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM}, {"SIGXFSZ", SIGXFSZ},
    };
    for (const char *command : {"render", "export", "import"})
        for (const auto &[name, signal] : ending)
            QTest::addRow("%s, %s", command, name) << QString::fromLatin1(command) << signal;
}

/* A signal that arrives while the output is written removes every temporary file and
 * every folder the command made, leaves what was there as it was, and ends the command as
 * the signal ends it. */
void TestCli::signalsLeaveNothingBehind()
{
    QFETCH(QString, command);
    QFETCH(int, signal);
    // The row's name is part of the folder's, so each command and signal starts in a folder of its
    // own.
    const QString folder = Folder(QStringLiteral("signal, ") + QTest::currentDataTag());
    const TWriter writer = SetUpWriter(command, folder, true);
    QProcess program;
    StartWriter(program, writer, [signal] { DefaultSignal(signal); });
    QVERIFY(program.waitForStarted());
    // Sent once the temporary files are there, well before the writing is done.
    bool finished = false;
    // Waits in steps of a millisecond until the first hidden file shows. The command ending by
    // itself also stops the loop, which would otherwise run for ever when no temporary file is
    // made.
    while (Hidden(writer.Watched).isEmpty() && !finished)
        finished = program.waitForFinished(1);
    // If the program ended first, the signal has nothing to interrupt and the row proves nothing,
    // so it fails here with the program's own words.
    QVERIFY2(!finished, program.readAllStandardError().constData());
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(60000));
    // For a process ended by a signal QProcess reports CrashExit and gives the signal's number as
    // the exit code. A program that cleaned up and then called exit() would be NormalExit, and a
    // shell could not tell that it was interrupted.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signal);
    QCOMPARE(program.readAllStandardError(), QByteArray());
    writer.CheckNothingLeft();
}

void TestCli::aFileSizeLimitIsAWriteError_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file"); // the one that reaches the limit first
    // A 16384 × 16384 view is one large picture, so the only output is also the one that hits the
    // limit.
    QTest::newRow("render") << QStringLiteral("render") << QStringLiteral("picture.png");
    QTest::newRow("export") << QStringLiteral("export")
                            << QStringLiteral("made/deeper/segment-map.png");
    // The waypoints do not reach the limit: 8 + 16 · 16384 = 262152 bytes is well under 1048576.
    // The segment map, at up to 512 bytes for each segment, goes past it.
    QTest::newRow("import") << QStringLiteral("import") << QStringLiteral("Infantry1Level0Map.raw");
}

/* A write refused for the file size limit is said as a full disk is, in one line with
 * status 1, and leaves nothing behind, instead of ending the command with SIGXFSZ. */
void TestCli::aFileSizeLimitIsAWriteError()
{
    QFETCH(QString, command);
    QFETCH(QString, file);
    const QString folder = Folder(QStringLiteral("limit, ") + QTest::currentDataTag());
    // No FIFO this time: the import has to get as far as writing on its own, as nothing will
    // interrupt it.
    const TWriter writer = SetUpWriter(command, folder, false);
    QProcess program;
    StartWriter(program, writer, [] {
        // At its default, SIGXFSZ would end the process at the first write past the limit. The
        // program therefore has to deal with the signal itself to see the write fail with EFBIG.
        DefaultSignal(SIGXFSZ);
        // 1 << 20 is 1048576 bytes, for the soft and the hard limit alike. It applies to each file
        // by itself and not to the sum of them.
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QVERIFY(program.waitForFinished(60000));
    // Checked before the exit code, whose meaning depends on it: after a crash it would be a
    // signal's number.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
             QStringLiteral("corvane-cli: cannot write %1/%2: %3\n")
                 .arg(folder, file, QString::fromUtf8(std::strerror(EFBIG))));
    QCOMPARE(program.exitCode(), 1);
    writer.CheckNothingLeft();
}

// The moc file is included below because a class with Q_OBJECT defined in a .cpp file needs its
// generated code in the same translation unit.
CORVANE_APP_TEST_MAIN(TestCli)
#include "tst_cli.moc"
